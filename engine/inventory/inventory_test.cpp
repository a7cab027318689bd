/*
 * Checks how an inventory splits, merges, finds and removes items, and what it does with missing
 * lists and bad indices. Every test starts with a fresh registry of two items and a "main" list of
 * four empty slots. Most of them fill the list, make one call and compare the slots with what is
 * expected, often as item strings because these show count and wear in short form.
 */
#include "engine/inventory/inventory.h"

#include <gtest/gtest.h>

#include "engine/content/registry.h"

namespace engine {
namespace {

class InventoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemDef brick;
    brick.type = ItemType::craft;
    brick.stack_max = 10;
    reg.register_item("pkg:brick", brick);
    // No stack_max is set here, yet the cases below expect one pick per slot: that limit has to
    // come from the item being a tool.
    ItemDef pick;
    pick.type = ItemType::tool;
    reg.register_item("pkg:pick", pick);
    inv.set_size("main", 4);
  }
  // Declared before inv, so it is destroyed after it; inv holds a pointer to it.
  Registry reg;
  Inventory inv{&reg};
};

std::vector<std::string> strings(const std::vector<ItemStack>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(s.to_string());
  return out;
}

// Slots and items are written as item strings, with "" for an empty slot or no leftover. `before`
// needs four entries to describe the whole list.
struct AddCase {
  const char* what;
  std::vector<std::string> before;
  std::string add;
  std::vector<std::string> after;
  std::string leftover;
};

TEST_F(InventoryTest, AddItem) {
  const std::vector<AddCase> cases = {
      {"into an empty list, split by the maximum",
       {"", "", "", ""},
       "pkg:brick 25",
       {"pkg:brick 10", "pkg:brick 10", "pkg:brick 5", ""},
       ""},
      {"matching stacks are filled before empty slots",
       {"", "pkg:brick 8", "", "pkg:brick 9"},
       "pkg:brick 4",
       {"pkg:brick", "pkg:brick 10", "", "pkg:brick 10"},
       ""},
      {"leftover when full",
       {"pkg:brick 10", "pkg:brick 9", "pkg:stone", "pkg:stone"},
       "pkg:brick 5",
       {"pkg:brick 10", "pkg:brick 10", "pkg:stone", "pkg:stone"},
       "pkg:brick 4"},
      {"tools take one slot each",
       {"", "", "pkg:stone", ""},
       "pkg:pick 3",
       {"pkg:pick", "pkg:pick", "pkg:stone", "pkg:pick"},
       ""},
      {"unknown items stack to 99",
       {"pkg:what 98", "", "", ""},
       "pkg:what 3",
       {"pkg:what 99", "pkg:what 2", "", ""},
       ""},
      {"worn and fresh do not merge",
       {"pkg:brick 1 7", "", "", ""},
       "pkg:brick 2",
       {"pkg:brick 1 7", "pkg:brick 2", "", ""},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ItemStack> before;
    for (const auto& s : c.before) before.push_back(ItemStack::parse(s));
    // Overwrites all four slots, so no case sees what the one before it left.
    inv.set_list("main", before);
    const ItemStack add = ItemStack::parse(c.add);
    // The answer must agree with add_item further down: there is room exactly when nothing is left
    // over. It is asked first, while the list still holds `before`.
    EXPECT_EQ(inv.room_for_item("main", add), c.leftover.empty());
    EXPECT_EQ(inv.get_list("main"), before) << "room_for_item changes nothing";
    EXPECT_EQ(inv.add_item("main", add).to_string(), c.leftover);
    EXPECT_EQ(strings(inv.get_list("main")), c.after);
  }
}

TEST_F(InventoryTest, MissingListRefusesEverything) {
  EXPECT_EQ(inv.add_item("nope", ItemStack("pkg:brick", 2)), ItemStack("pkg:brick", 2));
  EXPECT_FALSE(inv.set_stack("nope", 0, ItemStack("pkg:brick")));
  // The list has slots 0 to 3, so 4 is the first index past the end.
  EXPECT_FALSE(inv.set_stack("main", 4, ItemStack("pkg:brick")));
  EXPECT_FALSE(inv.set_stack("main", -1, ItemStack("pkg:brick")));
  EXPECT_TRUE(inv.get_stack("main", 99).empty());
  EXPECT_TRUE(inv.is_empty("nope"));
  EXPECT_EQ(inv.get_size("nope"), 0);
}

TEST_F(InventoryTest, ResizeKeepsWhatFits) {
  inv.set_stack("main", 0, ItemStack("pkg:brick", 1));
  inv.set_stack("main", 3, ItemStack("pkg:brick", 2));
  inv.set_size("main", 2);
  EXPECT_EQ(inv.get_size("main"), 2);
  EXPECT_EQ(inv.get_stack("main", 0), ItemStack("pkg:brick", 1));
  // Growing again must not bring back the stack that shrinking to 2 dropped from slot 3.
  inv.set_size("main", 6);
  EXPECT_TRUE(inv.get_stack("main", 3).empty());
  inv.set_size("main", 0);
  EXPECT_FALSE(inv.has_list("main"));
}

TEST_F(InventoryTest, ContainsAndRemove) {
  inv.set_list("main", {ItemStack("pkg:brick", 3), ItemStack(), ItemStack("pkg:brick", 4),
                        ItemStack("pkg:pick")});
  // 3 + 4 = 7 bricks lie in two slots, so 7 are found and 8 are not.
  EXPECT_TRUE(inv.contains_item("main", ItemStack("pkg:brick", 7)));
  EXPECT_FALSE(inv.contains_item("main", ItemStack("pkg:brick", 8)));
  // The bricks in the list have no metadata, so this one matches by name alone and fails once
  // metadata counts.
  ItemStack named("pkg:brick", 1);
  named.meta().set_string("k", "v");
  EXPECT_TRUE(inv.contains_item("main", named));
  EXPECT_FALSE(inv.contains_item("main", named, true));

  EXPECT_EQ(inv.remove_item("main", ItemStack("pkg:brick", 5)), ItemStack("pkg:brick", 5));
  EXPECT_EQ(strings(inv.get_list("main")),
            (std::vector<std::string>{"pkg:brick 2", "", "", "pkg:pick"}))
      << "later slots are emptied first";
  // Only 2 bricks are left, so asking for 9 answers 2 and the next call gets the empty stack.
  EXPECT_EQ(inv.remove_item("main", ItemStack("pkg:brick", 9)), ItemStack("pkg:brick", 2));
  EXPECT_TRUE(inv.remove_item("main", ItemStack("pkg:brick", 1)).empty());
}

TEST_F(InventoryTest, SetListKeepsExistingSize) {
  // One stack for a list of four slots: the other three become empty and the size stays.
  inv.set_list("main", {ItemStack("pkg:brick")});
  EXPECT_EQ(inv.get_size("main"), 4);
  EXPECT_EQ(inv.get_stack("main", 0), ItemStack("pkg:brick"));
  // This list does not exist yet, so it takes its size from the vector, empty first slot included.
  inv.set_list("craft", {ItemStack(), ItemStack("pkg:brick")});
  EXPECT_EQ(inv.get_size("craft"), 2);
  // Width is stored apart from the size, so 3 is fine for a list of two slots.
  inv.set_width("craft", 3);
  EXPECT_EQ(inv.get_width("craft"), 3);
}

}  // namespace
}  // namespace engine
