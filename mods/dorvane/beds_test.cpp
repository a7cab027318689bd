/*
 * Checks the beds in a running test world: placing, digging, rotating, lying down, and the
 * registered definitions and recipes. The Beds fixture joins one player and records protection
 * reports, while BedContent only reads the registry of a shared world. Most cases fix a state byte
 * and compare both cells of the bed afterwards. Where removal is deferred, a test steps the world
 * before it looks at the final result, and tests that loop over cases clear the cells between
 * them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/players.h"
#include "mods/dorvane/dorvane.h"
#include "mods/dorvane/test_util.h"
#include "mods/grundel/player.h"

namespace {

using engine::Pos;
using engine::Vec3;

const char* const FOOT = "dorvane:bed_bottom";
const char* const HEAD = "dorvane:bed_top";

// Puts the hit point halfway between the two cell centres, which for neighbouring cells is the
// middle of the face they share.
engine::PointedThing pointing(Pos under, Pos above) {
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  pt.under = under;
  pt.above = above;
  pt.intersection = (Vec3(under) + Vec3(above)) * 0.5;
  return pt;
}

class Beds : public ::testing::Test {
 protected:
  Beds() : play(dorvane::test::play_options({grundel::test::report_package(&reports)})) {
    sam = play.join("sam", {-3, 1, -3});
  }
  // Places a bed from sam's hand onto the floor at `foot`, facing `state`; answers what stays.
  engine::ItemStack place(Pos foot, uint8_t state, const char* item = FOOT) {
    // The pointed node is the floor cell below the foot, so a foot at y = 1 needs something solid
    // at y = 0.
    return play.w().place_item(engine::ItemStack(item), sam, pointing(foot - Pos{0, 1, 0}, foot),
                               state);
  }
  // A failed ASSERT here ends only this helper, not the test that called it.
  void place_bed(Pos foot, uint8_t state) {
    ASSERT_TRUE(place(foot, state).empty());
    ASSERT_EQ(play.tw.name_at(dorvane::head_of(foot, state)), HEAD);
  }

  // Declared before play, whose options hold its address, so that it is destroyed after play.
  grundel::test::Reports reports;
  grundel::test::Play play;
  engine::ObjectHandle sam;
};

TEST_F(Beds, TheHeadGoesWhereTheFootFaces) {
  const Pos foot{1, 1, 1};
  // Each pair gives a state byte and the step from foot to head: 0 is +z, 1 is +x, 2 is -z and 3
  // is -x.
  const std::vector<std::pair<uint8_t, Pos>> cases{
      {0, {0, 0, 1}}, {1, {1, 0, 0}}, {2, {0, 0, -1}}, {3, {-1, 0, 0}}};
  for (auto [state, dir] : cases) {
    SCOPED_TRACE(int(state));
    place_bed(foot, state);
    EXPECT_EQ(play.tw.name_at(foot), FOOT);
    EXPECT_EQ(play.w().get_node(foot + dir).state, state);
    EXPECT_EQ(dorvane::foot_of(foot + dir, state), foot);
    // Every case uses the same foot cell, so both halves must go before the next one is placed.
    play.tw.set(foot, "air");
    play.tw.set(foot + dir, "air");
  }
}

TEST_F(Beds, PlacedByTheClientFacingWhereThePlayerLooks) {
  play.give("sam", 0, "dorvane:fancy_bed");                         // the alias
  // Sam stands at z = -3 and places at z = -2, so the bed faces +z and its head lands at z = -1.
  ASSERT_TRUE(play.client("sam").place({-3, 0, -2}, {-3, 1, -2}));  // looking to +z
  EXPECT_EQ(play.tw.name_at({-3, 1, -2}), "dorvane:fancy_bed_bottom");
  EXPECT_EQ(play.tw.name_at({-3, 1, -1}), "dorvane:fancy_bed_top");
  EXPECT_TRUE(play.inv("sam").get_stack("main", 0).empty());
}

// A refused bed must leave no foot behind, keep the item in the hand and leave the head cell as it
// was. Water and tall grass give way to the head as air does; stone does not.
TEST_F(Beds, WhereTheHeadCannotGoTheBedIsTakenBack) {
  struct Case {
    const char* what;
    const char* in_head_cell;  // "" leaves it unloaded
    bool protect;
    bool placed;
  };
  // The unloaded case first: the others load the head cell's block.
  const std::vector<Case> cases{
      {"unloaded map", "", false, false},
      {"air", "air", false, true},
      {"water", "grundel:water_source", false, true},
      {"tall grass", "grundel:junglegrass", false, true},
      {"a wall", "grundel:stone", false, false},
      {"protected", "air", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.seen.clear();
    // The last cell of the loaded map, facing +x into the next block, which nothing loaded.
    const Pos foot{31, 1, 1}, head{32, 1, 1};
    // Gives the foot a floor up to x = 31 and stops there, so that x = 32 stays unloaded for the
    // first case.
    play.tw.fill({16, 0, 0}, {31, 0, 2}, "grundel:stone");
    if (*c.in_head_cell) {
      play.tw.set(head, c.in_head_cell);
    } else {
      ASSERT_FALSE(play.w().is_loaded(head)) << "the test needs that cell unloaded";
    }
    if (c.protect) play.protect(head);
    // State 1 faces +x, so the foot at x = 31 wants its head at x = 32.
    engine::ItemStack left = place(foot, 1);
    EXPECT_EQ(play.tw.name_at(foot), c.placed ? FOOT : "air");
    if (*c.in_head_cell) {
      EXPECT_EQ(play.tw.name_at(head), c.placed ? HEAD : c.in_head_cell);
    }
    EXPECT_EQ(left.count(), c.placed ? 0 : 1);
    // Only the protected case is reported; a wall or unloaded cell refuses the bed silently.
    ASSERT_EQ(reports.seen.size(), c.protect ? 1u : 0u);
    if (c.protect) {
      EXPECT_EQ(reports.seen[0].first, head);
    }
    play.protected_cells.clear();
    play.tw.set(foot, "air");
    if (*c.in_head_cell) play.tw.set(head, "air");
  }
}

// The foot's callback removes the head directly, so no world step is needed before looking at the
// head cell.
TEST_F(Beds, DiggingTheFootTakesTheHeadAtOnce) {
  const Pos foot{-2, 1, -1}, head{-2, 1, 0};
  place_bed(foot, 0);
  ASSERT_TRUE(play.client("sam").dig(foot));
  EXPECT_EQ(play.tw.name_at(foot), "air");
  EXPECT_EQ(play.tw.name_at(head), "air");
  // Digging gives back the foot node's item, the same one the alias stands for.
  EXPECT_EQ(play.inv("sam").get_stack("main", 0).to_string(), FOOT);
  // The head cannot be pointed at: the foot's box covers both cells.
  place_bed(foot, 0);
  EXPECT_FALSE(play.client("sam").dig(head));
  EXPECT_EQ(play.tw.name_at(head), HEAD);
}

// Covers the deferred removal in the head's callback: the normal case, a foot that changes before
// the step, and a foot that never belonged to the head.
TEST_F(Beds, RemovingTheHeadTakesTheFootOnTheNextStep) {
  const Pos foot{1, 1, 1}, head{1, 1, 2};
  place_bed(foot, 0);
  play.tw.set(head, "air");
  // The callback has only queued the removal, so the foot still stands until the world steps.
  EXPECT_EQ(play.tw.name_at(foot), FOOT);
  play.tw.step();
  EXPECT_EQ(play.tw.name_at(foot), "air");

  // Unless the foot changed in the meantime.
  place_bed(foot, 0);
  play.tw.set(head, "air");
  // The queued check remembers state 0; with state 1 the foot no longer matches and survives.
  play.w().swap_node(foot, FOOT, 1);
  play.tw.step();
  EXPECT_EQ(play.tw.name_at(foot), FOOT);

  // A head whose foot faces elsewhere leaves that foot alone.
  play.tw.set(foot, "air");
  // With state 0, a head at z = 3 looks for its foot at z = 2, which is where the next line puts a
  // foot of state 1.
  play.tw.set({1, 1, 3}, HEAD, 0);
  play.tw.set(head, FOOT, 1);  // not the head's foot: another state byte
  play.tw.set({1, 1, 3}, "air");
  play.tw.step();
  EXPECT_EQ(play.tw.name_at(head), FOOT);
}

// Each case places a bed of state 0, lets setup disturb it, then tries one rotation. A refused
// turn must change nothing, and a protection report must name exactly the cell that stopped it.
TEST_F(Beds, Rotation) {
  struct Case {
    const char* what;
    std::function<void(grundel::test::Play&)> setup;
    vellip::Mode mode;
    bool turned;
    std::vector<Pos> reports;
  };
  // The foot turns from state 0 to 1, so its head would move from head to east.
  const Pos foot{1, 1, 1}, head{1, 1, 2}, east{2, 1, 1};
  const std::vector<Case> cases{
      {"into free space", [](grundel::test::Play&) {}, vellip::ROTATE_FACE, true, {}},
      {"the head is gone",
       [&](grundel::test::Play& p) { p.w().set_node_raw(head, p.w().make_node("air")); },
       vellip::ROTATE_FACE,
       false,
       {}},
      {"the head is protected",
       [&](grundel::test::Play& p) { p.protect(head); },
       vellip::ROTATE_FACE,
       false,
       {head}},
      {"about another axis", [](grundel::test::Play&) {}, vellip::ROTATE_AXIS, false, {}},
      {"the new cell is taken",
       [&](grundel::test::Play& p) { p.tw.set(east, "grundel:stone"); },
       vellip::ROTATE_FACE,
       false,
       {}},
      {"the new cell is protected",
       [&](grundel::test::Play& p) { p.protect(east); },
       vellip::ROTATE_FACE,
       false,
       {east}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.seen.clear();
    place_bed(foot, 0);
    c.setup(play);
    // Read after setup, so a refused turn is compared with what setup left, such as the stone in
    // east.
    const std::string head_before = play.tw.name_at(head);
    const std::string east_before = play.tw.name_at(east);
    EXPECT_EQ(vellip::rotate_node(play.w(), foot, sam, c.mode), c.turned);
    if (c.turned) {
      EXPECT_EQ(play.tw.name_at(foot), FOOT);
      EXPECT_EQ(play.w().get_node(foot).state, 1);
      EXPECT_EQ(play.tw.name_at(east), HEAD);
      EXPECT_EQ(play.w().get_node(east).state, 1);
      EXPECT_EQ(play.tw.name_at(head), "air");
      // Removing the old head could queue the foot's removal, which would only show after a step.
      play.tw.step(2);  // no stray half goes later either
      EXPECT_EQ(play.tw.name_at(foot), FOOT);
      EXPECT_EQ(play.tw.name_at(east), HEAD);
    } else {
      EXPECT_EQ(play.tw.name_at(foot), FOOT);
      EXPECT_EQ(play.w().get_node(foot).state, 0);
      EXPECT_EQ(play.tw.name_at(head), head_before);
      EXPECT_EQ(play.tw.name_at(east), east_before);
    }
    std::vector<Pos> seen;
    for (auto& r : reports.seen) seen.push_back(r.first);
    EXPECT_EQ(seen, c.reports);
    play.protected_cells.clear();
    // These are all the cells a bed can cover in either facing, so the next case starts with room
    // for its own.
    for (Pos p : {foot, head, east}) play.w().set_node_raw(p, play.w().make_node("air"));
  }
}

// Calls the handler directly, because that lets the test choose the new state instead of having it
// worked out by rotate_node.
TEST_F(Beds, TheHandlerRefusesAnUnloadedCellAndATopThatLeavesTheFloor) {
  const Pos foot{31, 1, 1}, head{31, 1, 2};
  // Lays a floor along z only; the cell at x = 32, next to the foot, has to stay unloaded.
  play.tw.fill({31, 0, 0}, {31, 0, 3}, "grundel:stone");
  place_bed(foot, 0);
  ASSERT_FALSE(play.w().is_loaded(foot + Pos{1, 0, 0}));
  // One copy of the node serves all three calls, which works because the first two are refused and
  // leave the foot at state 0.
  const engine::Node n = play.w().get_node(foot);
  const vellip::Handler* h = vellip::handler_of(play.w().def(n));
  ASSERT_NE(h, nullptr);
  // State 1 would put the head at x = 32, which is not loaded.
  EXPECT_FALSE((*h)(play.w(), {foot, n, sam, vellip::ROTATE_FACE, 1}));
  // State 5 is above 3, so it is refused before its head cell is even worked out.
  EXPECT_FALSE((*h)(play.w(), {foot, n, sam, vellip::ROTATE_FACE, 5}));
  EXPECT_EQ(play.w().get_node(foot).state, 0);
  EXPECT_EQ(play.tw.name_at(head), HEAD);
  // Facing 2 points to -z, which is loaded and free.
  EXPECT_TRUE((*h)(play.w(), {foot, n, sam, vellip::ROTATE_FACE, 2}));
  // The foot is at z = 1, so the head moves from z = 2 to z = 0.
  EXPECT_EQ(play.tw.name_at(foot - Pos{0, 0, 1}), HEAD);
  EXPECT_EQ(play.tw.name_at(head), "air");
}

TEST_F(Beds, ARightClickLaysThePlayerDownUntilTheNextClickOrHisLeave) {
  const Pos foot{-2, 1, -1};
  place_bed(foot, 0);
  engine::Client c = play.client("sam");
  ASSERT_TRUE(c.right_click_node(foot, foot + Pos{0, 1, 0}));
  EXPECT_TRUE(dorvane::is_lying(play.w(), "sam"));
  // The map holds the foot's cell, the one that was clicked.
  EXPECT_EQ(play.w().package_state<dorvane::State>().lying.at("sam"), foot);
  EXPECT_TRUE(grundel::player_attached(play.w())["sam"]);
  // Lets the player model step run, which must not replace the lying animation of an attached
  // player.
  play.tw.step(2);
  EXPECT_EQ(grundel::player_get_animation(play.w(), sam).animation, "lay");

  // The same click toggles: a player already lying gets up instead of lying down again.
  ASSERT_TRUE(c.right_click_node(foot, foot + Pos{0, 1, 0}));
  EXPECT_FALSE(dorvane::is_lying(play.w(), "sam"));
  EXPECT_FALSE(grundel::player_attached(play.w())["sam"]);
  EXPECT_EQ(grundel::player_get_animation(play.w(), sam).animation, "stand");

  // Lies down once more so that leaving has something to undo.
  ASSERT_TRUE(c.right_click_node(foot, foot + Pos{0, 1, 0}));
  ASSERT_TRUE(c.leave());
  EXPECT_FALSE(dorvane::is_lying(play.w(), "sam"));
  EXPECT_FALSE(grundel::player_attached(play.w())["sam"]);
}

// These checks only read definitions and recipes, so the tests can share one world.
class BedContent : public grundel::test::SharedWorldTest<BedContent> {
 public:
  static engine::test::TestWorldOptions options() { return dorvane::test::play_options(); }
};

TEST_F(BedContent, HalvesAliasesAndRecipes) {
  const engine::Registry& reg = w().registry();
  std::vector<std::string> order;
  for (const std::string& n : reg.registration_order())
    if (n.rfind("dorvane:", 0) == 0) order.push_back(n);
  // Pins the order of registration: the fancy bed before the simple one, and each foot before its
  // head. Aliases are not in this list.
  EXPECT_EQ(order, (std::vector<std::string>{"dorvane:fancy_bed_bottom", "dorvane:fancy_bed_top",
                                             "dorvane:bed_bottom", "dorvane:bed_top"}));
  EXPECT_EQ(reg.resolve("dorvane:bed"), "dorvane:bed_bottom");
  EXPECT_EQ(reg.resolve("dorvane:fancy_bed"), "dorvane:fancy_bed_bottom");
  const engine::NodeDef& foot = *reg.node("dorvane:fancy_bed_bottom");
  const engine::NodeDef& head = *reg.node("dorvane:fancy_bed_top");
  EXPECT_EQ(foot.description, "Fancy Bed");
  EXPECT_EQ(foot.inventory_image, "dorvane_bed_fancy.png");
  EXPECT_EQ(foot.stack_max, 1);
  EXPECT_EQ(engine::group_of(foot.groups, "bed"), 1);
  EXPECT_EQ(engine::group_of(head.groups, "bed"), 2);
  EXPECT_EQ(engine::group_of(head.groups, "choppy"), 2);
  // The box reaches z = 1.5, across the head's cell, while the head's own box list stays empty.
  EXPECT_EQ(foot.selection_box.fixed,
            (std::vector<engine::Aabb>{{{-0.5, -0.5, -0.5}, {0.5, 0.06, 1.5}}}));
  EXPECT_TRUE(head.selection_box.fixed.empty());
  EXPECT_FALSE(head.pointable);
  EXPECT_EQ(head.description, "");
  EXPECT_TRUE(head.drop.is_default());
  // Index 4 is the +z tile, the far end of the bed, where the headboard is.
  EXPECT_EQ(head.tiles[4], "dorvane_bed_head.png");
  EXPECT_EQ(reg.node("dorvane:bed_bottom")->description, "Simple Bed");
  EXPECT_EQ(reg.node("dorvane:bed_top")->tiles[5], "dorvane_transparent.png");

  // Takes the nine cells of a 3 by 3 grid row by row and answers the output as an item string.
  auto craft = [&](std::vector<std::string> grid) {
    std::vector<engine::ItemStack> items;
    for (auto& s : grid) items.push_back(s.empty() ? engine::ItemStack() : engine::ItemStack(s));
    return reg.crafts().get_craft_result(engine::CraftMethod::normal, 3, items).output.to_string();
  };
  const std::string wo = "tuskin:white", pl = "grundel:wood", st = "grundel:stick";
  // The recipe is registered for the bare bed name, yet the result is the foot, which shows that
  // the alias was resolved.
  EXPECT_EQ(craft({"", "", st, wo, wo, wo, pl, pl, pl}), "dorvane:fancy_bed_bottom");
  // A recipe of two rows also matches in the full grid when the third row is left empty.
  EXPECT_EQ(craft({wo, wo, wo, pl, pl, pl, "", "", ""}), "dorvane:bed_bottom");
}

}  // namespace
