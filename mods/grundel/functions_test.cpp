/*
 * Tests the package's world helpers against a small in-memory world: the daytime check, the upward
 * column dig and the item drop. The column tests register two node kinds whose after-dig callback
 * calls dig_up, so each dig in the world triggers the helper, and the helper's own digs trigger
 * the callback again. A shared counter records how deeply those callbacks nest. Two tests wrap the
 * protection service, and the drop test replaces the throwing service, to see what the helpers
 * pass on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/server/services.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

TEST(GrundelFunctions, DayIsStrictlyBetweenTheTwoTimes) {
  engine::test::TestWorld tw(grundel::test::world_options());
  struct Case {
    double time;
    bool day;
  };
  // Both limits are listed as night because the comparison is strict: 0.2 is not day, while 0.2001
  // is.
  const std::vector<Case> cases{{0.0, false},   {0.1, false}, {0.2, false},
                                {0.2001, true}, {0.5, true},  {0.7999, true},
                                {0.8, false},   {0.9, false}, {0.999, false}};
  for (const auto& c : cases) {
    tw.w().set_time_of_day(c.time);
    EXPECT_EQ(grundel::is_day(tw.w()), c.day) << c.time;
  }
}

// How deeply after-dig calls nest, to tell a loop from a recursion.
struct Nesting {
  // Here depth is the number of callbacks running now and deepest the largest value it has
  // reached. A test reads deepest after the dig, when depth is back at 0.
  int depth = 0, deepest = 0;
};

// A column node whose after-dig takes the column above with it, as the game's tall plants do.
engine::PackageInfo column_package(Nesting* nesting) {
  return {"grundeltest",
          [nesting](engine::Loader& l) {
            // The second node kind has the same callback and groups, so only its different content
            // can end a walk.
            for (const char* name : {"grundeltest:column", "grundeltest:other"}) {
              engine::NodeDef d;
              d.description = name;
              d.groups = {{"oddly_breakable_by_hand", 3}};
              d.after_dig = [nesting](engine::World& w, engine::Pos p, engine::Node old,
                                      const engine::NodeMeta&, engine::ObjectHandle digger) {
                // The count goes up before dig_up runs, so a callback started from inside it is
                // seen one level deeper.
                nesting->deepest = std::max(nesting->deepest, ++nesting->depth);
                grundel::dig_up(w, p, old, digger);
                --nesting->depth;
              };
              l.register_node(name, std::move(d));
            }
          },
          {"grundel"},
          {},
          ""};
}

class GrundelDigUp : public ::testing::Test {
 protected:
  // Declared before the world, so it is built first and destroyed last, and the callbacks' pointer
  // stays valid for the world's whole life.
  Nesting nesting;
  engine::test::TestWorld tw{grundel::test::world_options({column_package(&nesting)})};

  void column(int height) {
    // dig_up treats an unloaded cell as the end of the column, so the area is loaded up to one
    // cell above the top.
    tw.ensure_area({0, 0, 0}, {0, height + 1, 0});
    for (int y = 1; y <= height; ++y) tw.set({0, y, 0}, "grundeltest:column");
  }
};

TEST_F(GrundelDigUp, TheWholeColumnAboveGoesAndTheNodeAboveItStays) {
  column(5);
  tw.set({0, 6, 0}, "grundeltest:other");
  // The dig starts at the second cell: the walk only goes up, so the cell at height 1 must
  // survive.
  ASSERT_TRUE(tw.w().dig_node({0, 2, 0}));
  for (int y = 2; y <= 5; ++y) EXPECT_EQ(tw.name_at({0, y, 0}), "air") << y;
  EXPECT_EQ(tw.name_at({0, 1, 0}), "grundeltest:column");
  EXPECT_EQ(tw.name_at({0, 6, 0}), "grundeltest:other");
}

TEST_F(GrundelDigUp, StopsAtTheFirstRefusedCell) {
  column(6);
  engine::Services& s = tw.w().services();
  // The earlier check is copied and still asked for other cells, so the new one adds a single
  // refusal at height 4.
  auto prev = s.is_protected;
  s.is_protected = [prev](engine::World& w, engine::Pos p, std::string_view name) {
    return p == engine::Pos{0, 4, 0} || prev(w, p, name);
  };
  // The first dig succeeds even though the walk it starts is cut short. Cells 2 and 3 go, the
  // refusal at 4 ends the loop, and 5 stays although nothing protects it.
  ASSERT_TRUE(tw.w().dig_node({0, 1, 0}));
  EXPECT_EQ(tw.name_at({0, 1, 0}), "air");
  EXPECT_EQ(tw.name_at({0, 2, 0}), "air");
  EXPECT_EQ(tw.name_at({0, 3, 0}), "air");
  EXPECT_EQ(tw.name_at({0, 4, 0}), "grundeltest:column");
  EXPECT_EQ(tw.name_at({0, 5, 0}), "grundeltest:column");
}

TEST_F(GrundelDigUp, ATallColumnDoesNotRecurse) {
  // Each dig's after-dig calls dig_up again; a recursive walk would nest once per cell.
  const int height = 60;
  column(height);
  ASSERT_TRUE(tw.w().dig_node({0, 1, 0}));
  for (int y = 1; y <= height; ++y) ASSERT_EQ(tw.name_at({0, y, 0}), "air") << y;
  // Level 1 is the callback of the cell dug by the test, whose dig_up runs the loop. Level 2 is
  // the callback of a cell dug by that loop, whose dig_up returns at once. The height does not
  // matter, so 60 cells still give 2.
  EXPECT_EQ(nesting.deepest, 2);
}

TEST_F(GrundelDigUp, DigsForTheSameDigger) {
  column(4);
  std::vector<std::string> diggers;
  engine::Services& s = tw.w().services();
  auto prev = s.is_protected;
  s.is_protected = [&diggers, prev](engine::World& w, engine::Pos p, std::string_view name) {
    diggers.emplace_back(name);
    return prev(w, p, name);
  };
  engine::ObjectHandle player = tw.add_player("digger", {0, 0, 2});
  (void)player;
  ASSERT_TRUE(tw.w().dig_node({0, 1, 0}, tw.w().player("digger")));
  EXPECT_EQ(tw.name_at({0, 4, 0}), "air");
  // Four cells give exactly four checks, one per cell, and each carries the name of the player who
  // dug the lowest.
  EXPECT_EQ(diggers, (std::vector<std::string>(4, "digger")));
  // The drops went to the digger.
  auto* inv = tw.w().player("digger").get_inventory();
  ASSERT_NE(inv, nullptr);
  EXPECT_TRUE(inv->contains_item("main", engine::ItemStack("grundeltest:column", 4)));
}

TEST(GrundelFunctions, DropItemThrowsThroughTheService) {
  struct Thrown {
    engine::Vec3 pos;
    std::string item;
  };
  // Declared before the world because the replaced service keeps a reference to it.
  std::vector<Thrown> thrown;
  engine::PackageInfo recorder{"grundeltest",
                               [&](engine::Loader& l) {
                                 l.services().throw_item = [&](engine::World&, engine::Vec3 p,
                                                               const engine::ItemStack& s) {
                                   thrown.push_back({p, s.to_string()});
                                   // The recorder answers with an invalid handle, so drop_item
                                   // must skip setting the velocity it was given and pass the
                                   // handle back.
                                   return engine::ObjectHandle{};
                                 };
                               },
                               {"grundel"},
                               {},
                               ""};
  engine::test::TestWorld tw(grundel::test::world_options({recorder}));
  EXPECT_FALSE(grundel::drop_item(tw.w(), {1, 2, 3}, engine::ItemStack("grundel:stick", 5),
                                  engine::Vec3{0, 1, 0})
                   .valid());
  // An empty stack returns before the service is reached, which is why only one throw is recorded.
  EXPECT_FALSE(grundel::drop_item(tw.w(), {0, 0, 0}, engine::ItemStack()).valid());
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0].pos, (engine::Vec3{1, 2, 3}));
  EXPECT_EQ(thrown[0].item, "grundel:stick 5");
}

}  // namespace
