// The place, dig and blast services, the update hooks and the overheat counters.
#include "engine/core/log.h"
#include "engine/map/block.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

// ---- update hooks ----

namespace {

// Reacts to nodes being placed, dug, blasted and heated. Placing runs the update hooks at once and
// then lets the new node take up or drop signals; digging and blasting queue a receptor_off with
// the old node's rules, followed by the hooks. Each hook is kept twice, in a map for direct calls
// and as a queue function under this prefix, so registering and queueing must build the same name.
// Heat is counted by position in the shared State, raised by do_overheat and lowered by the global
// step, within limits that load_services sets.
constexpr std::string_view HOOK_PREFIX = "autoconnect_hook_";

engine::Value node_to_value(engine::World& w, engine::Node n) {
  engine::Value v = engine::Value::table();
  v.set("name", w.node_name(n));
  v.set("light", int(n.light));
  v.set("state", int(n.state));
  return v;
}

// Undoes node_to_value when a queued hook runs; the id is looked up again from the name.
std::optional<engine::Node> node_from_value(engine::World& w, const engine::Value& v) {
  if (!v.is_table() || !v["name"].is_string()) return std::nullopt;
  // Nil counts as 0 and whole numbers from 0 to 255 pass; -1, 3.5 and 256 make the whole node
  // invalid. The range is tested before the cast to int.
  auto byte = [](const engine::Value& b) -> std::optional<uint8_t> {
    if (b.is_nil()) return uint8_t(0);
    std::optional<double> d = b.to_number();
    if (!d || *d < 0 || *d > 255 || double(int(*d)) != *d) return std::nullopt;
    return uint8_t(*d);
  };
  auto light = byte(v["light"]), st = byte(v["state"]);
  if (!light || !st) return std::nullopt;
  return engine::Node{w.content_id(v["name"].as_string()), *light, *st};
}

}  // namespace

void register_autoconnect_hook(engine::Loader& l, std::string name, HookFn fn) {
  State& st = state_of(l.world());
  st.queue.add_function(
      std::string(HOOK_PREFIX) + name,
      [fn, name](engine::World& w, engine::Pos pos, const std::vector<engine::Value>& params) {
        std::optional<engine::Node> n =
            params.size() == 1 ? node_from_value(w, params[0]) : std::nullopt;
        if (!n) return report_bad_params(w, std::string(HOOK_PREFIX) + name, pos);
        if (fn) fn(w, pos, *n);
      },
      l.package_name());
  // The moves come last because the queue function above copies both name and fn. Registering a
  // name again replaces its map entry.
  st.hooks[std::move(name)] = std::move(fn);
}

const std::map<std::string, HookFn, std::less<>>& autoconnect_hooks(engine::World& w) {
  return state_of(w).hooks;
}

void execute_autoconnect_hooks_now(engine::World& w, engine::Pos pos, engine::Node node) {
  for (const auto& [name, fn] : state_of(w).hooks)
    if (fn) fn(w, pos, node);
}

// The node travels as a value, so the hooks later see the node given here, whatever stands at pos
// by then. They are queued in name order, the order of the map.
void execute_autoconnect_hooks_queue(engine::World& w, engine::Pos pos, engine::Node node) {
  State& st = state_of(w);
  if (st.hooks.empty()) return;
  engine::Value v = node_to_value(w, node);
  for (const auto& [name, fn] : st.hooks)
    st.queue.add_action(pos, std::string(HOOK_PREFIX) + name, {v});
}

// ---- place, dig, blast ----

void on_placenode(engine::World& w, engine::Pos pos, engine::Node node) {
  // Runs before the record test, so nodes without a signal record reach the hooks too.
  execute_autoconnect_hooks_now(w, pos, node);
  State& st = state_of(w);
  const Compiled& c = compiled(w, st, node);
  if (!c.rec) return;

  if (c.receptor_on) receptor_on(w, pos, receptor_get_rules(w, node));

  if (c.conductor()) {
    std::vector<engine::Pos> sources = is_powered(w, pos);
    if (!sources.empty()) {
      RuleList own = conductor_get_rules(w, node);
      for (engine::Pos s : sources) {
        // The link is the conductor's own rule towards the source, its name included.
        Link link(s - pos);
        // The first equal rule replaces the bare offset. If none matches, the offset itself goes
        // to turnon.
        for (const Rule& r : own.flat())
          if (r == link) {
            link = r;
            break;
          }
        turnon(w, pos, link);
      }
    } else if (conductor_on_for(w, st, c, node, std::nullopt)) {
      // No neighbour powers a conductor that was placed in its on form, so it is swapped for its
      // off variant with light and state kept.
      engine::content_t off = conductor_target(w, st, c, node, std::nullopt, false);
      if (off != engine::CONTENT_IGNORE)
        w.swap_node(pos, engine::Node{off, node.light, node.state});
      else
        w.log().error("ulvarics: conductor " + w.node_name(node) + " has no off variant");
    }
  }

  if (c.effector()) {
    RuleList rl = effector_get_rules(w, node);
    std::vector<Rule> powered;
    for (const Rule& r : rl.flat()) {
      // Each rule reports its own change, while the actions depend on all rules together: with one
      // of 12 powered there are 12 changes and one activate, with none powered 12 changes and 12
      // deactivates.
      const bool on = !is_powered(w, pos, r).empty();
      changesignal(w, pos, node, r, on ? state::on : state::off, 1);
      if (on) powered.push_back(r);
    }
    if (!powered.empty())
      for (const Rule& r : powered) activate(w, pos, node, r, 1);
    else
      for (const Rule& r : rl.flat()) deactivate(w, pos, node, r, 1);
  }
}

// The node is already gone from the map, so everything is read from old_node.
void on_dignode(engine::World& w, engine::Pos pos, engine::Node old_node) {
  State& st = state_of(w);
  const Compiled& c = compiled(w, st, old_node);
  if (c.conductor() && conductor_on_for(w, st, c, old_node, std::nullopt))
    receptor_off(w, pos, conductor_get_rules(w, old_node));
  else if (c.receptor_on)
    receptor_off(w, pos, receptor_get_rules(w, old_node));
  // Queued after any receptor_off, and for every dug node, with or without a record.
  execute_autoconnect_hooks_queue(w, pos, old_node);
}

std::vector<engine::ItemStack> on_blastnode(engine::World& w, engine::Pos pos, double) {
  std::optional<engine::Node> n = w.get_node_if_loaded(pos);
  if (!n) return {};
  // The node was read first because both the dig service and the drops need it after the removal.
  w.remove_node(pos);
  on_dignode(w, pos, *n);
  return w.drops_of(*n, "");
}

// ---- overheating ----

bool do_overheat(engine::World& w, engine::Pos pos) {
  State& st = state_of(w);
  const int64_t h = engine::node_hash(pos);
  double& heat = st.heat[h];
  // A new entry starts at 0. With a maximum of 20, calls 1 to 19 return false; the 20th logs,
  // erases the entry and returns true, so counting starts over.
  heat += 1;
  if (heat < st.overheat_max) return false;
  w.log().action("Node overheats at " + engine::pos_to_string(pos));
  st.heat.erase(h);
  return true;
}

void do_cooldown(engine::World& w, engine::Pos pos) {
  state_of(w).heat.erase(engine::node_hash(pos));
}

double get_heat(engine::World& w, engine::Pos pos) {
  const State& st = state_of(w);
  auto it = st.heat.find(engine::node_hash(pos));
  return it == st.heat.end() ? 0 : it->second;
}

// Takes out the old heats first and writes them afterwards; in a chain a to b, b to c, direct
// writing would lose b's heat. A move from a cold position writes nothing.
void move_hot_nodes(engine::World& w, const std::vector<NodeMove>& moves) {
  State& st = state_of(w);
  std::vector<std::pair<int64_t, double>> carried;
  for (const NodeMove& m : moves) {
    auto it = st.heat.find(engine::node_hash(m.oldpos));
    if (it == st.heat.end()) continue;
    carried.emplace_back(engine::node_hash(m.pos), it->second);
    st.heat.erase(it);
  }
  for (const auto& [h, heat] : carried) st.heat[h] = heat;
}

namespace {

void cooldown(engine::World& w, double dtime) {
  State& st = state_of(w);
  st.cooldown_timer += dtime;
  if (st.cooldown_timer < st.cooldown_granularity) return;
  // Covers all the time since the last pass, not just one granularity: 20 / 2.0 * 0.5 takes off 5,
  // and a pass after 0.7 s takes off 7.
  const double cooling = st.overheat_max / st.cooldown_time * st.cooldown_timer;
  st.cooldown_timer = 0;
  for (auto it = st.heat.begin(); it != st.heat.end();) {
    it->second -= cooling;
    if (it->second <= 0)
      it = st.heat.erase(it);
    else
      ++it;
  }
}

// A positive setting, else the default (a maximum of 0 or less would make cooling negative).
double positive_setting(engine::World& w, std::string_view name, double def) {
  double v = setting(w, name, def);
  return v > 0 ? v : def;
}

}  // namespace

void load_services(engine::Loader& l) {
  engine::World& w = l.world();
  State& st = state_of(w);
  st.overheat_max = positive_setting(w, "overheat_max", 20);
  // Used as a divisor in cooldown, so it must not be 0.
  st.cooldown_time = positive_setting(w, "cooldown_time", 2.0);
  st.cooldown_granularity = positive_setting(w, "cooldown_granularity", 0.5);

  l.register_on_placenode([](engine::World& w, engine::Pos p, engine::Node placed,
                             engine::ObjectHandle, engine::Node, const engine::ItemStack&,
                             const engine::PointedThing&) {
    on_placenode(w, p, placed);
    return false;
  });
  l.register_on_dignode([](engine::World& w, engine::Pos p, engine::Node old,
                           engine::ObjectHandle) { on_dignode(w, p, old); });
  l.register_globalstep(cooldown);
}

}  // namespace ulvaric
