/*
 * Keeps named lists of item stacks and does the slot arithmetic for adding, finding and removing
 * items. Public calls look a list up by name with a linear search, treat a missing list as empty
 * or refuse the change, and work on its stacks in place. Adding and the test for room share one
 * filling routine, the latter on a copy. Changes to the contents end in mark_.note(), which tells
 * the owner of the inventory, and calls that find nothing to do mostly skip it.
 */
#include "engine/inventory/inventory.h"

#include <algorithm>

#include "engine/content/registry.h"

namespace engine {

namespace {

// Bad saved data or game code must not make a list eat the memory.
constexpr int kMaxListSize = 1 << 16;

// The count is left out on purpose: two stacks that differ only in count can merge.
bool same_item(const ItemStack& a, const ItemStack& b) {
  return a.name() == b.name() && a.wear() == b.wear() && a.meta() == b.meta();
}

}  // namespace

// mark_ is not assigned, so this inventory goes on telling its own owner and not that of `o`.
// Assigning to itself changes nothing and notes nothing.
Inventory& Inventory::operator=(const Inventory& o) {
  if (this != &o) {
    reg_ = o.reg_;
    lists_ = o.lists_;
    mark_.note();
  }
  return *this;
}

Inventory& Inventory::operator=(Inventory&& o) noexcept {
  if (this != &o) {
    reg_ = o.reg_;
    lists_ = std::move(o.lists_);
    mark_.note();
  }
  return *this;
}

// The pointer goes into lists_, so it is good only until a list is added or erased.
InventoryList* Inventory::list_mut(std::string_view list) {
  for (auto& l : lists_)
    if (l.name == list) return &l;
  return nullptr;
}

const InventoryList* Inventory::find_list(std::string_view list) const {
  for (auto& l : lists_)
    if (l.name == list) return &l;
  return nullptr;
}

void Inventory::set_size(std::string_view list, int size) {
  if (size <= 0) {
    // erase_if answers how many lists went, so deleting a missing list is not noted as a change.
    if (std::erase_if(lists_, [&](const InventoryList& l) { return l.name == list; }))
      mark_.note();
    return;
  }
  size = std::min(size, kMaxListSize);
  InventoryList* l = list_mut(list);
  if (!l) {
    // A new list starts with width 0 and no stacks; the shared resize below then fills it with
    // empty ones.
    lists_.push_back({std::string(list), 0, {}});
    l = &lists_.back();
  } else if (l->size() == size) {
    return;
  }
  l->stacks.resize(size_t(size));
  mark_.note();
}

int Inventory::get_size(std::string_view list) const {
  const InventoryList* l = find_list(list);
  return l ? l->size() : 0;
}

void Inventory::set_width(std::string_view list, int width) {
  InventoryList* l = list_mut(list);
  // Compares with the clamped value, so setting -3 on a list of width 0 is no change.
  if (!l || l->width == std::max(0, width)) return;
  l->width = std::max(0, width);
  mark_.note();
}

int Inventory::get_width(std::string_view list) const {
  const InventoryList* l = find_list(list);
  return l ? l->width : 0;
}

bool Inventory::has_list(std::string_view list) const {
  return find_list(list) != nullptr;
}

ItemStack Inventory::get_stack(std::string_view list, int index) const {
  const InventoryList* l = find_list(list);
  if (!l || index < 0 || index >= l->size()) return {};
  return l->stacks[size_t(index)];
}

bool Inventory::set_stack(std::string_view list, int index, const ItemStack& s) {
  InventoryList* l = list_mut(list);
  if (!l || index < 0 || index >= l->size()) return false;
  l->stacks[size_t(index)] = s;
  mark_.note();
  return true;
}

std::vector<ItemStack> Inventory::get_list(std::string_view list) const {
  const InventoryList* l = find_list(list);
  return l ? l->stacks : std::vector<ItemStack>{};
}

void Inventory::set_list(std::string_view list, const std::vector<ItemStack>& stacks) {
  InventoryList* l = list_mut(list);
  if (!l) {
    if (stacks.empty()) return;
    // set_size may cap the size and adds to lists_, so the list is looked up again and the loop
    // below runs over its slots, not over `stacks`.
    set_size(list, int(stacks.size()));
    l = list_mut(list);
  }
  // An existing list keeps its size: extra stacks are dropped, missing ones are empty.
  for (size_t i = 0; i < l->stacks.size(); ++i)
    l->stacks[i] = i < stacks.size() ? stacks[i] : ItemStack();
  mark_.note();
}

bool Inventory::is_empty(std::string_view list) const {
  const InventoryList* l = find_list(list);
  if (!l) return true;
  return std::all_of(l->stacks.begin(), l->stacks.end(),
                     [](const ItemStack& s) { return s.empty(); });
}

namespace {

// Without a registry every item stacks to 99, the same number that unknown items get.
int max_of(const Registry* reg, const ItemStack& s) {
  return reg ? s.stack_max(*reg) : 99;
}

// Fills matching stacks, then empty slots; answers the leftover.
ItemStack add_to(std::vector<ItemStack>& stacks, const Registry* reg, ItemStack s) {
  if (s.empty()) return s;
  const int max = max_of(reg, s);
  for (auto& slot : stacks) {
    if (s.empty()) break;
    if (slot.empty() || !same_item(slot, s)) continue;
    // With a maximum of 10, a slot of 8 and 4 to add, 2 move and 2 remain. A slot already above
    // the maximum gives 0 here, not a negative move.
    const int moved = std::min(std::max(0, max - slot.count()), s.count());
    slot.set_count(slot.count() + moved);
    s.set_count(s.count() - moved);
  }
  for (auto& slot : stacks) {
    if (s.empty()) break;
    if (!slot.empty()) continue;
    // take leaves the rest in `s`: 25 items with a maximum of 10 go into empty slots as 10, 10 and
    // 5.
    slot = s.take(max);
  }
  return s;
}

}  // namespace

bool Inventory::room_for_item(std::string_view list, const ItemStack& s) const {
  const InventoryList* l = find_list(list);
  if (!l) return s.empty();
  std::vector<ItemStack> copy = l->stacks;
  return add_to(copy, reg_, s).empty();
}

ItemStack Inventory::add_item(std::string_view list, const ItemStack& s) {
  InventoryList* l = list_mut(list);
  if (!l) return s;
  ItemStack left = add_to(l->stacks, reg_, s);
  // add_to only ever lowers the count, so an equal count means that no slot was touched.
  if (left.count() != s.count()) mark_.note();
  return left;
}

// Sums over all slots, so the items may be spread over several stacks. Wear is not compared, and
// metadata only on request.
bool Inventory::contains_item(std::string_view list, const ItemStack& s, bool match_meta) const {
  if (s.empty()) return true;
  const InventoryList* l = find_list(list);
  if (!l) return false;
  int found = 0;
  for (const auto& slot : l->stacks) {
    if (slot.empty() || slot.name() != s.name()) continue;
    if (match_meta && slot.meta() != s.meta()) continue;
    found += slot.count();
    if (found >= s.count()) return true;
  }
  return false;
}

ItemStack Inventory::remove_item(std::string_view list, const ItemStack& s) {
  InventoryList* l = list_mut(list);
  if (!l || s.empty()) return {};
  ItemStack removed;
  int wanted = s.count();
  // Last slots first, so that the front of a list (the hotbar) is kept longest.
  for (auto it = l->stacks.rbegin(); it != l->stacks.rend() && wanted > 0; ++it) {
    if (it->empty() || it->name() != s.name()) continue;
    ItemStack taken = it->take(wanted);
    wanted -= taken.count();
    if (removed.empty())
      removed = taken;
    else
      removed.set_count(removed.count() + taken.count());
  }
  if (!removed.empty()) mark_.note();
  return removed;
}

}  // namespace engine
