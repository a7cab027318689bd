/*
 * Digs through a client in a small stone-floored world and checks both sides of the outcome: the
 * node left at the target and the items that reach the player's main list. One test walks a table
 * of tools and nodes, refusals included; the other uses a single pickaxe until it breaks. Both
 * share the fixture's world, client and target cell, so the node has to be put back before each
 * dig.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/server/client.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

// A player standing on a stone floor digs the node beside its feet.
class GrundelPlayerDigs : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{grundel::test::world_options()};
  engine::Client alice{tw.w(), "alice"};
  const engine::Pos target{1, 1, 0};

  void SetUp() override {
    tw.fill({-3, 0, -3}, {3, 0, 3}, "grundel:stone");
    tw.ensure_area({-3, 1, -3}, {3, 4, 3});
    ASSERT_TRUE(alice.join().ok);
    alice.move_to({0, 1, 0});
  }
  engine::Inventory& inv() { return *alice.object().get_inventory(); }
  void wield(const std::string& item) {
    // An empty name clears slot 0, so selecting it leaves the player with nothing in hand.
    inv().set_stack("main", 0, item.empty() ? engine::ItemStack() : engine::ItemStack(item));
    alice.select_slot(0);
  }
  int count_in_main(const std::string& item) {
    int n = 0;
    for (int i = 0; i < inv().get_size("main"); ++i) {
      const engine::ItemStack& s = inv().get_stack("main", i);
      if (s.name() == item) n += s.count();
    }
    return n;
  }
};

TEST_F(GrundelPlayerDigs, WithHandAndToolsIntoMain) {
  struct Case {
    const char* tool;  // "" : the bare hand
    const char* node;
    const char* drop;  // nullptr: the dig is refused and the node stays
    int count;
  };
  const std::vector<Case> cases{
      {"", "grundel:dirt", "grundel:dirt", 1},
      {"", "grundel:dirt_with_grass", "grundel:dirt", 1},
      {"", "grundel:sand", "grundel:sand", 1},
      {"", "grundel:wood", "grundel:wood", 1},
      {"", "grundel:glass", "grundel:glass", 1},
      {"", "grundel:stone", nullptr, 0},
      {"", "grundel:cloud", nullptr, 0},
      {"grundel:pick_wood", "grundel:stone", "grundel:cobble", 1},
      {"grundel:pick_wood", "grundel:stone_with_coal", "grundel:coal_lump", 1},
      {"grundel:pick_wood", "grundel:stone_with_iron", nullptr, 0},
      {"grundel:pick_stone", "grundel:stone_with_iron", "grundel:iron_lump", 1},
      {"grundel:pick_steel", "grundel:stone_with_diamond", "grundel:diamond", 1},
      {"grundel:pick_steel", "grundel:diamondblock", nullptr, 0},
      {"grundel:pick_diamond", "grundel:diamondblock", "grundel:diamondblock", 1},
      {"grundel:shovel_wood", "grundel:clay", "grundel:clay_lump", 4},
      {"grundel:axe_stone", "grundel:junglewood", "grundel:junglewood", 1},
      {"grundel:pick_mese", "grundel:cloud", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " on " + c.node);
    // Drops from earlier cases would otherwise stay in the list and could add to a later count.
    // This has to come before wield, which fills slot 0 of the same list.
    inv().set_list("main", std::vector<engine::ItemStack>(32));
    wield(c.tool);
    tw.set(target, c.node);
    auto r = alice.dig(target);
    if (c.drop) {
      EXPECT_TRUE(r.ok) << r.message;
      EXPECT_EQ(tw.name_at(target), "air");
      EXPECT_EQ(count_in_main(c.drop), c.count);
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(tw.name_at(target), c.node);
    }
  }
}

TEST_F(GrundelPlayerDigs, ToolsWearAndBreak) {
  // A wooden pickaxe lasts 30 stone digs and breaks on the 31st.
  wield("grundel:pick_wood");
  for (int i = 1; i <= 31; ++i) {
    tw.set(target, "grundel:stone");
    ASSERT_TRUE(alice.dig(target).ok) << i;
    const engine::ItemStack held = inv().get_stack("main", 0);
    if (i <= 30) {
      ASSERT_EQ(held.name(), "grundel:pick_wood") << i;
      // Integer division gives 2184 wear per dig. Thirty digs reach 65520, still under 65536, and
      // one more passes it.
      EXPECT_EQ(held.wear(), i * (65536 / 30)) << i;
    } else {
      EXPECT_TRUE(held.empty());
    }
  }
  // The dig that breaks the pickaxe still yields its cobble, hence 31 and not 30.
  EXPECT_EQ(count_in_main("grundel:cobble"), 31);
}

}  // namespace
