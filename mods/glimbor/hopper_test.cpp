/*
 * Checks the two hopper nodes as players meet them: definition, placing, window, inventory moves,
 * digging, turning and crafting. Each test puts a node at one fixed cell and then acts through a
 * player's client, so protection and logging are exercised along with the action. Sam is the owner
 * and eve the stranger wherever protection matters. Refusals are judged by what stays unchanged in
 * the world and by the recorded violation reports, since a refused action may still return
 * success. The transfers between containers are not run here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/objects/collision.h"
#include "engine/server/outbox.h"
#include "engine/testing/form.h"
#include "mods/glimbor/hoppers.h"
#include "mods/glimbor/test_util.h"

namespace {

using grundel::test::node_slot;
using grundel::test::player_slot;

// The cell under test; tests loop over both kinds and overwrite it, so whatever a round leaves
// behind has to be reset.
const engine::Pos at{2, 1, 2};
const engine::Pos up{0, 1, 0};

// Kept as package state in the world, so each test's own world starts with an empty list.
struct Seen {
  std::vector<engine::Pos> at;
};

// Records the protection violation reports.
engine::PackageInfo reports_package() {
  return {
      "hoptest",
      [](engine::Loader& l) {
        l.register_on_protection_violation([](engine::World& w, engine::Pos p, const std::string&) {
          w.package_state<Seen>().at.push_back(p);
        });
      },
      {},
      {},
      ""};
}

// Builds a fresh world for each test with the reporting package loaded beside the hoppers. Log
// capture begins only after both players have joined.
class HopperNodes : public ::testing::Test {
 protected:
  HopperNodes() : play({reports_package()}) {
    play.join("sam");
    play.join("eve", {0, 1, 1});
    play.w().log().start_capture();
  }
  // sam places the node by hand at `at`, looking along -x.
  void place(const char* node) {
    // Clears the cell first, because a test may already have set a node there and placing needs a
    // free cell.
    play.tw.set(at, "air");
    play.give("sam", 0, node);
    // The click goes to the node below, and the new node lands on top of it at the tested cell.
    auto r = play.client("sam").place(at - up, at);
    ASSERT_TRUE(r) << r.message;
    ASSERT_EQ(play.tw.name_at(at), node);
  }
  bool logged(const std::string& line) {
    return play.w().log().captured_contains(engine::LogLevel::action, line);
  }
  std::vector<engine::Pos> violations() { return play.w().package_state<Seen>().at; }

  glimbor::test::Play play;
};

// Setting a node directly involves no player, so it shows what the node sets up by itself; placing
// by hand must add the owner and nothing else.
TEST_F(HopperNodes, BuiltHoppersHaveTheirTextAndListAndOnlyPlacedOnesAnOwner) {
  for (const char* node : {glimbor::HOPPER, glimbor::SIDE_HOPPER}) {
    SCOPED_TRACE(node);
    const std::string text = node == std::string(glimbor::HOPPER) ? "Hopper" : "Side Hopper";
    play.tw.set(at, node);
    EXPECT_EQ(play.meta(at).get_string("infotext"), text);
    EXPECT_EQ(play.node_inv(at).get_size("main"), 16);
    EXPECT_FALSE(play.meta(at).contains("owner"));

    place(node);
    EXPECT_EQ(play.meta(at).get_string("infotext"), text);
    EXPECT_EQ(play.node_inv(at).get_size("main"), 16);
    EXPECT_EQ(play.meta(at).get_string("owner"), "sam");
    EXPECT_EQ(play.meta(at).fields().size(), 2u) << "only the hover text and the owner";
  }
}

// Apart from names and pictures the kinds differ in one point: only the side hopper uses its state
// byte as a facing.
TEST_F(HopperNodes, DefinitionsMatchTheirKind) {
  struct Case {
    const char* node;
    const char* description;
    std::vector<std::string> tiles;
    const char* image;
    engine::StateUse facing;
  };
  const std::vector<Case> cases{
      {glimbor::HOPPER,
       "Hopper",
       {"glimbor_top.png", "glimbor_top.png", "glimbor_front.png", "glimbor_front.png",
        "glimbor_front.png", "glimbor_front.png"},
       "glimbor_inv.png",
       engine::StateUse::none},
      {glimbor::SIDE_HOPPER,
       "Side Hopper",
       {"glimbor_top.png", "glimbor_top.png", "glimbor_back.png", "glimbor_side.png",
        "glimbor_back.png", "glimbor_back.png"},
       "glimbor_side_inv.png",
       engine::StateUse::facedir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const engine::NodeDef* d = play.w().node_def(c.node);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, c.description);
    EXPECT_EQ(d->tiles, c.tiles);
    EXPECT_EQ(d->inventory_image, c.image);
    EXPECT_EQ(d->paramtype2, c.facing);
    EXPECT_EQ(engine::group_of(d->groups, "cracky"), 3);
    EXPECT_TRUE(d->carries_light);
    EXPECT_TRUE(d->drop.is_default());
    // Players and objects collide with exactly the shape that is drawn, funnel and spout included.
    EXPECT_EQ(d->collision_box, d->node_box);
    EXPECT_EQ(d->node_box.fixed.size(), 7u);
  }
}

// The spout has to be the last box of the node box, as both halves of this test pick it from
// there.
TEST_F(HopperNodes, TheSpoutPointsDownOrIntoTheFrontNeighbour) {
  const auto spout = [&](const char* node) {
    return play.w().node_def(node)->node_box.fixed.back();  // the last box
  };
  const engine::Aabb down = spout(glimbor::HOPPER);
  EXPECT_EQ(down.min, (engine::Vec3{-0.15, -0.5, -0.15}));
  EXPECT_EQ(down.max, (engine::Vec3{0.15, -0.3, 0.15}));
  // Turned by the state byte, the side spout reaches 0.2 into the front cell and 0.15 behind
  // the centre, at heights -0.3 to 0.
  struct Case {
    uint8_t state;
    double out_lo_x, out_hi_x, out_lo_z, out_hi_z;  // the box's extent
  };
  // Unturned, the spout points along -x and ends at -0.7, which is 0.2 beyond the cell border at
  // -0.5. States 1, 2 and 3 point it to +z, +x and -z, the same order in which the side hopper
  // finds its front neighbour.
  for (const Case& c : {Case{0, -0.7, 0.15, -0.15, 0.15}, Case{1, -0.15, 0.15, -0.15, 0.7},
                        Case{2, -0.15, 0.7, -0.15, 0.15}, Case{3, -0.15, 0.15, -0.7, 0.15}}) {
    SCOPED_TRACE(int(c.state));
    const engine::Aabb b = engine::rotate_box_facedir(spout(glimbor::SIDE_HOPPER), c.state);
    EXPECT_NEAR(b.min.x, c.out_lo_x, 1e-9);
    EXPECT_NEAR(b.max.x, c.out_hi_x, 1e-9);
    EXPECT_NEAR(b.min.z, c.out_lo_z, 1e-9);
    EXPECT_NEAR(b.max.z, c.out_hi_z, 1e-9);
    EXPECT_NEAR(b.min.y, -0.3, 1e-9);
    EXPECT_NEAR(b.max.y, 0, 1e-9);
  }
}

TEST_F(HopperNodes, RightClickShowsTheWindowUnlessProtected) {
  for (const char* node : {glimbor::HOPPER, glimbor::SIDE_HOPPER}) {
    SCOPED_TRACE(node);
    // The first round leaves the cell protected, and the second would then be refused at its
    // opening click.
    play.protected_cells.clear();
    play.tw.set(at, node);
    // An empty hand, so the click has nothing to place or use and reaches the node.
    play.give("eve", 0, "");
    ASSERT_TRUE(play.client("eve").right_click_node(at, at + up));
    const engine::OutboxEntry* shown = play.w().outbox().last_window("eve");
    ASSERT_NE(shown, nullptr);
    // The window is sent under the node's own name, with the form text built for this position.
    EXPECT_EQ(shown->a, node);
    EXPECT_EQ(shown->b, glimbor::hopper_window(at));

    play.protect(at, "sam");
    // Marks the end of the first click's output, so that only the refused click is looked at.
    const uint64_t mark = play.w().outbox().mark();
    // The click itself still succeeds; the refusal shows only in the missing window, and it is not
    // reported as a violation either.
    ASSERT_TRUE(play.client("eve").right_click_node(at, at + up));
    EXPECT_TRUE(play.w().outbox().entries_since(mark).empty()) << "refused without a word";
    EXPECT_TRUE(violations().empty());
  }
}

TEST_F(HopperNodes, TheWindowHoldsTheHopperAndThePlayersMainList) {
  const std::string form = glimbor::hopper_window(at);
  const auto elems = engine::test::parse_form(form);
  ASSERT_GE(elems.size(), 4u);
  EXPECT_EQ(elems[0].type, "size");
  EXPECT_EQ(elems[0].numbers(0), (std::vector<double>{8, 9}));
  // The style strings right after the size, and no hotbar backdrop.
  EXPECT_EQ(form.substr(0, form.find("list[")),
            "size[8,9]" + grundel::gui_bg + grundel::gui_bg_img + grundel::gui_slots);
  EXPECT_TRUE(engine::test::form_elements(form, "image").empty());

  const auto lists = engine::test::form_elements(form, "list");
  ASSERT_EQ(lists.size(), 3u);
  // The list is bound to the node by its coordinates, so the form text differs from hopper to
  // hopper.
  EXPECT_EQ(lists[0].text(0), "nodemeta:2,1,2");
  EXPECT_EQ(lists[0].text(1), "main");
  EXPECT_EQ(lists[0].numbers(3), (std::vector<double>{8, 4}));
  EXPECT_EQ(lists[1].text(0), "current_player");
  EXPECT_EQ(lists[1].numbers(3), (std::vector<double>{8, 1}));
  EXPECT_EQ(lists[2].text(0), "current_player");
  EXPECT_EQ(lists[2].numbers(3), (std::vector<double>{8, 3}));
  // The player's list is shown in two parts: a row of 8, then three rows that start at slot 8,
  // right after it.
  EXPECT_EQ(lists[2].text(4), "8");

  const auto ring = engine::test::form_elements(form, "listring");
  ASSERT_EQ(ring.size(), 2u);
  EXPECT_EQ(ring[0].text(0), "nodemeta:2,1,2");
  EXPECT_EQ(ring[1].text(0), "current_player");
  // The window is made of lists alone and has nothing to press or type into.
  for (const char* type : {"button", "button_exit", "field", "textarea"})
    EXPECT_TRUE(engine::test::form_elements(form, type).empty()) << type;
}

TEST_F(HopperNodes, PlayersActionsAreLoggedForBothNodes) {
  for (const char* node : {glimbor::HOPPER, glimbor::SIDE_HOPPER}) {
    SCOPED_TRACE(node);
    // Both kinds log the same words at the same position, so without this the second round could
    // pass on lines from the first.
    play.w().log().clear_capture();
    play.tw.set(at, node);
    play.give("eve", 0, "grundel:cobble 2");
    play.give("eve", 1, "");
    engine::Client cl = play.client("eve");
    // One stack travels into the hopper, between two of its slots and out again, which gives one
    // log line of each sort.
    ASSERT_TRUE(cl.move_item(player_slot("main", 0), node_slot(at, "main", 0)));
    ASSERT_TRUE(cl.move_item(node_slot(at, "main", 0), node_slot(at, "main", 5)));
    ASSERT_TRUE(cl.move_item(node_slot(at, "main", 5), player_slot("main", 1)));
    EXPECT_TRUE(logged("eve moves stuff to hopper at (2,1,2)"));
    EXPECT_TRUE(logged("eve moves stuff in hopper at (2,1,2)"));
    EXPECT_TRUE(logged("eve takes stuff from hopper at (2,1,2)"));
    EXPECT_EQ(play.inv("eve").get_stack("main", 1).to_string(), "grundel:cobble 2");
  }
}

// Eve goes first, so the stacks checked at the end also prove that her three attempts moved
// nothing.
TEST_F(HopperNodes, AProtectedHopperRefusesEveryInventoryActionOfOthers) {
  play.tw.set(at, glimbor::HOPPER);
  play.put_stack(at, "main", 3, "grundel:dirt 4");
  play.protect(at, "sam");
  struct Case {
    const char* who;
    bool allowed;
  };
  for (const Case& c : {Case{"eve", false}, Case{"sam", true}}) {
    SCOPED_TRACE(c.who);
    play.give(c.who, 0, "grundel:cobble");
    play.give(c.who, 1, "");
    engine::Client cl = play.client(c.who);
    EXPECT_EQ(bool(cl.move_item(player_slot("main", 0), node_slot(at, "main", 0))), c.allowed);
    // Moves a single item, so the stack in slot 3 lasts for both this step and the next.
    EXPECT_EQ(bool(cl.move_item(node_slot(at, "main", 3), node_slot(at, "main", 4), 1)), c.allowed);
    EXPECT_EQ(bool(cl.move_item(node_slot(at, "main", 3), player_slot("main", 1), 1)), c.allowed);
  }
  // eve's refused actions changed nothing; sam's moved one item each.
  EXPECT_EQ(play.stack(at, "main", 0), "grundel:cobble");
  // Sam takes one dirt to slot 4 and one to his own list, which leaves 4 - 2 = 2.
  EXPECT_EQ(play.stack(at, "main", 3), "grundel:dirt 2");
  EXPECT_EQ(play.stack(at, "main", 4), "grundel:dirt");
  EXPECT_EQ(play.inv("eve").get_stack("main", 0).to_string(), "grundel:cobble");
}

// The item lies in slot 15, the last of 16, so a check that looks only at the first slots would
// let the dig through.
TEST_F(HopperNodes, OnlyAnEmptyHopperCanBeDugAndItDropsItself) {
  for (const char* node : {glimbor::HOPPER, glimbor::SIDE_HOPPER}) {
    SCOPED_TRACE(node);
    play.tw.set(at, node);
    play.put_stack(at, "main", 15, "grundel:dirt");
    play.give("sam", 0, "grundel:pick_stone");
    // Emptied because the dug node is expected in this slot, and the previous round has left a
    // hopper there.
    play.give("sam", 1, "");
    EXPECT_FALSE(play.client("sam").dig(at));
    EXPECT_EQ(play.tw.name_at(at), node);
    EXPECT_EQ(play.stack(at, "main", 15), "grundel:dirt");

    play.put_stack(at, "main", 15, "");
    ASSERT_TRUE(play.client("sam").dig(at));
    EXPECT_EQ(play.tw.name_at(at), "air");
    EXPECT_EQ(play.inv("sam").get_stack("main", 1).to_string(), node);
  }
}

// A face turn steps the side hopper's state by one and wraps from 3 to 0. Turning the axis would
// take the spout out of the horizontal, so it is refused, and the plain hopper does not turn at
// all.
TEST_F(HopperNodes, TheRotationToolTurnsOnlyTheSideHopperAboutItsFacing) {
  struct Case {
    const char* node;
    bool face;  // left-click (face) or right-click with sneak (axis)
    uint8_t before, after;
  };
  const std::vector<Case> cases{
      {glimbor::HOPPER, true, 0, 0},       {glimbor::HOPPER, false, 0, 0},
      {glimbor::SIDE_HOPPER, true, 0, 1},  {glimbor::SIDE_HOPPER, true, 3, 0},
      {glimbor::SIDE_HOPPER, false, 1, 1},
  };
  play.give("sam", 0, vellip::TOOL);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + (c.face ? " face" : " axis"));
    play.tw.set(at, c.node, c.before);
    // The node was set without a player, so the owner is written by hand to see whether it
    // survives the turn.
    play.set_owner(at, "sam");
    play.put_stack(at, "main", 2, "grundel:cobble 7");
    engine::Client cl = play.client("sam");
    engine::PlayerControls sneak;
    sneak.sneak = true;
    // Controls are set in each round, because a sneak left over from an axis case would change the
    // next face click.
    ASSERT_TRUE(cl.set_controls(c.face ? engine::PlayerControls{} : sneak));
    engine::PointedThing pt;
    pt.type = engine::PointedThing::Type::node;
    pt.under = at;
    pt.above = at + up;
    const engine::ActionResult r = c.face ? cl.use(pt) : cl.place(at, at + up);
    // A left click counts as done even on the plain hopper, where the state stays 0; only the axis
    // cases answer that nothing changed.
    if (c.face || c.before != c.after)
      EXPECT_TRUE(r) << r.message;
    else
      EXPECT_EQ(r.message, "nothing changed");
    EXPECT_EQ(play.tw.name_at(at), c.node);
    EXPECT_EQ(int(play.w().get_node(at).state), int(c.after));
    // Turning must change the state byte alone; replacing the node afresh would lose its contents
    // and owner.
    EXPECT_EQ(play.stack(at, "main", 2), "grundel:cobble 7");
    EXPECT_EQ(play.meta(at).get_string("owner"), "sam");
  }
}

// Unlike opening the window, turning a protected hopper does leave a violation report.
TEST_F(HopperNodes, TurningAProtectedSideHopperIsReported) {
  play.tw.set(at, glimbor::SIDE_HOPPER, 0);
  play.protect(at, "sam");
  play.give("eve", 0, vellip::TOOL);
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  pt.under = at;
  pt.above = at + up;
  // The use returns success for eve as well, so the unchanged state and the report are what prove
  // the refusal.
  ASSERT_TRUE(play.client("eve").use(pt));
  EXPECT_EQ(int(play.w().get_node(at).state), 0);
  EXPECT_EQ(violations(), (std::vector<engine::Pos>{at}));
  play.give("sam", 0, vellip::TOOL);
  ASSERT_TRUE(play.client("sam").use(pt));
  EXPECT_EQ(int(play.w().get_node(at).state), 1);
  // Still one report, so the owner's own turn added none.
  EXPECT_EQ(violations().size(), 1u);
}

TEST_F(HopperNodes, RecipesMakeAHopperAndTurnTheKindsIntoEachOther) {
  // The grid is given row by row, three slots wide, with an empty string for an empty slot.
  const auto craft = [&](std::vector<std::string> grid) {
    std::vector<engine::ItemStack> items;
    for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
    return play.w()
        .registry()
        .crafts()
        .get_craft_result(engine::CraftMethod::normal, 3, items)
        .output.to_string();
  };
  const std::string I = "grundel:steel_ingot", C = "grundel:chest";
  EXPECT_EQ(craft({I, C, I, "", I, "", "", "", ""}), glimbor::HOPPER);
  // The recipe fills two of the three rows, so it must also work one row lower.
  EXPECT_EQ(craft({"", "", "", I, C, I, "", I, ""}), glimbor::HOPPER);
  // The same items with the lower ingot moved to the left give nothing, since the shape counts.
  EXPECT_EQ(craft({I, C, I, I, "", "", "", "", ""}), "");
  // The conversions need one item in any slot: the centre here, a corner in the next check.
  EXPECT_EQ(craft({"", "", "", "", glimbor::SIDE_HOPPER, "", "", "", ""}), glimbor::HOPPER);
  EXPECT_EQ(craft({glimbor::HOPPER, "", "", "", "", "", "", "", ""}), glimbor::SIDE_HOPPER);
}

}  // namespace
