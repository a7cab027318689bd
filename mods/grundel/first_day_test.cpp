// A player's first day, played through the client as a real player would: wood by hand,
// tools, stone and ore, the furnace, a book and a locked chest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/server/outbox.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/play_test_util.h"

namespace {

using grundel::test::node_slot;
using grundel::test::player_slot;

// Builds the supplies the story needs: a trunk of three nodes, three papyrus columns of three, and
// one node each of iron and coal. The amounts are used up exactly, so a recipe that takes or gives
// a different number breaks a later step.
class FirstDay : public ::testing::Test {
 protected:
  FirstDay() {
    play.join("alice");
    for (int y = 1; y <= 3; ++y) play.tw.set({1, y, 0}, "grundel:tree");
    for (int x = -1; x <= 1; ++x)
      for (int y = 1; y <= 3; ++y) play.tw.set({x, y, -1}, "grundel:papyrus");
    play.tw.set({2, 1, 1}, "grundel:stone_with_iron");
    play.tw.set({2, 1, -1}, "grundel:stone_with_coal");
  }

  engine::Client alice() { return play.client("alice"); }
  engine::Inventory& inv() { return play.inv("alice"); }
  // Returns the first matching slot, or -1 when there is none; to_grid and wield assert on that
  // before using it as an index.
  int slot_of(const std::string& name) {
    for (int i = 0; i < inv().get_size("main"); ++i)
      if (inv().get_stack("main", i).name() == name) return i;
    return -1;
  }
  int count_of(const std::string& name) {
    int n = 0;
    for (const engine::ItemStack& s : inv().get_list("main"))
      if (s.name() == name) n += s.count();
    return n;
  }
  int empty_slot() {
    for (int i = 0; i < inv().get_size("main"); ++i)
      if (inv().get_stack("main", i).empty()) return i;
    return -1;
  }
  // Cells run from 0 to 8, row by row in a 3 by 3 grid, so 4 is the centre and 1, 4, 7 the middle
  // column. The slot is looked up on each call because earlier moves may have emptied it. A failed
  // ASSERT leaves this helper, not the calling test.
  void to_grid(const std::string& name, int cell, int count = 1) {
    const int from = slot_of(name);
    ASSERT_GE(from, 0) << name;
    auto r = alice().move_item(player_slot("main", from), player_slot("craft", cell), count);
    ASSERT_TRUE(r) << name << ": " << r.message;
  }
  // Crafts `times` times and takes the result into the main list.
  void craft(int times = 1) {
    auto r = alice().craft(times);
    ASSERT_TRUE(r) << r.message;
    r = alice().move_item(player_slot("craftresult", 0), player_slot("main", empty_slot()));
    ASSERT_TRUE(r) << r.message;
    // An empty grid shows that the recipe used up what was laid out, so nothing is left to disturb
    // the next one.
    EXPECT_TRUE(inv().is_empty("craft"));
  }
  // Brings the item to slot 0 before selecting it, so the test can read the held stack there.
  void wield(const std::string& name) {
    const int i = slot_of(name);
    ASSERT_GE(i, 0) << name;
    if (i != 0) {
      ASSERT_TRUE(alice().move_item(player_slot("main", i), player_slot("main", 0)));
    }
    ASSERT_TRUE(alice().select_slot(0));
  }
  // An empty hotbar slot: the bare hand.
  void wield_hand() {
    for (int i = 0; i < 8; ++i)
      if (inv().get_stack("main", i).empty()) {
        ASSERT_TRUE(alice().select_slot(i));
        return;
      }
    FAIL() << "no free hand";
  }
  void dig(engine::Pos p) {
    auto r = alice().dig(p);
    ASSERT_TRUE(r) << engine::pos_to_string(p) << ": " << r.message;
  }

  grundel::test::Play play;
};

TEST_F(FirstDay, FromTreeToLockedChest) {
  // Wood by hand, then planks and sticks.
  ASSERT_TRUE(alice().select_slot(0));
  for (int y = 3; y >= 1; --y) dig({1, y, 0});
  EXPECT_EQ(count_of("grundel:tree"), 3);
  to_grid("grundel:tree", 4, 3);
  craft(3);
  // Three trunks give four planks each. The 12 are spent as 1 on sticks, 3 on the pickaxe and 8 on
  // the chest.
  EXPECT_EQ(count_of("grundel:wood"), 12);
  to_grid("grundel:wood", 0);
  craft();
  // Four sticks make the handles of exactly two pickaxes.
  EXPECT_EQ(count_of("grundel:stick"), 4);

  // A wooden pickaxe is not enough for iron; it mines stone and coal.
  for (int c : {0, 1, 2}) to_grid("grundel:wood", c);
  to_grid("grundel:stick", 4);
  to_grid("grundel:stick", 7);
  craft();
  wield("grundel:pick_wood");
  // The refused dig must leave the iron in place, since the stone pickaxe comes back for it.
  EXPECT_FALSE(alice().dig({2, 1, 1}));
  // Eleven floor nodes give the 3 cobble for a pickaxe and the 8 for a furnace. They leave out the
  // floor under the papyrus and the places where the furnace and chest will stand.
  const std::vector<engine::Pos> quarry{{-2, 0, -2}, {-2, 0, -1}, {-2, 0, 0}, {-2, 0, 1},
                                        {-2, 0, 2},  {2, 0, -2},  {2, 0, 2},  {0, 0, -2},
                                        {-1, 0, -2}, {1, 0, -2},  {-1, 0, 2}};
  for (engine::Pos p : quarry) dig(p);
  dig({2, 1, -1});
  EXPECT_EQ(count_of("grundel:cobble"), 11);
  EXPECT_EQ(count_of("grundel:coal_lump"), 1);

  // Stone pickaxe for the iron, and a furnace.
  for (int c : {0, 1, 2}) to_grid("grundel:cobble", c);
  to_grid("grundel:stick", 4);
  to_grid("grundel:stick", 7);
  craft();
  wield("grundel:pick_stone");
  dig({2, 1, 1});
  EXPECT_EQ(count_of("grundel:iron_lump"), 1);
  for (int c : {0, 1, 2, 3, 5, 6, 7, 8}) to_grid("grundel:cobble", c);
  craft();
  ASSERT_EQ(count_of("grundel:furnace"), 1);

  // Cook the iron.
  const engine::Pos furnace{1, 1, 1};
  wield("grundel:furnace");
  // The first position is the floor node being pointed at, the second the cell where the furnace
  // goes.
  ASSERT_TRUE(alice().place({1, 0, 1}, furnace));
  ASSERT_EQ(play.tw.name_at(furnace), "grundel:furnace");
  play.tw.step(1, 1.0);  // the furnace gets its lists
  ASSERT_TRUE(alice().move_item(player_slot("main", slot_of("grundel:iron_lump")),
                                node_slot(furnace, "src", 0)));
  ASSERT_TRUE(alice().move_item(player_slot("main", slot_of("grundel:coal_lump")),
                                node_slot(furnace, "fuel", 0)));
  play.tw.step(4, 1.0);  // take the coal, then three seconds of cooking
  EXPECT_EQ(play.tw.name_at(furnace), "grundel:furnace_active");
  ASSERT_TRUE(alice().move_item(node_slot(furnace, "dst", 0), player_slot("main", empty_slot())));
  EXPECT_EQ(count_of("grundel:steel_ingot"), 1);

  // Paper from papyrus (each column goes at once), a book, and something written in it.
  wield_hand();
  // Digging the lowest node of the three columns is enough to bring in nine papyrus.
  for (int x = -1; x <= 1; ++x) dig({x, 1, -1});
  EXPECT_EQ(count_of("grundel:papyrus"), 9);
  // Each pass turns three papyrus into one paper, so nine are gone after three passes.
  while (count_of("grundel:papyrus") > 0) {
    for (int c : {0, 1, 2}) to_grid("grundel:papyrus", c);
    craft();
  }
  EXPECT_EQ(count_of("grundel:paper"), 3);
  // craft put each paper into an empty slot of its own, so to_grid has to find a new slot for each
  // cell.
  for (int c : {1, 4, 7}) to_grid("grundel:paper", c);
  craft();
  wield("grundel:book");
  // The pointed thing is left empty: the book opens without a node being aimed at.
  ASSERT_TRUE(alice().use(engine::PointedThing{}));
  ASSERT_EQ(play.w().outbox().last_window("alice")->a, "grundel:book");
  ASSERT_TRUE(alice().submit_window(
      "grundel:book", {{"title", "Day one"}, {"text", "Made a furnace."}, {"save", "Save"}}));
  // Saving replaces the book in the hand, which wield had put in slot 0.
  ASSERT_EQ(inv().get_stack("main", 0).name(), "grundel:book_written");

  // The locked chest keeps it.
  for (int c : {0, 1, 2, 3, 5, 6, 7, 8}) to_grid("grundel:wood", c);
  to_grid("grundel:steel_ingot", 4);
  craft();
  const engine::Pos chest{-1, 1, 1};
  wield("grundel:chest_locked");
  ASSERT_TRUE(alice().place({-1, 0, 1}, chest));
  ASSERT_EQ(play.tw.name_at(chest), "grundel:chest_locked");
  ASSERT_TRUE(alice().move_item(player_slot("main", slot_of("grundel:book_written")),
                                node_slot(chest, "main", 0)));

  // Bob tries to open the chest, take from it and dig it. The chest's own inventory is read
  // afterwards, to show that the book really stayed there.
  play.join("bob", {0, 1, 1});
  engine::Client bob = play.client("bob");
  ASSERT_TRUE(bob.select_slot(0));
  bob.right_click_node(chest, chest + engine::Pos{0, 1, 0});
  EXPECT_EQ(play.w().outbox().last_window("bob"), nullptr);
  EXPECT_FALSE(bob.move_item(node_slot(chest, "main", 0), player_slot("main", 0)));
  EXPECT_FALSE(bob.dig(chest));
  EXPECT_EQ(play.node_inv(chest).get_stack("main", 0).name(), "grundel:book_written");

  // The same click from alice succeeds, so bob's refusal depended on who clicked and not on how.
  ASSERT_TRUE(alice().right_click_node(chest, chest + engine::Pos{0, 1, 0}));
  EXPECT_EQ(play.w().outbox().last_window("alice")->a, "grundel:chest_locked");
}

}  // namespace
