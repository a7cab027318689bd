/*
 * Plays the chests through simulated clients and checks what the world, the log and the outbox
 * hold afterwards. Each test gets a fresh world with two players, "owner" and "other", and puts
 * its chest at one fixed position. Setting a chest directly runs only its construction, while
 * placing it by hand also records an owner, and several tests rest on that difference.
 * Permissions, logging, windows, spilling and explosions are covered for both kinds of chest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/server/outbox.h"
#include "engine/testing/form.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/play_test_util.h"

namespace {

using grundel::test::node_slot;
using grundel::test::player_slot;

// Loads the package whose ItemEntity represents dropped items; dropped_items looks for that type.
engine::PackageInfo carrowby_package() {
  return {"carrowby", carrowby::load, {}, {}, "mods/carrowby"};
}

// The expected log lines and the "nodemeta:1,1,1" location spell out this position, so they must
// change with it.
const engine::Pos chest_pos{1, 1, 1};

class Chests : public ::testing::Test {
 protected:
  Chests() : play(grundel::test::play_options({carrowby_package()})) {
    play.join("owner");
    play.join("other", {0, 1, 1});
    // Capture starts after both players have joined, so it holds only what the test itself causes.
    play.w().log().start_capture();
  }
  // The owner places a locked chest by hand at chest_pos.
  void place_locked_chest() {
    // Clears the spot first, since a test may call this with a chest already standing there.
    play.tw.set(chest_pos, "air");
    play.give("owner", 0, "grundel:chest_locked");
    // The client points at the node below, (1,0,1), and the chest goes into the space above it,
    // (1,1,1).
    auto r = play.client("owner").place(chest_pos - engine::Pos{0, 1, 0}, chest_pos);
    ASSERT_TRUE(r) << r.message;
    ASSERT_EQ(play.tw.name_at(chest_pos), "grundel:chest_locked");
  }
  bool logged(const std::string& line) {
    return play.w().log().captured_contains(engine::LogLevel::action, line);
  }
  std::vector<carrowby::ItemEntity*> dropped_items() {
    std::vector<carrowby::ItemEntity*> out;
    // The search reaches 2 around the chest, wide enough for throws that start up to half a node
    // off in x and z. Players can be in range too; the cast leaves them out.
    for (engine::ObjectHandle h : play.w().objects_within(engine::Vec3(chest_pos), 2))
      if (auto* e = h.entity_as<carrowby::ItemEntity>()) out.push_back(e);
    return out;
  }

  grundel::test::Play play;
};

TEST_F(Chests, BuiltChestsCarryTheirWindowsAndLists) {
  play.tw.set(chest_pos, "grundel:chest");
  EXPECT_EQ(play.meta(chest_pos).get_string("formspec"), grundel::chest_window());
  EXPECT_EQ(play.meta(chest_pos).get_string("infotext"), "Chest");
  EXPECT_EQ(play.node_inv(chest_pos).get_size("main"), 32);
  const auto lists = engine::test::form_elements(grundel::chest_window(), "list");
  // The chest's own list comes first; the other two belong to the player's part of the window.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].text(1), "main");
  EXPECT_EQ(lists[0].numbers(3), (std::vector<double>{8, 4}));

  play.tw.set(chest_pos, "grundel:chest_locked");
  // The locked chest replaces the plain one at the same position, so this also shows that the
  // earlier window text is gone.
  EXPECT_EQ(play.meta(chest_pos).get_string("formspec"), "");
  EXPECT_EQ(play.meta(chest_pos).get_string("infotext"), "Locked Chest");
  EXPECT_EQ(play.meta(chest_pos).get_string("owner"), "");
  EXPECT_EQ(play.node_inv(chest_pos).get_size("main"), 32);
}

TEST_F(Chests, PlacingALockedChestMakesThePlacerItsOwner) {
  place_locked_chest();
  EXPECT_EQ(play.meta(chest_pos).get_string("owner"), "owner");
  EXPECT_EQ(play.meta(chest_pos).get_string("infotext"), "Locked Chest (owned by owner)");
}

// Each case tries one put, one take and one move within the chest, and expects all three to be
// allowed or all refused.
TEST_F(Chests, PermissionsByNodePlayerAndProtection) {
  struct Case {
    const char* node;
    const char* actor;
    bool protect;  // the position is protected against the actor
    bool put, take, move;
  };
  const std::vector<Case> cases{
      {"grundel:chest", "owner", false, true, true, true},
      {"grundel:chest", "other", false, true, true, true},
      {"grundel:chest", "other", true, false, false, false},
      {"grundel:chest_locked", "owner", false, true, true, true},
      {"grundel:chest_locked", "other", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " by " + c.actor + (c.protect ? ", protected" : ""));
    // Protection from an earlier case would otherwise carry over to the following ones, as every
    // case uses the same position.
    play.protected_cells.clear();
    // The locked chest has to be placed by hand to get "owner" as its owner; setting it directly
    // would make every case fail.
    if (c.node == std::string("grundel:chest_locked"))
      place_locked_chest();
    else
      play.tw.set(chest_pos, c.node);
    // The area is protected in the name of "nobody", who is neither player, so the actor is shut
    // out.
    if (c.protect) play.protect(chest_pos, "nobody");
    engine::Inventory& chest = play.node_inv(chest_pos);
    // Slots 5 and 6 hold the stacks to take and to move, and slot 0 stays free for the put, so the
    // three attempts don't disturb each other.
    chest.set_stack("main", 5, engine::ItemStack("grundel:dirt", 7));
    chest.set_stack("main", 6, engine::ItemStack("grundel:gravel", 2));
    play.give(c.actor, 0, "grundel:cobble 3");
    // Empties the slot that the take is aimed at.
    play.give(c.actor, 1, "");
    engine::Client cl = play.client(c.actor);
    EXPECT_EQ(bool(cl.move_item(player_slot("main", 0), node_slot(chest_pos, "main", 0))), c.put);
    EXPECT_EQ(bool(cl.move_item(node_slot(chest_pos, "main", 5), player_slot("main", 1))), c.take);
    EXPECT_EQ(bool(cl.move_item(node_slot(chest_pos, "main", 6), node_slot(chest_pos, "main", 9))),
              c.move);
    // A refusal changes nothing.
    if (!c.put) {
      EXPECT_EQ(play.inv(c.actor).get_stack("main", 0).to_string(), "grundel:cobble 3");
      EXPECT_TRUE(chest.get_stack("main", 0).empty());
    }
    if (!c.take) {
      EXPECT_EQ(chest.get_stack("main", 5).to_string(), "grundel:dirt 7");
    }
    if (!c.move) {
      EXPECT_EQ(chest.get_stack("main", 6).to_string(), "grundel:gravel 2");
    }
  }
}

// One cobble goes into slot 0, across to slot 1 and back to the player. Each step needs the one
// before it, hence the ASSERTs.
TEST_F(Chests, PlayersActionsAreLogged) {
  play.tw.set(chest_pos, "grundel:chest");
  play.give("other", 0, "grundel:cobble");
  engine::Client cl = play.client("other");
  ASSERT_TRUE(cl.move_item(player_slot("main", 0), node_slot(chest_pos, "main", 0)));
  ASSERT_TRUE(cl.move_item(node_slot(chest_pos, "main", 0), node_slot(chest_pos, "main", 1)));
  ASSERT_TRUE(cl.move_item(node_slot(chest_pos, "main", 1), player_slot("main", 0)));
  EXPECT_TRUE(logged("other moves stuff to chest at (1,1,1)"));
  EXPECT_TRUE(logged("other moves stuff in chest at (1,1,1)"));
  EXPECT_TRUE(logged("other takes stuff from chest at (1,1,1)"));

  play.w().log().clear_capture();
  place_locked_chest();
  // Slot 1 is used because place_locked_chest hands out the chest in slot 0.
  play.give("owner", 1, "grundel:cobble");
  engine::Client own = play.client("owner");
  ASSERT_TRUE(own.move_item(player_slot("main", 1), node_slot(chest_pos, "main", 0)));
  ASSERT_TRUE(own.move_item(node_slot(chest_pos, "main", 0), node_slot(chest_pos, "main", 1)));
  ASSERT_TRUE(own.move_item(node_slot(chest_pos, "main", 1), player_slot("main", 1)));
  EXPECT_TRUE(logged("owner moves stuff to locked chest at (1,1,1)"));
  EXPECT_TRUE(logged("owner takes stuff from locked chest at (1,1,1)"));
  // The locked chest sets no on_inventory_move callback, so moving items within it succeeds
  // without a log line.
  EXPECT_FALSE(logged("moves stuff in locked chest"));
}

TEST_F(Chests, OnlyTheOwnerIsShownTheLockedChestWindow) {
  place_locked_chest();
  play.give("other", 0, "");
  // The mark separates what the click sends from the messages already in the outbox.
  uint64_t mark = play.w().outbox().mark();
  // A stranger's click still succeeds as a click; the handler merely sends no window.
  ASSERT_TRUE(play.client("other").right_click_node(chest_pos, chest_pos + engine::Pos{0, 1, 0}));
  EXPECT_TRUE(play.w().outbox().entries_since(mark).empty());
  EXPECT_EQ(play.w().outbox().last_window("other"), nullptr);

  play.give("owner", 0, "");
  ASSERT_TRUE(play.client("owner").right_click_node(chest_pos, chest_pos + engine::Pos{0, 1, 0}));
  const engine::OutboxEntry* shown = play.w().outbox().last_window("owner");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->a, "grundel:chest_locked");
  EXPECT_EQ(shown->b, grundel::locked_chest_window(chest_pos));
  const auto lists = engine::test::form_elements(shown->b, "list");
  ASSERT_FALSE(lists.empty());
  // The first field of a list is its location, here the chest's own position, so the window
  // reaches the right node from wherever it is shown.
  EXPECT_EQ(lists[0].text(0), "nodemeta:1,1,1");
}

TEST_F(Chests, ALockedChestWithoutOwnerAdmitsNobody) {
  // Set directly, the chest is constructed but never placed, so its owner stays empty. Even the
  // player called "owner" is then refused digging, taking and the window.
  play.tw.set(chest_pos, "grundel:chest_locked");
  play.node_inv(chest_pos).set_stack("main", 0, engine::ItemStack("grundel:dirt"));
  play.give("owner", 0, "grundel:axe_wood");
  EXPECT_FALSE(play.client("owner").dig(chest_pos));
  EXPECT_FALSE(
      play.client("owner").move_item(node_slot(chest_pos, "main", 0), player_slot("main", 1)));
  uint64_t mark = play.w().outbox().mark();
  play.client("owner").right_click_node(chest_pos, chest_pos + engine::Pos{0, 1, 0});
  EXPECT_TRUE(play.w().outbox().entries_since(mark).empty());
}

TEST_F(Chests, DiggingAChestSpillsEveryStackAroundIt) {
  play.tw.set(chest_pos, "grundel:chest");
  // The stacks hold 1 to 20 dirt, 210 in all, and leave 12 of the 32 slots empty. Finding 20 items
  // shows that empty slots throw nothing and that stacks are neither split nor merged.
  for (int i = 0; i < 20; ++i)
    play.node_inv(chest_pos).set_stack("main", i, engine::ItemStack("grundel:dirt", i + 1));
  play.give("other", 0, "grundel:axe_wood");
  ASSERT_TRUE(play.client("other").dig(chest_pos));
  auto items = dropped_items();
  ASSERT_EQ(items.size(), 20u);
  int total = 0;
  for (carrowby::ItemEntity* e : items) {
    engine::ItemStack s = engine::ItemStack::parse(e->itemstring);
    EXPECT_EQ(s.name(), "grundel:dirt");
    total += s.count();
  }
  EXPECT_EQ(total, 20 * 21 / 2);  // every stack thrown whole
}

TEST_F(Chests, SpillPositionsAreOnTheGridOfFifths) {
  play.tw.set(chest_pos, "grundel:chest");
  for (int i = 0; i < 32; ++i)
    play.node_inv(chest_pos).set_stack("main", i, engine::ItemStack("grundel:cobble"));
  // Catch every throw where it starts.
  std::vector<engine::Vec3> thrown;
  // The previous service is kept so that the wrapper can still throw the item and the end of the
  // test can put it back.
  auto prev = play.w().services().throw_item;
  play.w().services().throw_item = [&thrown, prev](engine::World& w, engine::Vec3 p,
                                                   const engine::ItemStack& s) {
    // Records the starting point before handing on, so later movement of the item cannot blur it.
    thrown.push_back(p);
    return prev(w, p, s);
  };
  play.give("other", 0, "grundel:axe_wood");
  ASSERT_TRUE(play.client("other").dig(chest_pos));
  ASSERT_EQ(thrown.size(), 32u);
  for (engine::Vec3 p : thrown) {
    EXPECT_EQ(p.y, chest_pos.y);
    for (double off : {p.x - chest_pos.x, p.z - chest_pos.z}) {
      EXPECT_LE(std::abs(off), 0.5 + 1e-9);
      // Undoes the scaling in spill: an offset of 0.1 becomes 0.6 * 5 = 3. A whole number, within
      // rounding error, means the offset lies on the grid.
      const double fifths = (off + 0.5) * 5;
      EXPECT_NEAR(fifths, std::round(fifths), 1e-9) << off;
    }
  }
  // The wrapper refers to the local vector thrown, so it must not stay installed once the test
  // returns.
  play.w().services().throw_item = prev;
}

TEST_F(Chests, TheOwnerDigsALockedChestAndItSpillsAStrangerCannot) {
  place_locked_chest();
  play.node_inv(chest_pos).set_stack("main", 3, engine::ItemStack("grundel:cobble", 5));
  play.give("other", 0, "grundel:axe_wood");
  // The stranger goes first, while the chest still stands; the owner's dig then removes it.
  EXPECT_FALSE(play.client("other").dig(chest_pos));
  EXPECT_EQ(play.tw.name_at(chest_pos), "grundel:chest_locked");
  play.give("owner", 0, "grundel:axe_wood");
  ASSERT_TRUE(play.client("owner").dig(chest_pos));
  auto items = dropped_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->itemstring, "grundel:cobble 5");
}

TEST_F(Chests, ExplosionsLeaveOnlyTheLockedChest) {
  struct Case {
    const char* node;
    bool handler;
  };
  for (const Case& c : {Case{"grundel:chest", false}, Case{"grundel:chest_locked", true},
                        Case{"grundel:bookshelf", false}}) {
    const engine::NodeDef* d = play.w().node_def(c.node);
    ASSERT_NE(d, nullptr);
    // A definition without a handler holds an empty function, which converts to false. The
    // bookshelf is a second node without one, for comparison.
    EXPECT_EQ(bool(d->blast_handler), c.handler) << c.node;
  }
  play.tw.set(chest_pos, "grundel:chest_locked");
  play.node_inv(chest_pos).set_stack("main", 0, engine::ItemStack("grundel:dirt", 4));
  // Calls the handler directly rather than setting off an explosion, then checks that node and
  // contents are as before.
  play.w().node_def("grundel:chest_locked")->blast_handler(play.w(), chest_pos, 1);
  EXPECT_EQ(play.tw.name_at(chest_pos), "grundel:chest_locked");
  EXPECT_EQ(play.node_inv(chest_pos).get_stack("main", 0).to_string(), "grundel:dirt 4");
}

}  // namespace
