/*
 * Checks sowing, mainly through a table of clicks by a joined player: the ground, the face pointed
 * at, what stands there, protection and creative mode, against the node, hand and reports that
 * result. One world and one player serve the whole table, so each round puts back every piece of
 * state a former round may have changed. The second test calls place_seed directly, with no player
 * at all, to see which name the protection check receives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "mods/trundic/test_util.h"
#include "mods/trundic/trundic.h"

namespace {

using engine::Pos;

const Pos ground{1, 0, 1};  // in the stone floor, next to the player at (0, 1, 0)
const Pos top = ground + Pos{0, 1, 0};
// This cell lies in the stone floor too, so the table clears it to air before pointing at the
// ground's side.
const Pos side = ground + Pos{1, 0, 0};

TEST(Sowing, Table) {
  struct Case {
    const char* what;
    const char* item;
    const char* ground;
    const char* in_front;  // what stands in the cell in front of the pointed face
    Pos front;
    std::vector<Pos> protect;
    bool creative;
    const char* expected;  // at the front cell afterwards
    int left;              // items in hand afterwards, of 5
    std::vector<Pos> reports;
  };
  // The first row is the plain success, and the refusals each spoil something in it: the face, the
  // ground, the cell in front or the protection. A refused row expects the front cell unchanged
  // and all 5 items left.
  const std::vector<Case> cases{
      {"top of dry farmland",
       "trundic:seed_wheat",
       "trundic:soil",
       "air",
       top,
       {},
       false,
       "trundic:seed_wheat",
       4,
       {}},
      {"top of wet farmland",
       "trundic:seed_cotton",
       "trundic:soil_wet",
       "air",
       top,
       {},
       false,
       "trundic:seed_cotton",
       4,
       {}},
      {"over a grass stage",
       "trundic:seed_wheat",
       "trundic:soil",
       "grundel:grass_1",
       top,
       {},
       false,
       "trundic:seed_wheat",
       4,
       {}},
      {"side of farmland",
       "trundic:seed_wheat",
       "trundic:soil",
       "air",
       side,
       {},
       false,
       "air",
       5,
       {}},
      {"tillable dirt", "trundic:seed_wheat", "grundel:dirt", "air", top, {}, false, "air", 5, {}},
      {"front not build-over",
       "trundic:seed_wheat",
       "trundic:soil",
       "grundel:torch_floor",
       top,
       {},
       false,
       "grundel:torch_floor",
       5,
       {}},
      {"potato",
       "trundic:potato",
       "trundic:soil",
       "air",
       top,
       {},
       false,
       "trundic:potato_1",
       4,
       {}},
      {"creative",
       "trundic:seed_wheat",
       "trundic:soil",
       "air",
       top,
       {},
       true,
       "trundic:seed_wheat",
       5,
       {}},
      {"protected ground",
       "trundic:seed_wheat",
       "trundic:soil",
       "air",
       top,
       {ground},
       false,
       "air",
       5,
       {ground}},
      {"protected front",
       "trundic:seed_wheat",
       "trundic:soil",
       "air",
       top,
       {top},
       false,
       "air",
       5,
       {top}},
      // Protection comes before every other test.
      {"protected, on stone",
       "trundic:seed_wheat",
       "grundel:stone",
       "air",
       side,
       {side},
       false,
       "air",
       5,
       {side}},
  };
  // Declared before the world because the reporting package holds a pointer to it and must not
  // outlive it.
  grundel::test::Reports reports;
  grundel::test::Play play(trundic::test::play_options({grundel::test::report_package(&reports)}));
  play.join("sam");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play.tw.set(ground, c.ground);
    play.tw.set(top, "air");
    play.tw.set(side, "air");
    // Comes after both cells are cleared, since the front cell is one of them and would otherwise
    // be emptied again.
    play.tw.set(c.front, c.in_front);
    play.protected_cells.clear();
    for (Pos p : c.protect) play.protect(p);
    play.w().settings().set_bool("creative_mode", c.creative);
    // Drops the reports of earlier rounds, so the comparison at the end sees only this click.
    reports.seen.clear();
    play.give("sam", 0, std::string(c.item) + " 5");

    // The place answers success only when something changed.
    const bool changed = std::string(c.expected) != c.in_front || c.left != 5;
    // Creative sowing leaves 5 items but still counts as a change, because the node in front
    // differs.
    EXPECT_EQ(bool(play.client("sam").place(ground, c.front)), changed);
    EXPECT_EQ(play.tw.name_at(c.front), c.expected);
    if (std::string(c.expected) != c.in_front) {
      EXPECT_EQ(play.w().get_node(c.front).state, 1);  // lying on the node below
    }
    // The name is checked as well as the count: a potato sets trundic:potato_1, but the hand still
    // holds trundic:potato.
    const engine::ItemStack hand = play.inv("sam").get_stack("main", 0);
    EXPECT_EQ(hand.name(), c.item);
    EXPECT_EQ(hand.count(), c.left);
    std::vector<Pos> reported;
    for (const auto& [p, name] : reports.seen) {
      reported.push_back(p);
      EXPECT_EQ(name, "sam");
    }
    // Compares whole lists, so a second report or one for the wrong cell fails, and rows without
    // protection must have none.
    EXPECT_EQ(reported, c.reports);
  }
}

TEST(Sowing, WithoutAPlacerTheEmptyNameIsAsked) {
  grundel::test::Play play(trundic::test::play_options());
  std::vector<std::string> asked;
  // Replaces the world's protection check with one that notes each name and allows everything, so
  // sowing runs to its end.
  play.w().services().is_protected = [&](engine::World&, Pos, std::string_view who) {
    asked.emplace_back(who);
    return false;
  };
  play.tw.set(ground, "trundic:soil");
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  pt.under = ground;
  pt.above = top;
  // The empty braces are an object handle that refers to no one, as when something other than a
  // player sows.
  auto r = trundic::place_seed(play.w(), engine::ItemStack("trundic:seed_wheat", 2), {}, pt,
                               "trundic:seed_wheat");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->count(), 1);
  EXPECT_EQ(play.tw.name_at(top), "trundic:seed_wheat");
  // Two entries, one for the ground and one for the cell above: a missing placer does not skip the
  // check.
  EXPECT_EQ(asked, (std::vector<std::string>{"", ""}));
}

}  // namespace
