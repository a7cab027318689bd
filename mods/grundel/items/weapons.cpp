/*
 * Holds the game's sword definitions as one table and registers each row as a hand tool of the
 * "sword" kind, in table order. A new sword needs only a new row.
 */
#include <vector>

#include "mods/grundel/grundel.h"
#include "mods/grundel/items/tool_table.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

const engine::Vec3 sword_size{1.5, 1.5, 1};
// The steel, bronze, mese and diamond rows share sword_size, while wood and stone carry smaller
// sizes of their own.
const std::vector<ToolRow> swords{
    {"wood", "Wooden Sword", {{2, 1.6}, {3, 0.40}}, 10, 1, 1.0, 0, 2, {1.25, 1.25, 1}},
    {"stone", "Stone Sword", {{2, 1.4}, {3, 0.40}}, 20, 1, 1.2, 0, 4, {1.3, 1.3, 1}},
    {"steel", "Steel Sword", {{1, 2.5}, {2, 1.20}, {3, 0.35}}, 30, 2, 0.8, 1, 6, sword_size},
    {"bronze", "Bronze Sword", {{1, 2.5}, {2, 1.20}, {3, 0.35}}, 40, 2, 0.8, 1, 6, sword_size},
    {"mese", "Mese Sword", {{1, 2.0}, {2, 1.00}, {3, 0.35}}, 30, 3, 0.7, 1, 7, sword_size},
    {"diamond", "Diamond Sword", {{1, 1.90}, {2, 0.90}, {3, 0.30}}, 40, 3, 0.7, 1, 8, sword_size},
};

}  // namespace

void load_item_weapons(engine::Loader& l) {
  for (const ToolRow& r : swords) register_hand_tool(l, "sword", "sword", "snappy", r);
}

}  // namespace grundel
