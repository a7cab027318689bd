#pragma once
// Saplings growing into trees: code-built trees on a bulk map buffer (the "v6" generator's
// apple, jungle and pine trees) and trees placed from the package's schematic files.
#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/server/world.h"

namespace grundel {

// Light a sapling needs at its own cell.
inline constexpr int sapling_min_light = 13;

// Soil below (loaded, nonzero `soil` group) and light of at least 13 at pos now.
bool can_grow(engine::World& w, engine::Pos pos);
// The periodic action's work on one sapling: the test, the log line and the tree.
void grow_sapling(engine::World& w, engine::Pos pos, engine::Node node);

// Code-built trees at the sapling position. A true `deprecated` argument stands for the
// old extra argument: the call throws std::runtime_error and changes nothing.
void grow_tree(engine::World& w, engine::Pos pos, bool is_apple_tree, bool deprecated = false);
void grow_jungle_tree(engine::World& w, engine::Pos pos, bool deprecated = false);
void grow_pine_tree(engine::World& w, engine::Pos pos);

// Trees from "schematics/<kind>_tree_from_sapling.vxm", the sapling standing on the trunk
// base; the acacia takes a random quarter turn.
void grow_new_apple_tree(engine::World& w, engine::Pos pos);
void grow_new_jungle_tree(engine::World& w, engine::Pos pos);
void grow_new_pine_tree(engine::World& w, engine::Pos pos);
void grow_new_acacia_tree(engine::World& w, engine::Pos pos);
void grow_new_birch_tree(engine::World& w, engine::Pos pos);

}  // namespace grundel
