/*
 * Loads the whole package into a world: it registers the hand, stores the map generator's name and
 * then runs the units one by one. Each finished unit is appended to the world's package state,
 * which leaves a record of the load order. One step depends on the generator's name and may run no
 * unit at all. The order is part of the contract, since later units use what earlier ones built.
 */
#include "engine/content/defs.h"
#include "engine/server/world.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

void register_hand(engine::Loader& l) {
  engine::ItemDef hand;
  hand.type = engine::ItemType::none;
  hand.wield_image = "wieldhand.png";
  hand.wield_scale = {1, 1, 2.5};
  engine::ToolCapabilities caps;
  caps.full_punch_interval = 0.9;
  caps.max_drop_level = 0;
  // Each pair is a group rating and its digging time, so crumbly 2 takes 3.00, crumbly 3 takes
  // 0.70, and crumbly 1, having no entry, cannot be dug by hand. The last number is the maximum
  // level: a crumbly node of level 2 is refused.
  caps.groupcaps["crumbly"] = {{{2, 3.00}, {3, 0.70}}, 0, 1};
  caps.groupcaps["snappy"] = {{{3, 0.40}}, 0, 1};
  // No maximum level: it counts as 0.
  caps.groupcaps["oddly_breakable_by_hand"] = {{{1, 3.50}, {2, 2.00}, {3, 0.70}}, 0, {}};
  caps.damage_groups["fleshy"] = 1;
  hand.tool_capabilities = caps;
  l.register_item("", std::move(hand));
}

// Each unit completes before the next; the list of finished units lets a world tell what its
// load went through.
void unit(engine::Loader& l, const char* name, void (*load_unit)(engine::Loader&)) {
  load_unit(l);
  l.world().package_state<State>().units_loaded.emplace_back(name);
}

}  // namespace

// The match is exact, including case and spaces, so "V7" selects no unit, as does any name not
// listed.
MapgenUnit mapgen_unit_for(std::string_view mapgen_name) {
  if (mapgen_name == "v6") return MapgenUnit::v6;
  if (mapgen_name == "v5" || mapgen_name == "v7") return MapgenUnit::v57;
  return MapgenUnit::none;
}

void load(engine::Loader& l) {
  auto& st = l.world().package_state<State>();
  register_hand(l);
  // Must be stored before the switch below, which chooses the map-generation unit from it.
  st.mapgen_name = l.world().mapgen_name();

  // Runs first so that the survival window is built before any unit or dependent package asks for
  // it.
  unit(l, "gui", load_gui);
  unit(l, "functions", load_functions);
  unit(l, "environment", load_environment);
  unit(l, "nodes", load_nodes);
  unit(l, "items", load_items);
  unit(l, "crafting", load_crafting);
  unit(l, "mapgen", load_mapgen);
  switch (mapgen_unit_for(st.mapgen_name)) {
    case MapgenUnit::v6:
      unit(l, "mapgenv6", load_mapgenv6);
      break;
    case MapgenUnit::v57:
      unit(l, "mapgenv57", load_mapgenv57);
      break;
    case MapgenUnit::none:
      break;
  }
  unit(l, "trees", load_trees);
  unit(l, "player", load_player);
  unit(l, "aliases", load_aliases);
  unit(l, "legacy", load_legacy);
  unit(l, "chat_cmds", load_chat_cmds);
}

}  // namespace grundel
