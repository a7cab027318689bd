#pragma once
// The furnace's public part: the burn-time lookup shared by everything that burns fuel.
#include <string>
#include <vector>

#include "engine/inventory/itemstack.h"
#include "engine/server/world.h"

namespace grundel {

struct BurnTime {
  double time = 0;  // seconds one item burns; 0: not a fuel
  // What stays in the fuel slot once one item has burnt; the first entry is the slot's new
  // content (an empty stack when nothing is left).
  std::vector<engine::ItemStack> after;
};

// A fuel recipe with a positive time wins; otherwise the item's group `fuel` gives the time
// and one item is used.
BurnTime get_item_burntime(const engine::World& w, const engine::ItemStack& stack);

// The furnace windows: idle, and burning with the fuel left (f) and the cooking progress (c),
// both in per cent.
std::string furnace_inactive_window();
std::string furnace_active_window(int fuel_percent, int item_percent);

}  // namespace grundel
