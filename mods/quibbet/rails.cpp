/*
 * Builds the definitions of four rails and registers them, with recipes for the copper, powered
 * and brake rails. The load function asks once whether the signal package is present and passes
 * the answer on to both accelerating rails. With signals, effector callbacks write the rail's
 * factor into its node metadata when power comes and goes. Without them, placing the rail writes
 * the factor at once. The rails share one set of groups and one texture naming scheme, so they
 * differ only in name, textures, recipe and factor.
 */
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/inventory/metadata.h"
#include "mods/quibbet/quibbet.h"
#include "mods/quibbet/units.h"
#include "mods/ulvarics/ulvarics.h"

namespace quibbet {

namespace {

using Rows = std::vector<std::vector<std::string>>;

engine::Groups rail_groups() {
  return {{"dig_immediate", 2}, {"attached_node", 1}, {"rail", 1}, {"connect_to_raillike", 1}};
}

// The order is straight, curved, T-junction, crossing. For "trambol_" and "_cp" the first is
// "trambol_rail_cp.png", which also has to serve as the item's picture.
std::vector<std::string> rail_tiles(const std::string& prefix, const std::string& suffix) {
  return {prefix + "rail" + suffix + ".png", prefix + "rail_curved" + suffix + ".png",
          prefix + "rail_t_junction" + suffix + ".png", prefix + "rail_crossing" + suffix + ".png"};
}

engine::NodeDef rail_def(std::string description, std::vector<std::string> tiles) {
  engine::NodeDef d;
  d.description = std::move(description);
  d.tiles = std::move(tiles);
  d.groups = rail_groups();
  return d;
}

// A rail that speeds carts up (amount > 0) or slows them down while it is powered.
void acceleration_rail(engine::Loader& l, const std::string& name, std::string description,
                       const std::string& suffix, double amount, const std::string& middle,
                       bool signals) {
  engine::NodeDef d = rail_def(std::move(description), rail_tiles("trambol_", suffix));
  ulvaric::SignalRecord rec;
  rec.effector = ulvaric::Effector{};
  // The amount is captured by value because the callback runs long after this function has
  // returned.
  rec.effector->action_on = [amount](engine::World& w, engine::Pos p, engine::Node,
                                     const ulvaric::Link&) { boost_rail(w, p, amount); };
  rec.effector->action_off = [](engine::World& w, engine::Pos p, engine::Node,
                                const ulvaric::Link&) {
    // Power loss stores "0" and keeps the key, so a rail that was switched off differs from one
    // never written to.
    if (engine::NodeMeta* m = w.meta(p)) m->set_string(std::string(ACCELERATION_KEY), "0");
  };
  d.extras.set(std::string(ulvaric::RECORD_KEY), std::move(rec));
  if (!signals) {
    // Nothing could ever power it: it works from the start.
    d.after_place = [amount](engine::World& w, engine::Pos p, engine::ObjectHandle,
                             engine::ItemStack&, const engine::PointedThing&) {
      boost_rail(w, p, amount);
      return false;
    };
  }
  // The leading colon goes with names whose prefix is not this package's own.
  register_rail(l, ":" + name, std::move(d));
  const std::string I = "grundel:steel_ingot";
  l.register_craft(engine::CraftRecipe::shaped(
      name + " 6", Rows{{I, middle, I}, {I, "group:stick", I}, {I, middle, I}}));
}

}  // namespace

void load_rails(engine::Loader& l) {
  const bool signals = l.world().package_present("ulvarics");
  // Over the base package's rail: the cart package's groups, no `bendy`.
  register_rail(l, ":grundel:rail", rail_def("Rail", rail_tiles("grundel_", "")));

  const std::string C = "grundel:copper_ingot";
  register_rail(l, ":trambol:copperrail", rail_def("Copper rail", rail_tiles("trambol_", "_cp")));
  l.register_craft(engine::CraftRecipe::shaped(
      "trambol:copperrail 12",
      Rows{{C, "group:stick", C}, {C, "group:stick", C}, {C, "group:stick", C}}));

  acceleration_rail(l, "trambol:powerrail", "Powered rail", "_pwr", 0.5,
                    "grundel:mese_crystal_fragment", signals);
  acceleration_rail(l, "trambol:brakerail", "Brake rail", "_brk", -0.2, "grundel:coal_lump",
                    signals);
}

}  // namespace quibbet
