#pragma once
// Inventories: named lists of item stacks. Indices are 0-based. Implemented in inventory.cpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/inventory/itemstack.h"

namespace engine {

class Registry;

struct InventoryList {
  std::string name;
  int width = 0;
  std::vector<ItemStack> stacks;
  int size() const { return int(stacks.size()); }
  bool operator==(const InventoryList&) const = default;
};

// Where the owner of a stored value learns that it changed: a bit set in the owner's flag word
// (a map block's modified flags), and `first(owner)` called when the word had none set.
// Empty: nobody is told.
struct ChangeMark {
  uint32_t* flags = nullptr;
  uint32_t bit = 0;
  void (*first)(void* owner) = nullptr;
  void* owner = nullptr;
  void note() const {
    if (!flags) return;
    if (*flags == 0 && first) first(owner);
    *flags |= bit;
  }
};

class Inventory {
 public:
  explicit Inventory(const Registry* reg = nullptr) : reg_(reg) {}
  // A copy is a value of its own that tells nobody; assigning into an inventory keeps the
  // owner it tells, and tells it.
  Inventory(const Inventory& o) : reg_(o.reg_), lists_(o.lists_) {}
  Inventory(Inventory&& o) noexcept : reg_(o.reg_), lists_(std::move(o.lists_)) {}
  Inventory& operator=(const Inventory& o);
  Inventory& operator=(Inventory&& o) noexcept;

  // Every change of a list, a size, a width or a stack is noted here.
  void set_change_mark(ChangeMark m) { mark_ = m; }
  void set_registry(const Registry* reg) { reg_ = reg; }
  const Registry* registry() const { return reg_; }

  // Creating or resizing keeps existing stacks that fit; size 0 deletes the list.
  void set_size(std::string_view list, int size);
  int get_size(std::string_view list) const;  // 0 when missing
  void set_width(std::string_view list, int width);
  int get_width(std::string_view list) const;
  bool has_list(std::string_view list) const;

  ItemStack get_stack(std::string_view list, int index) const;  // empty when out of range
  bool set_stack(std::string_view list, int index, const ItemStack& s);
  std::vector<ItemStack> get_list(std::string_view list) const;
  void set_list(std::string_view list, const std::vector<ItemStack>& stacks);
  const std::vector<InventoryList>& lists() const { return lists_; }
  const InventoryList* find_list(std::string_view list) const;

  bool is_empty(std::string_view list) const;  // a missing list is empty
  bool room_for_item(std::string_view list, const ItemStack& s) const;
  // Fills matching stacks first, then empty slots, split by the stack maximum; answers the
  // leftover.
  ItemStack add_item(std::string_view list, const ItemStack& s);
  bool contains_item(std::string_view list, const ItemStack& s, bool match_meta = false) const;
  // Removes up to s.count() items of that name; answers what was removed.
  ItemStack remove_item(std::string_view list, const ItemStack& s);

  bool operator==(const Inventory& o) const { return lists_ == o.lists_; }

 private:
  // Writable lists stay inside: every change passes a member that notes it.
  InventoryList* list_mut(std::string_view list);

  const Registry* reg_ = nullptr;
  std::vector<InventoryList> lists_;
  ChangeMark mark_;
};

}  // namespace engine
