// What creative mode at load changes: the hand, placing and the drops of dug nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/settings.h"
#include "engine/server/inventory_actions.h"
#include "mods/mordak/test_util.h"

namespace {

using mordak::test::Kit;

void nodes(engine::Loader& l) {
  mordak::test::item(l, "kit:cobble", "Cobble");
  mordak::test::item(l, "kit:bit", "Bit");
  // A drop of nullopt leaves the node to drop itself, as kit:wood does below.
  auto node = [&](const std::string& name, std::optional<std::string> drop, engine::Groups g) {
    engine::NodeDef d;
    d.description = name;
    d.groups = std::move(g);
    d.drop.item = std::move(drop);
    l.register_node(name, std::move(d));
  };
  node("kit:stone", "kit:cobble", {{"cracky", 1}, {"level", 3}});
  // Drops three bits at once, to show that creative mode hands out one.
  node("kit:bits", "kit:bit 3", {{"crumbly", 3}});
  node("kit:wood", std::nullopt, {{"choppy", 2}});
}

struct Creative : Kit {
  // The flag goes to Kit because the mode has to be set before the packages load: load decides
  // then whether to register the creative hand, the placing rule and the drop rule.
  explicit Creative(bool creative = true) : Kit(nodes, creative) {
    tw.ensure_area({-4, -2, -4}, {4, 4, 4});
    join("sam", {0, 1, 0});
  }
  // Adds up all stacks of the item in "main", so it does not matter which slots they landed in.
  int count(const std::string& item) {
    int n = 0;
    for (const engine::ItemStack& s : inv("sam").get_list("main"))
      if (s.name() == item) n += s.count();
    return n;
  }
};

TEST(CreativeMode, HandDigsEverythingInHalfASecond) {
  Creative c;
  // The hand is the item registered under the empty name.
  const engine::ItemDef* hand = c.w().item_def("");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->range, 10);
  EXPECT_EQ(hand->wield_image, "wieldhand.png");
  const engine::ToolCapabilities& caps = *hand->tool_capabilities;
  EXPECT_EQ(caps.full_punch_interval, 0.5);
  EXPECT_EQ(caps.max_drop_level, 3);
  EXPECT_EQ(engine::group_of(caps.damage_groups, "fleshy"), 10);
  for (const char* g : {"crumbly", "cracky", "snappy", "choppy", "oddly_breakable_by_hand"}) {
    for (int rating = 1; rating <= 3; ++rating) {
      // Level 3 is the highest the hand is registered for, so each group is tried at its limit
      // with all three ratings.
      const engine::DigParams dp = engine::dig_params({{g, rating}, {"level", 3}}, caps);
      EXPECT_TRUE(dp.diggable) << g << rating;
      EXPECT_EQ(dp.time, 0.5) << g << rating;
      EXPECT_EQ(dp.wear, 0) << g << rating;
    }
  }
}

TEST(CreativeMode, DropsOnlyWhatThePlayerLacks) {
  Creative c;
  c.tw.set({1, 1, 1}, "kit:stone");
  ASSERT_TRUE(c.client("sam").dig({1, 1, 1}).ok);
  EXPECT_EQ(c.count("kit:cobble"), 1);
  c.tw.set({1, 1, 1}, "kit:stone");
  ASSERT_TRUE(c.client("sam").dig({1, 1, 1}).ok);
  // The second dig finds the cobble from the first one in "main" and adds none, so the count stays
  // at 1 and does not reach 2.
  EXPECT_EQ(c.count("kit:cobble"), 1);  // held already
  c.tw.set({1, 1, -1}, "kit:bits");
  ASSERT_TRUE(c.client("sam").dig({1, 1, -1}).ok);
  EXPECT_EQ(c.count("kit:bit"), 1);  // several of one: one
  c.tw.set({-1, 1, 1}, "kit:wood");
  ASSERT_TRUE(c.client("sam").dig({-1, 1, 1}).ok);
  EXPECT_EQ(c.count("kit:wood"), 1);  // the node itself
  // No player: nothing given.
  c.tw.set({-1, 1, -1}, "kit:stone");
  // Dug without a digger, so the drop rule returns before it looks for an inventory.
  EXPECT_TRUE(c.w().dig_node({-1, 1, -1}));
  EXPECT_EQ(c.count("kit:cobble"), 1);
}

TEST(CreativeMode, FullMainGetsNothing) {
  Creative c;
  // With a bit in each slot there is no room for a cobble. The drop handler is called directly, so
  // no node has to be dug.
  engine::Inventory& inv = c.inv("sam");
  for (int i = 0; i < inv.get_size("main"); ++i)
    inv.set_stack("main", i, engine::ItemStack("kit:bit", 1));
  c.w().handle_node_drops({1, 1, 1}, {engine::ItemStack("kit:cobble", 1)}, c.w().player("sam"));
  EXPECT_EQ(c.count("kit:cobble"), 0);
  // One bit per slot, as before: the refused drop has pushed nothing out.
  EXPECT_EQ(c.count("kit:bit"), inv.get_size("main"));
}

TEST(CreativeMode, PlacingKeepsTheItemEvenWhenTheSettingGoesOff) {
  Creative c;
  c.tw.fill({-4, 0, -4}, {4, 0, 4}, "kit:wood");
  c.inv("sam").set_stack("main", 0, engine::ItemStack("kit:stone", 2));
  ASSERT_TRUE(c.client("sam").place({1, 0, 1}, {1, 1, 1}).ok);
  EXPECT_EQ(c.tw.name_at({1, 1, 1}), "kit:stone");
  EXPECT_EQ(c.inv("sam").get_stack("main", 0).count(), 2);
  // The placing rule was registered at load and does not read the setting again, so the stack
  // still holds 2 after another placement.
  c.w().settings().set_bool("creative_mode", false);
  ASSERT_TRUE(c.client("sam").place({2, 0, 1}, {2, 1, 1}).ok);
  EXPECT_EQ(c.inv("sam").get_stack("main", 0).count(), 2);
}

TEST(CreativeMode, OffAtLoadChangesNothing) {
  Creative c(false);
  const engine::ItemDef* hand = c.w().item_def("");
  // A missing hand, a hand without capabilities or one with another drop level will do; only the
  // creative hand, with its level of 3, must not be there.
  EXPECT_TRUE(!hand || !hand->tool_capabilities || hand->tool_capabilities->max_drop_level != 3);
  c.tw.fill({-4, 0, -4}, {4, 0, 4}, "kit:wood");
  c.inv("sam").set_stack("main", 0, engine::ItemStack("kit:stone", 2));
  ASSERT_TRUE(c.client("sam").place({1, 0, 1}, {1, 1, 1}).ok);
  // No placing rule was registered, so one of the two stones is used up.
  EXPECT_EQ(c.inv("sam").get_stack("main", 0).count(), 1);
}

}  // namespace
