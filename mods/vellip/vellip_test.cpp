/*
 * Checks the rotation tool, from the rule for the next state byte up to clicks made by a player. A
 * small package registers nodes that answer the tool in different ways, and its callbacks write
 * what they are told into a record kept in the world. The fixture loads that package beside the
 * tool's own, lays a stone floor and puts the tool in the player's first slot. The tests then
 * click through the test client and read back the node, its state byte, its metadata and the
 * record.
 */
#include "mods/vellip/vellip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/inventory/metadata.h"
#include "engine/server/players.h"
#include "engine/server/services.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/test_util.h"

namespace {

// Lives in the world's package state, so the callbacks need no captures and each test world starts
// with an empty record.
struct Seen {
  std::vector<vellip::Rotation> calls;
  std::vector<engine::Pos> violations;
};

// Nodes for each kind of answer: a facing node without a handler, a plain node, one that
// refuses, one with the simple turn and one that records what it was asked.
engine::PackageInfo nodes_package() {
  return {
      "vtest",
      [](engine::Loader& l) {
        engine::NodeDef facing;
        // The handler nodes below start as copies of this definition, so they differ from it only
        // in their handler, and a difference in outcome comes from the handler alone.
        facing.paramtype2 = engine::StateUse::facedir;
        l.register_node("vtest:facing", facing);
        l.register_node("vtest:plain", engine::NodeDef{});
        engine::NodeDef refuses = facing;
        vellip::set_handler(refuses, vellip::disallow);
        l.register_node("vtest:refuses", refuses);
        engine::NodeDef simple = facing;
        vellip::set_handler(simple, vellip::rotate_simple);
        l.register_node("vtest:simple", simple);
        engine::NodeDef asks = facing;
        // Answers true without touching the node, so a test can tell a turn made by the handler
        // from one made by the tool.
        vellip::set_handler(asks, [](engine::World& w, const vellip::Rotation& r) {
          w.package_state<Seen>().calls.push_back(r);
          return true;
        });
        l.register_node("vtest:asks", asks);
        l.register_on_protection_violation([](engine::World& w, engine::Pos p, const std::string&) {
          w.package_state<Seen>().violations.push_back(p);
        });
      },
      {"vellip"},
      {},
      ""};
}

engine::PackageInfo vellip_package() {
  return {"vellip", vellip::load, {}, {"grundel"}, "mods/vellip"};
}

// One above the stone floor, which lies at y = 0, and right beside the player at {0, 1, 0}.
const engine::Pos at{1, 1, 0};

class Rotator : public ::testing::Test {
 protected:
  // The player has to be added before player_record can give the inventory. The tool goes into
  // slot 0 of "main", the slot the tests read back after a click.
  Rotator() : tw(grundel::test::world_options({vellip_package(), nodes_package()})) {
    tw.fill({-2, 0, -2}, {2, 0, 2}, "grundel:stone");
    tw.add_player("sam", {0, 1, 0});
    tw.w().player_record("sam")->inventory.set_stack("main", 0, engine::ItemStack(vellip::TOOL));
  }
  // Points at the top face of p, so left-clicks in different tests differ only in the cell.
  engine::PointedThing pointing(engine::Pos p) {
    engine::PointedThing pt;
    pt.type = engine::PointedThing::Type::node;
    pt.under = p;
    pt.above = p + engine::Pos{0, 1, 0};
    return pt;
  }
  uint8_t state_at(engine::Pos p) { return tw.w().get_node(p).state; }
  Seen& seen() { return tw.w().package_state<Seen>(); }

  engine::test::TestWorld tw;
};

TEST(VellipProposal, NextFacingOrNextAxis) {
  struct Case {
    uint8_t state;
    vellip::Mode mode;
    uint8_t proposed;
  };
  // A facing is four times the axis plus the quarter turn. 23 is axis 5 with turn 3, so a face
  // turn wraps within the axis to 20; 22 is axis 5 with turn 2, so an axis turn wraps to axis 0
  // and keeps the turn, giving 2. 30 is out of range and counts as 0, hence 1 and 4.
  const std::vector<Case> cases{
      {0, vellip::ROTATE_FACE, 1},   {3, vellip::ROTATE_FACE, 0},  {6, vellip::ROTATE_FACE, 7},
      {23, vellip::ROTATE_FACE, 20}, {0, vellip::ROTATE_AXIS, 4},  {5, vellip::ROTATE_AXIS, 9},
      {22, vellip::ROTATE_AXIS, 2},  {30, vellip::ROTATE_FACE, 1}, {30, vellip::ROTATE_AXIS, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(int(vellip::proposed_state(c.state, c.mode)), int(c.proposed))
        << int(c.state) << " mode " << int(c.mode);
}

TEST_F(Rotator, TheToolTurnsEachKindOfNodeAsItAnswers) {
  struct Case {
    const char* node;
    bool face;  // left-click (face) or right-click (axis)
    uint8_t before, after;
  };
  // From state 2 the face turn gives 3 and the axis turn 2 + 4 = 6. The simple handler accepts
  // only the first kind, so its right-click row stays at 1, as both rows of the refusing node do.
  const std::vector<Case> cases{
      {"vtest:facing", true, 2, 3},  {"vtest:facing", false, 2, 6},  {"vtest:plain", true, 0, 0},
      {"vtest:refuses", true, 1, 1}, {"vtest:refuses", false, 1, 1}, {"vtest:simple", true, 1, 2},
      {"vtest:simple", false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + (c.face ? " face" : " axis"));
    tw.set(at, c.node, c.before);
    // A mark in the metadata, read back after the click: a turn may change the state byte but must
    // leave this in place.
    tw.w().meta(at)->set_string("kept", "yes");
    engine::Client cl = tw.client("sam");
    auto r = c.face ? cl.use(pointing(at)) : cl.place(at, at + engine::Pos{0, 1, 0});
    // A right-click that turned nothing is answered as such.
    if (c.face || c.before != c.after)
      EXPECT_TRUE(r) << r.message;
    else
      EXPECT_EQ(r.message, "nothing changed");
    EXPECT_EQ(tw.name_at(at), c.node);
    EXPECT_EQ(int(state_at(at)), int(c.after));
    EXPECT_EQ(tw.w().find_meta(at)->get_string("kept"), "yes");
    // The tool is never used up.
    EXPECT_EQ(tw.w().player_record("sam")->inventory.get_stack("main", 0).name(), vellip::TOOL);
  }
}

TEST_F(Rotator, AHandlerIsAskedWithEverythingTheContractNames) {
  // State 5 is axis 1 with turn 1. Since the handler leaves the node alone, both clicks start from
  // 5 and the proposals are 6 and 9.
  tw.set(at, "vtest:asks", 5);
  ASSERT_TRUE(tw.client("sam").use(pointing(at)));
  tw.client("sam").place(at, at + engine::Pos{0, 1, 0});
  ASSERT_EQ(seen().calls.size(), 2u);
  // The reference holds only while no further call is recorded, because a push may move the
  // vector's elements.
  const vellip::Rotation& face = seen().calls[0];
  EXPECT_EQ(face.pos, at);
  EXPECT_EQ(tw.w().node_name(face.node), "vtest:asks");
  EXPECT_EQ(int(face.node.state), 5);
  EXPECT_EQ(face.user.player_name(), "sam");
  EXPECT_EQ(face.mode, vellip::ROTATE_FACE);
  EXPECT_EQ(int(face.new_state), 6);
  EXPECT_EQ(seen().calls[1].mode, vellip::ROTATE_AXIS);
  EXPECT_EQ(int(seen().calls[1].new_state), 9);
  // The handler said done without turning: the tool leaves the node to it.
  EXPECT_EQ(int(state_at(at)), 5);
}

// One cell has a handler and the other is turned by the tool itself, so both ways to a turn are
// shown to stop at the protection query. The empty call list shows that the handler is not even
// asked.
TEST_F(Rotator, AProtectedCellIsReportedAndLeftAlone) {
  tw.set(at, "vtest:asks", 0);
  tw.set(at + engine::Pos{1, 0, 0}, "vtest:facing", 0);
  // Ignores the player's name, so the two cells are closed to everyone.
  tw.w().services().is_protected = [](engine::World&, engine::Pos p, std::string_view) {
    return p == at || p == at + engine::Pos{1, 0, 0};
  };
  ASSERT_TRUE(tw.client("sam").use(pointing(at)));
  ASSERT_TRUE(tw.client("sam").use(pointing(at + engine::Pos{1, 0, 0})));
  EXPECT_TRUE(seen().calls.empty());
  EXPECT_EQ(int(state_at(at + engine::Pos{1, 0, 0})), 0);
  // One report for each click, in the order of the clicks.
  EXPECT_EQ(seen().violations, (std::vector<engine::Pos>{at, at + engine::Pos{1, 0, 0}}));
}

TEST_F(Rotator, UsedOnNothingOrAnUnloadedCellNothingHappens) {
  ASSERT_TRUE(tw.client("sam").use(engine::PointedThing{}));
  // Called directly, since the answer false is what tells that no node was turned in a cell this
  // far from the filled area.
  EXPECT_FALSE(
      vellip::rotate_node(tw.w(), {1000, 1000, 1000}, tw.w().player("sam"), vellip::ROTATE_FACE));
  EXPECT_TRUE(seen().violations.empty());
}

TEST_F(Rotator, CraftedFromASteelIngotOverAStick) {
  // The grid is three wide and given row by row: index 1 is the middle of the top row and index 4
  // the cell right under it.
  const engine::CraftResult r = tw.w().registry().crafts().get_craft_result(
      engine::CraftMethod::normal, 3,
      {engine::ItemStack(), engine::ItemStack("grundel:steel_ingot"), engine::ItemStack(),
       engine::ItemStack(), engine::ItemStack("grundel:stick"), engine::ItemStack(),
       engine::ItemStack(), engine::ItemStack(), engine::ItemStack()});
  EXPECT_EQ(r.output.to_string(), vellip::TOOL);
}

}  // namespace
