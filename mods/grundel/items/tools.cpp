/*
 * Holds the numbers for pickaxes, shovels and axes and registers one tool per row. Each family has
 * its own table, and load_item_tools pairs that table with the node group the family digs. Balance
 * changes belong in the rows; naming, images and capabilities come from register_hand_tool.
 */
#include <vector>

#include "mods/grundel/grundel.h"
#include "mods/grundel/items/tool_table.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// Values that break a family's pattern (the diamond axe's level, several drop levels, the
// stone shovel's damage) are intended.
const engine::Vec3 pick_size{1.32, 1.55, 1.1};
// A rating absent from the times can't be dug at all: the wooden pickaxe lists only 3, so cracky 2
// and 1 are beyond it, while stone adds 2 and steel adds 1.
const std::vector<ToolRow> picks{
    {"wood", "Wooden Pickaxe", {{3, 1.60}}, 10, 1, 1.2, 0, 2, pick_size},
    {"stone", "Stone Pickaxe", {{2, 2.0}, {3, 1.00}}, 20, 1, 1.3, 0, 3, pick_size},
    {"steel", "Steel Pickaxe", {{1, 4.00}, {2, 1.60}, {3, 0.80}}, 20, 2, 1.0, 1, 4, pick_size},
    {"bronze", "Bronze Pickaxe", {{1, 4.00}, {2, 1.60}, {3, 0.80}}, 30, 2, 1.0, 1, 4, pick_size},
    {"mese", "Mese Pickaxe", {{1, 2.4}, {2, 1.2}, {3, 0.60}}, 20, 3, 0.9, 3, 5, pick_size},
    {"diamond", "Diamond Pickaxe", {{1, 2.0}, {2, 1.0}, {3, 0.50}}, 30, 3, 0.9, 3, 5, pick_size},
};

const engine::Vec3 shovel_size{1.75, 1.55, 1};
const std::vector<ToolRow> shovels{
    {"wood", "Wooden Shovel", {{1, 3.00}, {2, 1.60}, {3, 0.60}}, 10, 1, 1.2, 0, 2, {1, 1, 1}},
    {"stone", "Stone Shovel", {{1, 1.80}, {2, 1.20}, {3, 0.50}}, 20, 1, 1.4, 0, 2, shovel_size},
    {"steel", "Steel Shovel", {{1, 1.50}, {2, 0.90}, {3, 0.40}}, 30, 2, 1.1, 1, 3, shovel_size},
    {"bronze", "Bronze Shovel", {{1, 1.50}, {2, 0.90}, {3, 0.40}}, 40, 2, 1.1, 1, 3, shovel_size},
    {"mese", "Mese Shovel", {{1, 1.20}, {2, 0.60}, {3, 0.30}}, 20, 3, 1.0, 3, 4, shovel_size},
    {"diamond", "Diamond Shovel", {{1, 1.10}, {2, 0.50}, {3, 0.30}}, 30, 3, 1.0, 1, 4, shovel_size},
};

const engine::Vec3 axe_size{1.5, 1.5, 1};
// The wooden axe has no time for choppy 1. The diamond axe is faster than mese but stops at level
// 2, where mese reaches 3.
const std::vector<ToolRow> axes{
    {"wood", "Wooden Axe", {{2, 3.00}, {3, 1.60}}, 10, 1, 1.0, 0, 2, axe_size},
    {"stone", "Stone Axe", {{1, 3.00}, {2, 2.00}, {3, 1.30}}, 20, 1, 1.2, 0, 3, axe_size},
    {"steel", "Steel Axe", {{1, 2.50}, {2, 1.40}, {3, 1.00}}, 20, 2, 1.0, 1, 4, axe_size},
    {"bronze", "Bronze Axe", {{1, 2.50}, {2, 1.40}, {3, 1.00}}, 30, 2, 1.0, 1, 4, axe_size},
    {"mese", "Mese Axe", {{1, 2.20}, {2, 1.00}, {3, 0.60}}, 20, 3, 0.9, 1, 6, axe_size},
    {"diamond", "Diamond Axe", {{1, 2.10}, {2, 0.90}, {3, 0.50}}, 30, 2, 0.9, 1, 7, axe_size},
};

}  // namespace

void load_item_tools(engine::Loader& l) {
  for (const ToolRow& r : picks) register_hand_tool(l, "pick", "pick", "cracky", r);
  // Shovels are held with the blade forward.
  for (const ToolRow& r : shovels) register_hand_tool(l, "shovel", "shovel", "crumbly", r, true);
  // Without the turn flag the held image equals the inventory image.
  for (const ToolRow& r : axes) register_hand_tool(l, "axe", "axe", "choppy", r);
}

}  // namespace grundel
