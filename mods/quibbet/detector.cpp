/*
 * Switches a rail node between an off and an on form and tells the neighbouring signal nodes about
 * it. A signal call swaps the node, powers the flat rules and schedules the turn-off, which looks
 * at the node again before it acts. Both forms carry the same group value, so either function
 * recognises either form. The receptor records, the on call and the off calls share one rule list
 * and have to stay in agreement, or a neighbour could be powered without being released.
 */
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/groups.h"
#include "mods/quibbet/quibbet.h"
#include "mods/quibbet/units.h"
#include "mods/ulvarics/ulvarics.h"

namespace quibbet {

namespace {

constexpr double kTurnOffDelay = 0.5;

bool is_detector(const engine::World& w, engine::Node n) {
  return engine::group_of(w.def(n).groups, "detector_rail") == 1;
}

engine::NodeDef detector_def(engine::World& w, bool on) {
  const std::string s = on ? "_dtc_on" : "_dtc";
  engine::NodeDef d;
  d.description = on ? "Detector rail ON (you hacker you)" : "Detector rail";
  // The order counts: register_rail takes the first texture, the straight one, as the item's image
  // as well. The on form's first name is "trambol_rail_dtc_on.png".
  d.tiles = {"trambol_rail" + s + ".png", "trambol_rail_curved" + s + ".png",
             "trambol_rail_t_junction" + s + ".png", "trambol_rail_crossing" + s + ".png"};
  d.groups = {{"dig_immediate", 2},
              {"attached_node", 1},
              {"rail", 1},
              {"connect_to_raillike", 1},
              {"detector_rail", 1}};
  ulvaric::SignalRecord rec;
  rec.receptor = ulvaric::Receptor{on ? "on" : "off", ulvaric::rules(w).flat};
  d.extras.set(std::string(ulvaric::RECORD_KEY), std::move(rec));
  if (on) {
    d.groups["not_in_creative_inventory"] = 1;
    d.drop.item = std::string(DETECTOR_OFF);
    // Also when it goes without the dig service (its support went): its rails must not stay
    // powered. After a dig both calls carry the same key, so one action is left.
    d.after_destruction = [](engine::World& w, engine::Pos p, engine::Node) {
      ulvaric::receptor_off(w, p, ulvaric::rules(w).flat);
    };
  }
  return d;
}

}  // namespace

void signal_detector_rail(engine::World& w, engine::Pos p) {
  const engine::Node n = w.get_node(p);
  if (!is_detector(w, n)) return;
  // A rail that is already on skips the swap, yet the on signal and a new turn-off still follow.
  if (w.node_name(n) == DETECTOR_OFF) w.swap_node(p, DETECTOR_ON, n.state);
  ulvaric::receptor_on(w, p, ulvaric::rules(w).flat);
  // The position is captured by value because this call has returned by the time the timer fires.
  // Each pass starts its own timer: passes at 0 and 0.3 s give turn-offs at 0.5 and 0.8 s.
  w.after(kTurnOffDelay, [p](engine::World& world) { turnoff_detector_rail(world, p); });
}

void turnoff_detector_rail(engine::World& w, engine::Pos p) {
  const engine::Node n = w.get_node(p);
  // The rail may have been dug or replaced while the timer ran.
  if (!is_detector(w, n)) return;
  // With two overlapping passes the second turn-off finds the off form: no swap, but the off
  // signal is sent again.
  if (w.node_name(n) == DETECTOR_ON) w.swap_node(p, DETECTOR_OFF, n.state);
  ulvaric::receptor_off(w, p, ulvaric::rules(w).flat);
}

void load_detector_rails(engine::Loader& l) {
  engine::World& w = l.world();
  register_rail(l, std::string(DETECTOR_OFF), detector_def(w, false));
  register_rail(l, std::string(DETECTOR_ON), detector_def(w, true));
  w.package_state<State>().detectors = true;
  // Its wire is an item no package of the game registers, so it never completes.
  const std::string I = "grundel:steel_ingot";
  const std::string W = "ulvarics:wire_00000000_off";
  l.register_craft(engine::CraftRecipe::shaped(std::string(DETECTOR_OFF) + " 6",
                                               {{I, W, I}, {I, "group:stick", I}, {I, W, I}}));
}

}  // namespace quibbet
