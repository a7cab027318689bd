/*
 * Gives the units of the package one common entry form: a free function that takes the engine's
 * Loader by reference and returns nothing. What a unit adds passes through that Loader, as when
 * load_trees registers its periodic action. Declaring them together lets one caller run them in
 * sequence without including a header for each unit.
 */
#pragma once
// The units of the base package, each loaded completely before the next (see init.cpp).
#include "engine/server/loader.h"

namespace grundel {

// The order of these declarations has no effect on loading; only the order of the calls counts. A
// new unit needs both a declaration here and a call.
void load_gui(engine::Loader& l);
void load_functions(engine::Loader& l);
void load_environment(engine::Loader& l);
void load_nodes(engine::Loader& l);
void load_node_sounds(engine::Loader& l);
void load_node_ores(engine::Loader& l);
void load_node_leaves(engine::Loader& l);
void load_node_logs(engine::Loader& l);
void load_node_dirt(engine::Loader& l);
void load_node_sand(engine::Loader& l);
void load_node_gravel(engine::Loader& l);
void load_node_stone(engine::Loader& l);
void load_node_cobble(engine::Loader& l);
void load_node_ice(engine::Loader& l);
void load_node_snow(engine::Loader& l);
void load_node_grass(engine::Loader& l);
void load_node_papyrus(engine::Loader& l);
void load_node_saplings(engine::Loader& l);
void load_node_cactus(engine::Loader& l);
void load_node_water(engine::Loader& l);
void load_node_lava(engine::Loader& l);
void load_node_glass(engine::Loader& l);
void load_node_planks(engine::Loader& l);
void load_node_bricks(engine::Loader& l);
void load_node_torch(engine::Loader& l);
void load_node_furnace(engine::Loader& l);
void load_node_chests(engine::Loader& l);
void load_node_bookshelf(engine::Loader& l);
void load_node_lamps(engine::Loader& l);
void load_node_food(engine::Loader& l);
void load_node_latter(engine::Loader& l);
void load_node_rails(engine::Loader& l);
void load_node_signs(engine::Loader& l);
void load_node_fences(engine::Loader& l);
void load_node_drevin(engine::Loader& l);
void load_node_unused(engine::Loader& l);
void load_items(engine::Loader& l);
void load_item_tools(engine::Loader& l);
void load_item_weapons(engine::Loader& l);
void load_item_books(engine::Loader& l);
void load_item_materials(engine::Loader& l);
void load_item_misc(engine::Loader& l);
void load_crafting(engine::Loader& l);
void load_mapgen(engine::Loader& l);
void load_mapgenv6(engine::Loader& l);
void load_mapgenv57(engine::Loader& l);
// Defined in trees.cpp. It names the saplings as strings, and the builders look up node ids only
// when a tree grows.
void load_trees(engine::Loader& l);
void load_player(engine::Loader& l);
void load_aliases(engine::Loader& l);
void load_legacy(engine::Loader& l);
void load_chat_cmds(engine::Loader& l);

}  // namespace grundel
