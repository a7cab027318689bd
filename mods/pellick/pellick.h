#pragma once
// The flower package: six flowers, two mushrooms and the waterlily, and the spreading of
// flowers over grass and of mushrooms into dark corners.
#include <string>
#include <vector>

#include "engine/content/defs.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace pellick {

struct FlowerRow {
  std::string name;  // the node is "pellick:<name>"
  std::string description;
  engine::Aabb selection_box;
  std::string colour_group;
};

// The flower rows, in registration order.
inline const std::vector<FlowerRow> datas{
    {"rose", "Rose", {{-0.15, -0.5, -0.15}, {0.15, 0.3, 0.15}}, "color_red"},
    {"tulip", "Orange Tulip", {{-0.15, -0.5, -0.15}, {0.15, 0.2, 0.15}}, "color_orange"},
    {"dandelion_yellow",
     "Yellow Dandelion",
     {{-0.15, -0.5, -0.15}, {0.15, 0.2, 0.15}},
     "color_yellow"},
    {"geranium", "Blue Geranium", {{-0.15, -0.5, -0.15}, {0.15, 0.2, 0.15}}, "color_blue"},
    {"viola", "Viola", {{-0.5, -0.5, -0.5}, {0.5, -0.2, 0.5}}, "color_violet"},
    {"dandelion_white", "White dandelion", {{-0.5, -0.5, -0.5}, {0.5, -0.2, 0.5}}, "color_white"},
};

void load(engine::Loader& l);

// Registers the node "pellick:<name>" of a flower row.
void add_simple_flower(engine::Loader& l, const FlowerRow& row);

// One run of the flower spread on the `flora` node at p: on desert sand it withers into a dry
// shrub; with light 13, no `flora_block` and at most 3 `flora` nodes within 4, its kind
// appears on a lit air cell above one of the grass nodes within 4.
void flower_spread(engine::World& w, engine::Pos p, engine::Node node);
// One run of the mushroom spread: by day, into a dark air cell on soil within 1 of the cell
// below the mushroom.
void mushroom_spread(engine::World& w, engine::Pos p, engine::Node node);
// After a lily is placed at p: with a water source in the 3 x 3 square at p's height, p holds
// water again and the lily floats on it; otherwise the lily goes and the item is kept.
// Answers true when the placed item must be kept.
bool waterlily_after_place(engine::World& w, engine::Pos p, engine::ObjectHandle placer);

}  // namespace pellick
