#pragma once
// The public table of the stair and slab package: a stair and a slab derived from one building
// material, with their recipes. Upside-down stairs and slabs are told by the state byte alone
// (20 to 23).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/defs.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace vormish {

// The node field of the old upside-down nodes (def.extras, a std::string): the node each one
// turns into.
inline constexpr const char* replace_name_field = "replace_name";

// Per-world state of the package.
struct State {
  bool setting_read = false;
  bool replace_old = false;  // `enable_stairs_replace_abm`, read once at load
};

// Registers ":vormish:stair_<subname>", its old upside-down node when the replace setting is
// on, and the two staircase recipes making 6 stairs from 6 recipe items.
void register_stair(engine::Loader& l, const std::string& subname, const std::string& recipeitem,
                    const engine::Groups& groups, const std::vector<std::string>& tiles,
                    const std::string& description, const engine::NodeSounds& sounds);
// Registers ":vormish:slab_<subname>", its old upside-down node when the replace setting is on,
// and the recipe making 6 slabs from a row of 3 recipe items.
void register_slab(engine::Loader& l, const std::string& subname, const std::string& recipeitem,
                   const engine::Groups& groups, const std::vector<std::string>& tiles,
                   const std::string& description, const engine::NodeSounds& sounds);
// Both, stair first.
void register_stair_and_slab(engine::Loader& l, const std::string& subname,
                             const std::string& recipeitem, const engine::Groups& groups,
                             const std::vector<std::string>& tiles, const std::string& desc_stair,
                             const std::string& desc_slab, const engine::NodeSounds& sounds);

// The upside-down state byte of upright facing f (0..3): 20 + f with 21 and 23 exchanged.
uint8_t upside_down(uint8_t facing);

// The placement handlers of a stair and of the slab named `slab` made of `recipeitem`.
engine::ItemStack place_stair(engine::World& w, engine::ItemStack stack,
                              engine::ObjectHandle placer, const engine::PointedThing& pointed);
engine::ItemStack place_slab(engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                             const engine::PointedThing& pointed, const std::string& slab,
                             const std::string& recipeitem);

// One run of the replace action on the old node at p.
void replace_old_node(engine::World& w, engine::Pos p, engine::Node node);

void load(engine::Loader& l);

}  // namespace vormish
