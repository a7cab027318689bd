/*
 * Plays with a bookshelf through the clients of two players, so that the node's permission and
 * logging callbacks run as they do in a game. Starting states are written straight into the
 * inventory, which lets a test fill a slot without asking those callbacks. Each test gets a new
 * fixture and with it a new world, shelf and log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/testing/form.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/play_test_util.h"

namespace {

using grundel::test::node_slot;
using grundel::test::player_slot;

// The log messages expected below contain this position as "(1,1,1)".
const engine::Pos shelf{1, 1, 1};

// Two players are needed to tell the one who filled or protected the shelf from somebody else. Log
// capture starts last, so joining and building are not in it.
class Bookshelf : public ::testing::Test {
 protected:
  Bookshelf() {
    play.join("sam");
    play.join("kim", {0, 1, 1});
    play.tw.set(shelf, "grundel:bookshelf");
    play.w().log().start_capture();
  }
  engine::Inventory& books() { return play.node_inv(shelf); }
  // The text form of a slot; an empty slot gives an empty string.
  std::string slot(int i) { return books().get_stack("books", i).to_string(); }

  grundel::test::Play play;
};

TEST_F(Bookshelf, BuiltWithItsWindowAndSixteenSlots) {
  EXPECT_EQ(books().get_size("books"), 16);
  const std::string form = play.meta(shelf).get_string("formspec");
  const auto lists = engine::test::form_elements(form, "list");
  // One list is the shelf's own, expected first; the other two come from the shared window
  // helpers.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].text(1), "books");
  EXPECT_EQ(lists[0].numbers(3), (std::vector<double>{8, 2}));
  EXPECT_EQ(engine::test::form_elements(form, "size")[0].numbers(0), (std::vector<double>{8, 7}));
}

// All rows use shelf slot 4 and hand slot 0. Both are overwritten at the start of a row, so
// nothing carries over from the one before.
TEST_F(Bookshelf, TakesOneBookIntoAnEmptySlotOnly) {
  struct Case {
    const char* what;
    const char* hand;
    const char* target;  // the shelf slot before
    int moved;
  };
  const std::vector<Case> cases{
      {"three blank books", "grundel:book 3", "", 1},
      {"a written book", "grundel:book_written", "", 1},
      {"a book into an occupied slot", "grundel:book 2", "grundel:book", 0},
      {"no book", "grundel:wood 5", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    books().set_stack("books", 4, engine::ItemStack::parse(c.target));
    play.give("sam", 0, c.hand);
    const engine::ItemStack hand = engine::ItemStack::parse(c.hand);
    auto r = play.client("sam").move_item(player_slot("main", 0), node_slot(shelf, "books", 4));
    EXPECT_EQ(r.count, c.moved) << r.message;
    // The hand must lose exactly what was moved: of three blank books one goes and two stay. With
    // 0 moved the stack has to be unchanged.
    engine::ItemStack left = hand;
    left.take(c.moved);
    EXPECT_EQ(play.inv("sam").get_stack("main", 0), left);
    if (c.moved) {
      // One item of the hand's kind, so a written book must arrive as a written book.
      EXPECT_EQ(slot(4), hand.peek(1).to_string());
    } else {
      EXPECT_EQ(slot(4), c.target);
    }
  }
}

TEST_F(Bookshelf, MovesInsideFollowTheSameRule) {
  books().set_stack("books", 0, engine::ItemStack("grundel:book"));
  books().set_stack("books", 1, engine::ItemStack("grundel:book"));
  engine::Client cl = play.client("sam");
  // Two equal books might otherwise stack, but an occupied slot refuses the move. The second move
  // takes the same book to a free slot, which shows that the target was the reason.
  EXPECT_FALSE(cl.move_item(node_slot(shelf, "books", 0), node_slot(shelf, "books", 1)));
  EXPECT_TRUE(cl.move_item(node_slot(shelf, "books", 0), node_slot(shelf, "books", 7)));
  EXPECT_EQ(slot(0), "");
  EXPECT_EQ(slot(7), "grundel:book");
  EXPECT_TRUE(play.w().log().captured_contains(engine::LogLevel::action,
                                               "sam moves stuff in bookshelf at (1,1,1)"));
}

TEST_F(Bookshelf, AnyoneTakesAndEveryActionIsLogged) {
  play.give("sam", 0, "grundel:book");
  // Fatal, because kim's move needs the book that sam puts in here.
  ASSERT_TRUE(play.client("sam").move_item(player_slot("main", 0), node_slot(shelf, "books", 2)));
  ASSERT_TRUE(play.client("kim").move_item(node_slot(shelf, "books", 2), player_slot("main", 0)));
  EXPECT_EQ(play.inv("kim").get_stack("main", 0).to_string(), "grundel:book");
  auto& log = play.w().log();
  EXPECT_TRUE(
      log.captured_contains(engine::LogLevel::action, "sam moves stuff to bookshelf at (1,1,1)"));
  EXPECT_TRUE(
      log.captured_contains(engine::LogLevel::action, "kim takes stuff from bookshelf at (1,1,1)"));
}

TEST_F(Bookshelf, AProtectedShelfRefusesPutsAndTakes) {
  books().set_stack("books", 0, engine::ItemStack("grundel:book"));
  play.protect(shelf, "sam");
  play.give("kim", 0, "grundel:book");
  EXPECT_FALSE(play.client("kim").move_item(player_slot("main", 0), node_slot(shelf, "books", 1)));
  EXPECT_FALSE(play.client("kim").move_item(node_slot(shelf, "books", 0), player_slot("main", 1)));
  // The owner takes the very book that was refused to kim, so the slot was neither empty nor
  // blocked for everyone.
  EXPECT_TRUE(play.client("sam").move_item(node_slot(shelf, "books", 0), player_slot("main", 1)));
}

TEST_F(Bookshelf, DugOnlyWhenEmpty) {
  books().set_stack("books", 9, engine::ItemStack("grundel:book"));
  // The axe fills hand slot 0, which is why the dug shelf is looked for in slot 1 at the end.
  play.give("sam", 0, "grundel:axe_wood");
  EXPECT_FALSE(play.client("sam").dig(shelf));
  EXPECT_EQ(play.tw.name_at(shelf), "grundel:bookshelf");
  // Emptying the one filled slot is the only change between the refused dig and the one that
  // works.
  books().set_stack("books", 9, engine::ItemStack());
  ASSERT_TRUE(play.client("sam").dig(shelf));
  EXPECT_EQ(play.tw.name_at(shelf), "air");
  EXPECT_EQ(play.inv("sam").get_stack("main", 1).to_string(), "grundel:bookshelf");
}

}  // namespace
