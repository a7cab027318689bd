/*
 * Decides at load whether the package runs in this world, and holds the lighting path its nodes
 * share. load() stores the switch and the blast radius in the per-world State before any unit
 * registers, because register_tnt() and load_tnt() read them back. At run time blasts, burning
 * trails, torch punches on gunpowder and the ignition ABM meet in burn(), which swaps a node for
 * its burning twin and starts the timer.
 */
#include <cmath>
#include <string>

#include "engine/content/craft.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/server/abm.h"
#include "engine/server/sound.h"
#include "mods/wendrix/units.h"
#include "mods/wendrix/wendrix.h"

namespace wendrix {

namespace {

constexpr const char* TORCH = "grundel:torch";

bool enabled(engine::World& w) {
  const std::optional<bool> tnt = w.settings().get_bool("enable_tnt");
  if (w.is_singleplayer()) return tnt.value_or(true);
  return tnt.value_or(false);
}

}  // namespace

bool active(engine::World& w) {
  return w.package_state<State>().active;
}

int read_radius(engine::World& w) {
  const std::optional<double> v = w.settings().get_number("wendrix_radius");
  // The finite check comes first because a NaN would pass both comparisons below and reach the
  // cast to int.
  if (!v || !std::isfinite(*v)) return RADIUS_DEFAULT;
  // Rounding comes before the lower bound: 0.6 becomes 1 and is kept, 0.4 becomes 0 and falls to
  // the default.
  const double r = std::round(*v);
  if (r < 1) return RADIUS_DEFAULT;
  // The min with 1e15 in the message keeps the cast to int64_t in range for a setting such as
  // 1e300.
  if (r > RADIUS_MAX) {
    // One explosion reads (2r + 1)^3 cells: a huge radius would stall the server.
    w.log().warning("setting wendrix_radius: " + std::to_string(int64_t(std::min(r, 1e15))) +
                    " is above " + std::to_string(RADIUS_MAX) + "; using " +
                    std::to_string(RADIUS_MAX));
    return RADIUS_MAX;
  }
  return int(r);
}

int w_radius(engine::World& w) {
  return w.package_state<State>().radius;
}

void play_at(engine::World& w, engine::Pos pos, const engine::SoundSpec& spec,
             double max_hear_distance) {
  engine::SoundParams sp;
  sp.pos = engine::Vec3(pos);
  sp.max_hear_distance = max_hear_distance;
  w.sound_play(spec, sp);
}

bool torch_punch_allowed(engine::World& w, engine::Pos pos, engine::ObjectHandle puncher) {
  // The torch is checked first, so a bare-handed punch in a protected area isn't reported as a
  // violation.
  if (puncher.get_wielded_item().name() != TORCH) return false;
  const std::string who = puncher.player_name();
  if (w.is_protected(pos, who)) {
    w.report_protection_violation(pos, who);
    return false;
  }
  return true;
}

void burn(engine::World& w, engine::Pos pos) {
  if (!active(w)) return;
  const engine::Node n = w.get_node(pos);
  const std::string& name = w.node_name(n);
  // Any node in the tnt group takes this branch, so its twin must be registered under its name
  // plus _burning. Twins made by register_tnt() have no such group, and burning gunpowder has
  // another name, so lighting either again does nothing.
  if (w.def(n).groups.count("tnt") && w.def(n).groups.at("tnt") > 0) {
    play_at(w, pos, {"wendrix_ignite", 1.0, 1.0});
    w.set_node(pos, name + "_burning");
    w.timer_start(pos, 1);
  } else if (name == GUNPOWDER) {
    play_at(w, pos, {"wendrix_gunpowder_burning", 2.0, 1.0}, 8);
    w.set_node(pos, GUNPOWDER_BURNING);
    w.timer_start(pos, 1);
  }
}

void load_recipes(engine::Loader& l) {
  l.register_craft(
      engine::CraftRecipe::shapeless(GUNPOWDER, {"grundel:coal_lump", "grundel:gravel"}));
  l.register_craft(engine::CraftRecipe::shaped(
      TNT,
      {{"", "group:wood", ""}, {"group:wood", GUNPOWDER, "group:wood"}, {"", "group:wood", ""}}));
}

void load_lighting(engine::Loader& l) {
  engine::AbmDef a;
  a.label = "TNT ignition";
  a.nodenames = {"group:tnt", GUNPOWDER};
  a.neighbors = {"hobbern:basic_flame", "grundel:lava_source", "grundel:lava_flowing"};
  a.interval = 1;
  a.chance = 1;
  a.action = [](engine::World& w, engine::Pos p, engine::Node, int, int) { burn(w, p); };
  l.register_abm(std::move(a));
}

void load(engine::Loader& l) {
  engine::World& w = l.world();
  State& st = w.package_state<State>();
  st.active = enabled(w);
  if (!st.active) return;
  st.radius = read_radius(w);
  // The node data table covers every package's nodes: built once loading is over (or by the
  // first explosion, whichever comes first).
  w.after(0, [](engine::World& ww) { cid_data(ww); });
  load_gunpowder(l);
  load_tnt(l);
  load_boom(l);
  load_recipes(l);
  load_lighting(l);
}

}  // namespace wendrix
