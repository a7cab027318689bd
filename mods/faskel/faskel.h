#pragma once
// Doors and trapdoors. A door is a craft item that places a bottom and a top half; either half
// swings the whole door. A door placed beside another door becomes a mirrored leaf, so two make
// a double door. Owner-locked doors and trapdoors keep their owner in the metadata field
// "faskel_owner" and answer nobody else.
#include <string>
#include <utility>
#include <vector>

#include "engine/content/defs.h"
#include "engine/server/loader.h"

namespace faskel {

inline constexpr const char* OWNER_KEY = "faskel_owner";

struct DoorDef {
  std::string description, inventory_image;
  engine::Groups groups;
  // (face texture, edge texture)
  std::pair<std::string, std::string> tiles_bottom, tiles_top;
  // Each one left empty gets the default panel against the -z face.
  std::vector<engine::Aabb> node_box_bottom, node_box_top, selection_box_bottom, selection_box_top;
  // Defaults "faskel_wooden_open" and "faskel_wooden_close".
  std::string sound_open_door, sound_close_door;
  bool only_placer_can_open = false;
  engine::NodeSounds sounds;
  bool sunlight = false;
};

// The craft item `name` and its four halves name_b_1, name_t_1, name_b_2, name_t_2.
void register_door(engine::Loader& l, const std::string& name, DoorDef def);

// A node definition for both nodes of the pair: the closed `name` and the open name_open.
struct TrapdoorDef : engine::NodeDef {
  std::string tile_front, tile_side;
  bool only_placer_can_open = false;
  std::string sound_open, sound_close;
};

void register_trapdoor(engine::Loader& l, const std::string& name, TrapdoorDef def);

void load(engine::Loader& l);

}  // namespace faskel
