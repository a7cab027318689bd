#pragma once
// The public table of the bed package: two-cell beds, a foot that players place, select, dig
// and right-click, and a head in the cell the foot faces, with the same state byte.
#include <map>
#include <string>
#include <vector>

#include "engine/content/defs.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"
#include "mods/vellip/vellip.h"

namespace dorvane {

struct BedDef {
  std::string description, inventory_image, wield_image;
  std::vector<std::string> tiles_bottom, tiles_top;  // six each: top, bottom, +x, -x, +z, -z
  std::vector<engine::Aabb> nodebox_bottom, nodebox_top;
  engine::Aabb selectionbox;  // for the foot, covering both cells
  std::vector<std::vector<std::string>> recipe;
};

// Per-world state: who lies in which bed.
struct State {
  std::map<std::string, engine::Pos, std::less<>> lying;  // player name -> the bed's foot
};

// Registers N_bottom, N_top, the alias N -> N_bottom and the recipe making one N.
void register_bed(engine::Loader& l, const std::string& name, const BedDef& def);

// The cell of the head of a foot with this state byte, and of the foot of such a head.
engine::Pos head_of(engine::Pos foot, uint8_t state);
engine::Pos foot_of(engine::Pos head, uint8_t state);

// The rotation handler of a foot whose head node is `top`.
bool rotate_bed(engine::World& w, const vellip::Rotation& r, const std::string& top);

// The sleeping routine: lays the clicker on the bed whose foot is at pos (the player model's
// "lay" animation; the model step leaves him alone) until his next click or until he leaves.
void on_rightclick(engine::World& w, engine::Pos pos, engine::ObjectHandle clicker);
// Whether the player lies in a bed now.
bool is_lying(engine::World& w, const std::string& player);

void load(engine::Loader& l);

}  // namespace dorvane
