/*
 * Carries out the timed work on a world's map through one SimState per world, which every entry
 * point fetches with sim_state. Loading leads to node-name sets and a table of package names by
 * content id; the first update of the active blocks builds them if that has not happened, then
 * merges the saved introduction times. Node timers and periodic actions read the active set that
 * update leaves behind, so it must come before them in a step. Timer callbacks run through
 * guarded_call under the package of their node.
 */
#include "engine/server/sim.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/map/block.h"
#include "engine/map/liquid.h"
#include "engine/map/map.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Work per step; what is left waits for the next step.
constexpr int kLiquidBudget = 20000;
constexpr int kFallingBudget = 2000;
// Summed step lengths fall a hair short of round timeouts (10 x 0.05 s < 0.5 s): a timer is due
// once its elapsed time is within this of its timeout, as deferred calls are.
constexpr double kTimerSlack = 1e-6;

// When each load-time action was first seen, one "<game time> <label>" line each.
constexpr std::string_view kLbmFile = "lbm_introductions";

// "simtest:clock" gives "simtest"; a name without a colon gives an empty string.
std::string package_of(const std::string& node_name) {
  size_t colon = node_name.find(':');
  return colon == std::string::npos ? std::string() : node_name.substr(0, colon);
}

// Splits at the first space only, so "12.5 a b" is time 12.5 with the label "a b". Malformed lines
// are skipped, and a label already in the list keeps the time it has, so the first of two
// duplicate lines wins.
void load_introductions(World& w, LbmRunner& lbms) {
  std::optional<std::string> text = w.read_world_file(kLbmFile);
  if (!text) return;
  auto& intro = lbms.introduced();
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::optional<double> t = parse_number(std::string_view(line).substr(0, space));
    std::string label = line.substr(space + 1);
    if (!t || *t < 0 || label.empty()) continue;
    bool known = false;
    for (auto& [l, when] : intro)
      if (l == label) known = true;
    if (!known) intro.emplace_back(std::move(label), *t);
  }
}

void save_introductions(World& w, LbmRunner& lbms) {
  std::string out;
  for (auto& [label, t] : lbms.introduced()) {
    if (label.find('\n') != std::string::npos) continue;  // cannot be kept as one line
    out += number_to_string(t);
    out += ' ';
    out += label;
    out += '\n';
  }
  // Order matters here: without a world directory no write is tried, and the log is consulted only
  // once a write has failed.
  if (!w.world_dir().empty() && !w.write_world_file(kLbmFile, out) && w.impl().log)
    w.impl().log->error("could not save when load-time actions were introduced");
}

}  // namespace

SimState::SimState(World& w) : world(w), falling(*w.impl().map, *w.impl().registry) {
  World::Impl& im = w.impl();
  liquids = std::make_unique<LiquidSim>(*im.map, *im.registry, w);
  liquids->set_log(im.log.get());
  if (im.objects) {
    EntityTypeDef def;
    def.initial_properties.physical = true;
    def.initial_properties.collide_with_objects = false;  // a column falls through itself
    def.initial_properties.pointable = false;
    def.initial_properties.visual = "wielditem";
    def.factory = [] { return std::make_unique<FallingNodeEntity>(); };
    im.objects->register_entity_type(std::string(FALLING_NODE_ENTITY), std::move(def));
    // The hook captures this, so it must not outlive the SimState; the destructor clears it.
    im.objects->block_active = [this](Pos bp) { return active.contains(bp); };
  }
}

SimState::~SimState() {
  if (world.impl().objects) world.impl().objects->block_active = nullptr;
}

// For ids past the table the reference points at the shared scratch string and holds only until
// the next such call.
const std::string& SimState::package_of_content(content_t id, const std::string& name) {
  if (id < content_packages.size()) return content_packages[id];
  package_scratch = package_of(name);
  return package_scratch;
}

SimState& sim_state(World& w) {
  if (!w.impl().sim) w.impl().sim = std::make_unique<SimState>(w);
  return *w.impl().sim;
}

void sim_after_load(World& w) {
  SimState& s = sim_state(w);
  const Registry& reg = *w.impl().registry;
  s.abms.resolve(reg);
  s.lbms.resolve(reg);
  s.liquids->refresh();
  s.falling.refresh();
  // Cleared first, so a repeated call rebuilds the table instead of appending to it; position must
  // equal content id.
  s.content_packages.clear();
  for (size_t id = 0; id < reg.node_count(); ++id)
    s.content_packages.push_back(package_of(reg.name(content_t(id))));
  s.after_load_done = true;
}

void sim_update_active_blocks(World& w) {
  SimState& s = sim_state(w);
  if (!s.after_load_done) sim_after_load(w);
  if (!s.introductions_done) {
    // After the saved clock is back, so that new actions count from the world's own time.
    load_introductions(w, s.lbms);
    if (s.lbms.introduce_new(w.game_time())) save_introductions(w, s.lbms);
    s.introductions_done = true;
  }
  s.active.update(w);
}

// Works in two passes, first adding time and collecting due positions, then calling back, because
// a callback may start or stop timers in the containers the first pass walks.
void sim_run_node_timers(World& w, double dtime) {
  SimState& s = sim_state(w);
  // A NaN, infinite or negative length counts as zero: no timer advances, though one already due
  // still fires.
  if (!std::isfinite(dtime) || dtime < 0) dtime = 0;
  Map& map = *w.impl().map;
  const Registry& reg = *w.impl().registry;
  std::vector<Pos>& due = s.due_timers;
  due.clear();
  map.blocks_with_timers(s.timer_blocks);
  for (MapBlock* b : s.timer_blocks) {
    if (!s.active.contains(b->pos())) continue;
    Pos origin = b->origin();
    for (auto& [index, t] : b->timers_mut()) {
      t.elapsed += dtime;
      if (t.elapsed + kTimerSlack >= t.timeout) due.push_back(origin + local_pos(index));
    }
  }
  for (Pos p : due) {
    // An earlier callback may have stopped or restarted this one.
    const NodeTimer* t = map.timer(p);
    if (!t || t->elapsed + kTimerSlack < t->timeout) continue;
    // Copied before timer_stop, which ends the timer that t points to.
    double elapsed = t->elapsed, timeout = t->timeout;
    // Stopped before the callback, so a timer found at p afterwards was started during it.
    map.timer_stop(p);
    Node n = map.get_node_or_ignore(p);
    const NodeDef& def = reg.node(n.content);
    if (!def.on_timer) continue;
    // Stays false when the callback throws, which leaves the timer stopped. A restart begins at
    // zero and drops any overshoot: with 0.3 s steps a 1.0 s timer fires at 1.2 s, and the next
    // run counts from there.
    bool again = false;
    const std::string& name = reg.name(n.content);
    guarded_call(
        w, s.package_of_content(n.content, name),
        [&] { return "node timer of " + name + " at " + pos_to_string(p); },
        [&] { again = def.on_timer(w, p, elapsed); });
    // A timer started inside the callback wins over the restart.
    if (again && !map.timer(p)) map.timer_set(p, timeout, 0);
  }
}

void sim_run_abms(World& w, double dtime) {
  SimState& s = sim_state(w);
  s.abms.run(w, dtime, s.active.blocks(), s.active.version());
}

void sim_run_liquids(World& w, double dtime) {
  sim_state(w).liquids->step(dtime, kLiquidBudget);
}

void sim_run_falling(World& w) {
  SimState& s = sim_state(w);
  s.falling.run(w, kFallingBudget);
}

}  // namespace engine
