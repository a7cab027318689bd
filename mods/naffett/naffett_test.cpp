/*
 * Plays with one frame and one pedestal through real clients and checks three things after each
 * action: the stored "item" text, the display entities nearby and the items thrown out. The Frames
 * fixture places both nodes the way a player would, so their placing callbacks have run before a
 * test begins. Items then arrive either by a right-click or by writing the metadata and calling
 * show, the latter where a click could not produce the state. The last test builds its own world
 * without the rotation package.
 */
#include "mods/naffett/naffett.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/facing.h"
#include "engine/core/log.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/properties.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/play_test_util.h"
#include "mods/naffett/display.h"
#include "mods/vellip/vellip.h"

namespace {

using engine::Pos;
using engine::Vec3;

// carrowby supplies the ItemEntity by which thrown items are recognised, and vellip the rotation
// handler that the nodes refuse with.
std::vector<engine::PackageInfo> packages() {
  return {carrowby::test::package(),
          {"vellip", vellip::load, {}, {"grundel"}, "mods/vellip"},
          {"naffett", naffett::load, {"grundel"}, {"vellip", "carrowby"}, "mods/naffett"}};
}

// The wall lies on the +z side of the frame's cell, the side on which the slab sits at facing 0.
constexpr Pos wall{0, 1, 3};
constexpr Pos F{0, 1, 2};  // a frame hung on the wall, facing 0
constexpr Pos P{2, 1, 0};  // a pedestal on the floor

class Frames : public ::testing::Test {
 protected:
  // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
  // allow.
  Frames() : play(grundel::test::play_options(packages())) {
    play.join("sam");
    play.join("eve", {-2, 1, 0});
    play.tw.set(wall, "grundel:stone");
    play.give("sam", 0, "naffett:frame");
    EXPECT_TRUE(play.client("sam").place(wall, F));
    play.give("sam", 0, "naffett:pedestal");
    EXPECT_TRUE(play.client("sam").place({2, 0, 0}, P));
  }
  engine::World& w() { return play.w(); }
  std::string item_at(Pos p) {
    const engine::NodeMeta* m = w().find_meta(p);
    // The marker keeps a node without metadata apart from one whose item text is empty.
    return m ? m->get_string("item") : "<no meta>";
  }
  // Right-click with the given hand.
  void click(Pos p, const std::string& hand, const std::string& who = "sam") {
    // Overwrites slot 0, the hand. A test that cares about what is left there after an earlier
    // click calls right_click_node itself.
    play.give(who, 0, hand);
    ASSERT_TRUE(play.client(who).right_click_node(p, p + Pos{0, 0, -1}));
  }
  std::vector<engine::ObjectHandle> displays_near(Vec3 c, double r = 2) {
    // The default radius of 2 keeps the two nodes apart: the pedestal's display is about 3.03 from
    // F, and the frame's about 3.13 from P.
    std::vector<engine::ObjectHandle> out;
    for (engine::ObjectHandle h : w().objects_within(c, r))
      if (h.entity_name() == naffett::DISPLAY) out.push_back(h);
    return out;
  }
  std::vector<carrowby::ItemEntity*> dropped_near(Vec3 c, double r = 1.5) {
    std::vector<carrowby::ItemEntity*> out;
    for (engine::ObjectHandle h : w().objects_within(c, r))
      if (auto* e = h.entity_as<carrowby::ItemEntity>()) out.push_back(e);
    return out;
  }
  std::string saved(engine::ObjectHandle h) { return h.entity()->on_save(); }

  grundel::test::Play play;
};

TEST_F(Frames, PlacedNodesCarryTheirHoverTexts) {
  EXPECT_EQ(w().node_name(w().get_node(F)), naffett::FRAME);
  EXPECT_EQ(w().get_node(F).state, 0);
  EXPECT_EQ(play.meta(F).get_string("infotext"), "Item frame (right-click to add/remove item)");
  EXPECT_EQ(play.meta(P).get_string("infotext"), "Pedestal (right-click to add/remove item)");
}

TEST_F(Frames, PutAndTakeATorch) {
  click(F, "grundel:torch 10");
  EXPECT_EQ(play.inv("sam").get_stack("main", 0).to_string(), "grundel:torch 9");
  EXPECT_EQ(item_at(F), "grundel:torch");
  auto shown = displays_near(Vec3(F));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(saved(shown[0]), "naffett:frame;grundel:torch");
  const Vec3 at = shown[0].get_pos();
  // At facing 0 the offset points along +z, towards the wall, and leaves x alone.
  EXPECT_NEAR(at.z, F.z + 6.5 / 16, 1e-9);
  EXPECT_NEAR(at.x, F.x, 1e-9);
  EXPECT_EQ(shown[0].properties()->textures, std::vector<std::string>{"grundel:torch"});
  EXPECT_EQ(shown[0].properties()->automatic_rotate, 0);

  // The hand still holds 9 torches, but a filled frame gives its item out before it takes another.
  // The torch is thrown into the world, so the hand stays at 9.
  ASSERT_TRUE(play.client("sam").right_click_node(F, F + Pos{0, 0, -1}));
  EXPECT_EQ(play.inv("sam").get_stack("main", 0).to_string(), "grundel:torch 9");
  EXPECT_EQ(item_at(F), "");
  EXPECT_TRUE(displays_near(Vec3(F)).empty());
  auto thrown = dropped_near(Vec3(F));
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0]->itemstring, "grundel:torch");
}

TEST_F(Frames, FrameDisplaySitsInFrontAlongItsFacing) {
  for (uint8_t f = 0; f < 4; ++f) {
    SCOPED_TRACE(int(f));
    w().swap_node(F, naffett::FRAME, f);
    play.meta(F).set_string("item", "grundel:apple");
    naffett::show(w(), F);
    auto shown = displays_near(Vec3(F));
    // The display of the previous facing must be gone. It sat 6.5 / 16, about 0.41, from the
    // centre, which is inside the search radius of 0.5, so show finds and replaces it.
    ASSERT_EQ(shown.size(), 1u);
    const Vec3 d = shown[0].get_pos() - Vec3(F);
    const Vec3 want = Vec3(engine::facedir_to_dir(f)) * (6.5 / 16);
    EXPECT_NEAR(d.x, want.x, 1e-9);
    EXPECT_NEAR(d.z, want.z, 1e-9);
    // Facing 0 gives a full turn and facing 1 three quarters of one. Both sides are reduced by a
    // full turn, so 2 pi and 0 compare as the same direction.
    const double yaw =
        std::fmod(2 * std::numbers::pi - f * std::numbers::pi / 2, 2 * std::numbers::pi);
    EXPECT_NEAR(std::fmod(shown[0].get_yaw(), 2 * std::numbers::pi), yaw, 1e-9);
  }
}

// The stored text is the whole item string, so wear and the item's own metadata must survive the
// way in and out.
TEST_F(Frames, WornToolAndWrittenBookComeBackUnchanged) {
  engine::ItemStack book("grundel:book_written");
  book.meta().set_string("book", "return {title = \"T\", text = \"hello\", owner = \"sam\"}");
  for (const std::string& item : {std::string("grundel:pick_steel 1 12345"), book.to_string()}) {
    SCOPED_TRACE(item);
    click(F, item);
    EXPECT_EQ(item_at(F), item);
    EXPECT_TRUE(play.inv("sam").get_stack("main", 0).empty());
    ASSERT_TRUE(play.client("sam").right_click_node(F, F + Pos{0, 0, -1}));
    auto thrown = dropped_near(Vec3(F));
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(thrown[0]->itemstring, item);
    // Without this the next pass would find two thrown items.
    thrown[0]->self().remove();
    play.tw.step();
  }
}

// Digging by a player and replacing the node from code are separate ways to lose it, and both must
// give the item back once.
TEST_F(Frames, DigAndRemovalDropTheItemPedestalOneCellUp) {
  struct Case {
    const char* what;
    Pos node;
    bool dig;
    Pos drop_at;
  };
  const std::vector<Case> cases = {
      {"frame dug", F, true, F},
      {"frame removed", F, false, F},
      {"pedestal dug", P, true, P + Pos{0, 1, 0}},
      {"pedestal removed", P, false, P + Pos{0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Remembered so that the node can be put back at the end of the pass for the case that shares
    // its cell.
    const std::string node = w().node_name(w().get_node(c.node));
    play.meta(c.node).set_string("item", "grundel:mese_crystal");
    naffett::show(w(), c.node);
    ASSERT_EQ(displays_near(Vec3(c.node)).size(), 1u);
    if (c.dig) {
      play.give("sam", 0, "grundel:pick_steel");
      ASSERT_TRUE(play.client("sam").dig(c.node));
    } else {
      w().set_node(c.node, "air");
    }
    EXPECT_TRUE(displays_near(Vec3(c.node)).empty());
    std::vector<carrowby::ItemEntity*> thrown;
    // The tiny radius pins the throw to the centre of the expected cell; an item thrown at the
    // pedestal's own cell would not be found.
    for (engine::ObjectHandle h : w().objects_within(Vec3(c.drop_at), 0.01))
      if (auto* e = h.entity_as<carrowby::ItemEntity>()) thrown.push_back(e);
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(thrown[0]->itemstring, "grundel:mese_crystal");
    thrown[0]->self().remove();
    play.tw.step();
    play.tw.set(c.node, node);
  }
}

TEST_F(Frames, PunchLeavesExactlyOneDisplay) {
  click(F, "grundel:torch");
  // Every punch removes the display and spawns a new one, so a removal that missed would show up
  // as a count above 1.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(play.client("sam").punch_node(F));
  EXPECT_EQ(displays_near(Vec3(F)).size(), 1u);
  // A lost display comes back on punch.
  displays_near(Vec3(F))[0].remove();
  ASSERT_TRUE(play.client("sam").punch_node(F));
  EXPECT_EQ(displays_near(Vec3(F)).size(), 1u);
}

TEST_F(Frames, PedestalShowsASwordTurningAboveIt) {
  click(P, "grundel:sword_steel");
  // A radius of 3 still leaves out anything at the frame, whose display spot is about 3.13 away.
  auto shown = displays_near(Vec3(P), 3);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(saved(shown[0]), "naffett:pedestal;grundel:sword_steel");
  // The top plate ends at 12 / 16 and the item floats 0.33 higher, 1.08 above the node's centre in
  // all.
  EXPECT_NEAR(shown[0].get_pos().y, P.y + 12.0 / 16 + 0.33, 1e-9);
  EXPECT_EQ(shown[0].properties()->automatic_rotate, 1);
}

// The pedestal's display floats 1.08 up, only 0.08 from the centre of the cell above, so it lies
// in the frame's search area too. The host name saved in each display is what stops one node from
// removing the other's.
TEST_F(Frames, FrameAbovePedestalKeepsBothDisplays) {
  const Pos above = P + Pos{0, 1, 0};
  click(P, "grundel:apple");
  play.tw.set(above, naffett::FRAME, 2);
  click(above, "grundel:torch");
  EXPECT_EQ(displays_near(Vec3(above)).size(), 2u);
  ASSERT_TRUE(play.client("sam").punch_node(above));
  ASSERT_TRUE(play.client("sam").punch_node(P));
  ASSERT_EQ(displays_near(Vec3(above)).size(), 2u);
  // Emptying the frame goes through drop, which must respect the host as show does: the apple's
  // display stays.
  ASSERT_TRUE(play.client("sam").right_click_node(above, above + Pos{0, 0, -1}));
  auto left = displays_near(Vec3(above));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(saved(left[0]), "naffett:pedestal;grundel:apple");
}

TEST_F(Frames, ProtectedRightClickChangesNothing) {
  // Filled before the protection is set, so that eve meets one empty and one filled node: neither
  // putting in nor taking out may work.
  click(P, "grundel:apple");
  play.protect(F, "sam");
  play.protect(P, "sam");
  click(F, "grundel:torch 5", "eve");
  EXPECT_EQ(item_at(F), "");
  EXPECT_EQ(play.inv("eve").get_stack("main", 0).to_string(), "grundel:torch 5");
  click(P, "grundel:torch 5", "eve");
  EXPECT_EQ(item_at(P), "grundel:apple");
  EXPECT_TRUE(dropped_near(Vec3(P), 2).empty());
}

// Taking one from an empty stack stores an empty text, which must count as no item.
TEST_F(Frames, EmptyHandOnAnEmptyFrameShowsNothing) {
  click(F, "");
  EXPECT_EQ(item_at(F), "");
  EXPECT_TRUE(displays_near(Vec3(F)).empty());
}

TEST_F(Frames, UnreadableItemStaysShowsNothingAndIsReportedOnce) {
  w().log().start_capture();
  // The count is not a number, so the text parses to an empty stack.
  play.meta(F).set_string("item", "grundel:torch many");
  naffett::show(w(), F);
  // The click goes to drop, since the text is not empty. As nothing could be parsed, nothing is
  // thrown and the text stays.
  ASSERT_TRUE(play.client("sam").right_click_node(F, F + Pos{0, 0, -1}));
  naffett::show(w(), F);
  EXPECT_EQ(item_at(F), "grundel:torch many");
  EXPECT_TRUE(displays_near(Vec3(F)).empty());
  EXPECT_TRUE(dropped_near(Vec3(F)).empty());
  int errors = 0;
  for (const engine::LogEntry& e : w().log().captured())
    if (e.level == engine::LogLevel::error) ++errors;
  // The text was read three times, by two shows and one click, but is reported once for this
  // position and text.
  EXPECT_EQ(errors, 1);
}

// A name that no package registered still parses, so it is not treated as unreadable: the item
// leaves the frame under its own name.
TEST_F(Frames, UnknownItemIsThrownAsItIs) {
  play.meta(F).set_string("item", "nosuch:thing");
  ASSERT_TRUE(play.client("sam").right_click_node(F, F + Pos{0, 0, -1}));
  EXPECT_EQ(item_at(F), "");
  auto thrown = dropped_near(Vec3(F));
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0]->itemstring, "nosuch:thing");
}

TEST_F(Frames, FrameWithAStrangeFacingKeepsItsItemUnshown) {
  // Facings above 3 have no place for a display. show then stops after removing old displays and
  // leaves the metadata as it is.
  w().swap_node(F, naffett::FRAME, 9);
  play.meta(F).set_string("item", "grundel:torch");
  naffett::show(w(), F);
  EXPECT_TRUE(displays_near(Vec3(F)).empty());
  EXPECT_EQ(item_at(F), "grundel:torch");
}

TEST_F(Frames, DisplayReadsItsSavedText) {
  struct Case {
    const char* saved;
    const char* again;
    const char* texture;
    double rotate;
  };
  // Host and item must both be present around the semicolon. If either is missing both stay empty,
  // the display saves as an empty text and keeps the registered texture "air". Only the pedestal
  // sets the rotation.
  const std::vector<Case> cases = {
      {"naffett:pedestal;grundel:torch", "naffett:pedestal;grundel:torch", "grundel:torch", 1},
      {"naffett:frame;grundel:apple", "naffett:frame;grundel:apple", "grundel:apple", 0},
      {"naffett:frame", "", "air", 0},
      {";grundel:apple", "", "air", 0},
      {"naffett:frame;", "", "air", 0},
      {"", "", "air", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    engine::ObjectHandle h = w().spawn_entity({-3, 3, -3}, naffett::DISPLAY, c.saved);
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(saved(h), c.again);
    EXPECT_EQ(h.properties()->textures, std::vector<std::string>{c.texture});
    EXPECT_EQ(h.properties()->automatic_rotate, c.rotate);
    h.remove();
  }
}

TEST_F(Frames, HostlessDisplayIsReplacedByTheNextShow) {
  // A text without a semicolon leaves the host empty, and show clears such a display from its
  // search area whichever node it is called for.
  w().spawn_entity(Vec3(F), naffett::DISPLAY, "broken");
  play.meta(F).set_string("item", "grundel:torch");
  naffett::show(w(), F);
  auto shown = displays_near(Vec3(F));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(saved(shown[0]), "naffett:frame;grundel:torch");
}

TEST_F(Frames, RotationToolIsRefused) {
  EXPECT_FALSE(vellip::rotate_node(w(), F, w().player("sam"), vellip::ROTATE_FACE));
  EXPECT_FALSE(vellip::rotate_node(w(), P, w().player("sam"), vellip::ROTATE_FACE));
  // A refusal must also leave the facing untouched.
  EXPECT_EQ(w().get_node(F).state, 0);
}

TEST_F(Frames, Recipes) {
  auto craft = [&](std::vector<std::string> grid) {
    std::vector<engine::ItemStack> items;
    // The grid is read row by row, three cells wide, and an empty string becomes an empty cell.
    for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
    return w()
        .registry()
        .crafts()
        .get_craft_result(engine::CraftMethod::normal, 3, items)
        .output.to_string();
  };
  const std::string s = "grundel:stick", p = "grundel:paper", st = "grundel:stone";
  EXPECT_EQ(craft({s, s, s, s, p, s, s, s, s}), naffett::FRAME);
  EXPECT_EQ(craft({st, st, st, "", st, "", st, st, st}), naffett::PEDESTAL);
}

TEST_F(Frames, RestoreBringsLostDisplaysBackUnlessSomethingStandsThere) {
  click(F, "grundel:torch");
  click(P, "grundel:apple");
  // Past the first interval, in which no block has had its turn yet.
  play.tw.run_for(15.5);
  // The radius of 5 around the frame reaches the pedestal's display too, so both are lost at once.
  for (engine::ObjectHandle h : displays_near(Vec3(F), 5)) h.remove();
  // Something standing in the pedestal's search area.
  engine::ObjectHandle stone =
      w().throw_item(Vec3(P + Pos{0, 1, 0}), engine::ItemStack("grundel:cobble"));
  ASSERT_TRUE(stone.valid());
  // Brought to rest so that it is still in the search area when the action runs; the count further
  // down confirms it.
  stone.entity_as<carrowby::ItemEntity>()->come_to_rest();
  play.tw.run_for(15.5);
  // The frame's display is back while the pedestal's is held up, so the obstacle counts for its
  // own node alone.
  EXPECT_EQ(displays_near(Vec3(F)).size(), 1u);
  ASSERT_TRUE(stone.valid());
  ASSERT_EQ(w().objects_within(Vec3(P + Pos{0, 1, 0}), naffett::SEARCH_RADIUS).size(), 1u);
  EXPECT_TRUE(displays_near(Vec3(P), 1.5).empty());
  // With the area clear, the next run of the action restores the pedestal's display from the
  // metadata, which was there all along.
  stone.remove();
  play.tw.run_for(15.5);
  EXPECT_EQ(displays_near(Vec3(P), 1.5).size(), 1u);
}

}  // namespace

namespace {

// holder sets the rotation handler only if vellip is present in the world, so without it the nodes
// must load and carry none.
TEST(FramesWithoutRotationTool, HaveNoRotationHandler) {
  engine::test::TestWorld tw(grundel::test::world_options(
      {{"naffett", naffett::load, {"grundel"}, {"vellip", "carrowby"}, "mods/naffett"}}));
  EXPECT_EQ(vellip::handler_of(*tw.w().node_def(naffett::FRAME)), nullptr);
  EXPECT_EQ(vellip::handler_of(*tw.w().node_def(naffett::PEDESTAL)), nullptr);
}

}  // namespace
