/*
 * Runs the doors through a test world with two players, sam and eve, who place, click, dig and
 * rotate them at one fixed spot. Most tests place a door with the fixture's helper, act on one
 * half and then compare the node names and facings of both. Sounds are read from the outbox after
 * a mark taken before the action, and protection reports collect in a list the fixture owns.
 * Removal that the doors put off is seen only after the world is stepped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/properties.h"
#include "mods/faskel/test_util.h"

namespace {

using engine::Pos;

const std::string WOOD = "faskel:door_wood";
const std::string STEEL = "faskel:door_steel";
constexpr Pos floor_at{2, 0, 0};
constexpr Pos B{2, 1, 0};  // the bottom half placed on floor_at
constexpr Pos U{2, 2, 0};

// Each test gets its own fixture, so doors, settings and protected cells do not carry over from
// one test to the next.
class Doors : public ::testing::Test {
 protected:
  // The play world keeps a pointer to reports, and the tests read the violations from there.
  Doors() : play({grundel::test::report_package(&reports)}) {
    play.join("sam");
    play.join("eve", {0, 1, 1});
  }
  // A door of `item` placed by `who` on floor_at, facing `facing`.
  void place(const std::string& item, int facing = 0, const std::string& who = "sam") {
    // Slot 0 is the hand, so whatever was there is replaced. A failed ASSERT leaves only this
    // helper, and the calling test runs on.
    play.give(who, 0, item);
    play.look(who, facing);
    ASSERT_TRUE(play.place_on(who, floor_at)) << item;
  }
  // Adds up the stacks of the main list, so it does not matter which slot a dug door landed in.
  int count_of(const std::string& who, const std::string& item) {
    int n = 0;
    for (const engine::ItemStack& s : play.inv(who).get_list("main"))
      if (s.name() == item) n += s.count();
    return n;
  }
  // Declared before play because play is built with its address; members are destroyed in reverse
  // order, so it also outlives play.
  grundel::test::Reports reports;
  faskel::test::Play play;
};

// The facing stored in both halves equals the look direction 0 to 3. No door stands beside the
// spot, so the leaf stays in the first state and "right" is not written. Three items less the
// placed one leave two.
TEST_F(Doors, PlacedLeafFacesThePlacerWithBothHalves) {
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    play.w().remove_node(B);
    play.w().remove_node(U);
    play.give("sam", 0, WOOD + " 3");
    play.look("sam", f);
    ASSERT_TRUE(play.place_on("sam", floor_at));
    EXPECT_EQ(play.name_at(B), WOOD + "_b_1");
    EXPECT_EQ(play.name_at(U), WOOD + "_t_1");
    EXPECT_EQ(play.state_at(B), f);
    EXPECT_EQ(play.state_at(U), f);
    EXPECT_EQ(play.meta_of(B, "right"), "");
    EXPECT_EQ(play.hand("sam"), WOOD + " 2");
  }
}

// The second door finds the first one at {1, 1, 0} and starts in state 2 with "right" set on both
// of its halves.
TEST_F(Doors, BesideAnotherDoorItBecomesAMirroredLeafAndTheyOpenApart) {
  // Facing 0 looks for a door at x - 1.
  play.give("sam", 0, WOOD + " 2");
  play.look("sam", 0);
  ASSERT_TRUE(play.place_on("sam", {1, 0, 0}));
  ASSERT_TRUE(play.place_on("sam", floor_at));
  EXPECT_EQ(play.name_at(B), WOOD + "_b_2");
  EXPECT_EQ(play.name_at(U), WOOD + "_t_2");
  EXPECT_EQ(play.meta_of(B, "right"), "1");
  EXPECT_EQ(play.meta_of(U, "right"), "1");
  EXPECT_EQ(play.meta_of({1, 1, 0}, "right"), "");

  const uint64_t mark = play.w().outbox().mark();
  ASSERT_TRUE(play.click("sam", {1, 1, 0}));
  ASSERT_TRUE(play.click("sam", B));
  // The plain leaf turns a quarter one way, the mirrored one the other way.
  EXPECT_EQ(play.name_at({1, 1, 0}), WOOD + "_b_2");
  // From facing 0 the plain leaf goes to (0 + 1) % 4 = 1 and the mirrored one to (0 + 3) % 4 = 3.
  EXPECT_EQ(play.state_at({1, 1, 0}), 1);
  EXPECT_EQ(play.name_at(B), WOOD + "_b_1");
  EXPECT_EQ(play.state_at(B), 3);
  auto sounds = play.sounds_since(mark);
  ASSERT_EQ(sounds.size(), 2u);
  // Both clicks count as opening although the leaves change state in opposite directions, because
  // "right" reverses the meaning of the state.
  EXPECT_EQ(sounds[0]->a, "faskel_wooden_open");
  EXPECT_EQ(sounds[1]->a, "faskel_wooden_open");
}

// A blocked cell refuses silently, while a protected one is reported. The expected report is at B
// in both protected cases, since placing reports the bottom cell whichever of the two is
// protected.
TEST_F(Doors, RefusedPlacementKeepsTheStack) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"top cell blocked", [&] { play.tw.set(U, "grundel:stone"); }, false},
      {"bottom cell protected", [&] { play.protect(B); }, true},
      {"top cell protected", [&] { play.protect(U); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Protection, reports and the top cell are reset before each setup, so a case sees only its
    // own obstacle.
    play.protected_cells.clear();
    reports.seen.clear();
    play.tw.set(U, "air");
    c.setup();
    play.give("sam", 0, WOOD + " 2");
    EXPECT_FALSE(play.place_on("sam", floor_at));
    EXPECT_EQ(play.name_at(B), "air");
    EXPECT_EQ(play.hand("sam"), WOOD + " 2");
    if (c.reported)
      EXPECT_EQ(reports.seen, (std::vector<std::pair<Pos, std::string>>{{B, "sam"}}));
    else
      EXPECT_TRUE(reports.seen.empty());
  }
}

// The setting is read when the door is placed, so changing it after the world has started still
// takes effect. The single item stays in the hand.
TEST_F(Doors, CreativeModeKeepsTheItem) {
  play.w().settings().set_bool("creative_mode", true);
  place(WOOD);
  EXPECT_EQ(play.name_at(B), WOOD + "_b_1");
  EXPECT_EQ(play.hand("sam"), WOOD);
}

// The pointed door's own right-click handler runs before any placing is tried, so the click swings
// the door and the held stack comes back whole.
TEST_F(Doors, PointingAtANodeWithRightClickUsesItEvenWhileSneaking) {
  place(WOOD);
  for (bool sneak : {false, true}) {
    SCOPED_TRACE(sneak);
    engine::PlayerControls c;
    c.sneak = sneak;
    play.client("sam").set_controls(c);
    // The door swings once per round, from _b_1 to _b_2 and back, so the name is compared with the
    // one just before the click.
    const std::string before = play.name_at(B);
    play.give("sam", 0, WOOD + " 2");
    // The side of the bottom half.
    ASSERT_TRUE(play.client("sam").place(B, B + Pos{-1, 0, 0}));
    EXPECT_NE(play.name_at(B), before) << "the door swung";
    EXPECT_EQ(play.name_at(B + Pos{-1, 0, 0}), "air");
    EXPECT_EQ(play.hand("sam"), WOOD + " 2");
  }
}

// Starting at 3 tests the wrap in both directions: opening gives (3 + 1) % 4 = 0 and closing gives
// (0 + 3) % 4 = 3.
TEST_F(Doors, SwingCycleTurnsAndPlaysBothSounds) {
  place(WOOD, 3);
  uint64_t mark = play.w().outbox().mark();
  ASSERT_TRUE(play.click("sam", B));
  EXPECT_EQ(play.name_at(B), WOOD + "_b_2");
  EXPECT_EQ(play.name_at(U), WOOD + "_t_2");
  EXPECT_EQ(play.state_at(B), 0);
  EXPECT_EQ(play.state_at(U), 0);
  auto sounds = play.sounds_since(mark);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]->a, "faskel_wooden_open");
  // The sound comes from the half that was clicked: the bottom here, the top for the second click.
  EXPECT_EQ(sounds[0]->pos, engine::Vec3(B));
  EXPECT_DOUBLE_EQ(sounds[0]->gain, 0.3);
  EXPECT_DOUBLE_EQ(sounds[0]->max_hear_distance, 15);

  mark = play.w().outbox().mark();
  ASSERT_TRUE(play.click("sam", U));
  EXPECT_EQ(play.name_at(B), WOOD + "_b_1");
  EXPECT_EQ(play.name_at(U), WOOD + "_t_1");
  EXPECT_EQ(play.state_at(B), 3);
  EXPECT_EQ(play.state_at(U), 3);
  sounds = play.sounds_since(mark);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]->a, "faskel_wooden_close");
  EXPECT_EQ(sounds[0]->pos, engine::Vec3(U));
}

// Builds the mirrored leaf by hand, with no neighbour door. From state 2 and facing 1 it opens to
// (1 + 3) % 4 = 0, then closes to (0 + 1) % 4 = 1.
TEST_F(Doors, MirroredLeafOpensToTheFirstStateWithTheOpeningSound) {
  place(WOOD, 1);
  play.meta(B).set_string("right", "1");
  play.meta(U).set_string("right", "1");
  play.w().swap_node(B, WOOD + "_b_2", 1);
  play.w().swap_node(U, WOOD + "_t_2", 1);
  uint64_t mark = play.w().outbox().mark();
  ASSERT_TRUE(play.click("sam", B));
  EXPECT_EQ(play.name_at(B), WOOD + "_b_1");
  EXPECT_EQ(play.state_at(B), 0);
  ASSERT_TRUE(play.click("sam", B));
  EXPECT_EQ(play.name_at(B), WOOD + "_b_2");
  EXPECT_EQ(play.state_at(B), 1);
  auto sounds = play.sounds_since(mark);
  ASSERT_EQ(sounds.size(), 2u);
  // State 2 with "right" set opens; state 1 with it set closes.
  EXPECT_EQ(sounds[0]->a, "faskel_wooden_open");
  EXPECT_EQ(sounds[1]->a, "faskel_wooden_close");
}

// "yes" must count as not mirrored. Were it read as nonzero, this click from state 1 would play
// the closing sound.
TEST_F(Doors, NonNumericRightReadsZero) {
  place(WOOD);
  play.meta(B).set_string("right", "yes");
  const uint64_t mark = play.w().outbox().mark();
  ASSERT_TRUE(play.click("sam", B));
  auto sounds = play.sounds_since(mark);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]->a, "faskel_wooden_open");
}

// The top is a door half, but in the other state, so it is not the partner the bottom asks for and
// neither cell changes.
TEST_F(Doors, HalfWithoutItsPartnerDoesNotSwing) {
  place(WOOD);
  play.w().set_node_raw(U, play.w().make_node(WOOD + "_t_2"));
  play.click("sam", B);
  EXPECT_EQ(play.name_at(B), WOOD + "_b_1");
  EXPECT_EQ(play.name_at(U), WOOD + "_t_2");
}

// Placing writes the owner to both halves, and each action checks the half it was used on, so the
// test mixes top and bottom.
TEST_F(Doors, SteelDoorAnswersOnlyItsOwner) {
  place(STEEL);
  for (Pos p : {B, U}) {
    EXPECT_EQ(play.meta_of(p, "faskel_owner"), "sam");
    EXPECT_EQ(play.meta_of(p, "infotext"), "Owned by sam");
  }
  // A stranger: right-click, dig and the rotation tool all do nothing.
  play.click("eve", B);
  EXPECT_EQ(play.name_at(B), STEEL + "_b_1");
  // The same pick digs the door for sam below, so eve's failure comes from the ownership check and
  // not from the tool.
  play.give("eve", 0, "grundel:pick_diamond");
  EXPECT_FALSE(play.client("eve").dig(U));
  EXPECT_EQ(play.name_at(U), STEEL + "_t_1");
  EXPECT_FALSE(vellip::rotate_node(play.w(), B, play.w().player("eve"), vellip::ROTATE_FACE));
  EXPECT_EQ(play.state_at(B), 0);

  // The owner.
  ASSERT_TRUE(play.click("sam", U));
  EXPECT_EQ(play.name_at(B), STEEL + "_b_2");
  // This happens after a swing, so it also shows that the owner marker survives the exchange of
  // nodes.
  EXPECT_TRUE(vellip::rotate_node(play.w(), B, play.w().player("sam"), vellip::ROTATE_FACE));
  play.give("sam", 0, "grundel:pick_diamond");
  ASSERT_TRUE(play.client("sam").dig(B));
  EXPECT_EQ(play.name_at(B), "air");
  EXPECT_EQ(play.name_at(U), "air");
  // The door is dug in state 2, whose bottom half drops the same item. Placing used up the first
  // one, so exactly one is left.
  EXPECT_EQ(count_of("sam", STEEL), 1);
}

// Setting the nodes directly skips the placing code that writes the owner, so the marker is empty
// and matches no name.
TEST_F(Doors, SteelDoorWithoutAnOwnerAnswersNobody) {
  play.tw.set(B, STEEL + "_b_1");
  play.tw.set(U, STEEL + "_t_1");
  play.click("sam", B);
  EXPECT_EQ(play.name_at(B), STEEL + "_b_1");
}

TEST_F(Doors, DiggingEitherHalfTakesBothAndGivesOneDoor) {
  for (Pos half : {B, U}) {
    SCOPED_TRACE(engine::pos_to_string(half));
    // Clears what the previous round left, so the count starts from nothing.
    play.inv("sam").set_list("main", std::vector<engine::ItemStack>(32));
    place(WOOD);
    play.give("sam", 0, "");
    ASSERT_TRUE(play.client("sam").dig(half));
    EXPECT_EQ(play.name_at(B), "air");
    EXPECT_EQ(play.name_at(U), "air");
    EXPECT_EQ(count_of("sam", WOOD), 1);
    // The steps let the check put off by the removed top run; it must not hand out a second door.
    play.tw.step(2);
    EXPECT_EQ(count_of("sam", WOOD), 1);
  }
}

// Losing the top this way is not a dig, so the bottom is removed without giving the door back.
TEST_F(Doors, ReplacedTopTakesTheBottomOnTheNextStep) {
  place(WOOD);
  play.tw.set(U, "grundel:stone");
  EXPECT_EQ(play.name_at(B), WOOD + "_b_1") << "not before the next step";
  play.tw.step();
  EXPECT_EQ(play.name_at(B), "air");
  EXPECT_EQ(play.name_at(U), "grundel:stone");
  EXPECT_EQ(count_of("sam", WOOD), 0);
}

// The pending check expects _b_1 below. The swap to _b_2 happens before the step, so the bottom no
// longer matches and stays, even with air above it.
TEST_F(Doors, ReplacedTopLeavesABottomThatChangedMeanwhile) {
  place(WOOD);
  play.tw.set(U, "air");
  play.w().swap_node(B, WOOD + "_b_2");
  play.tw.step();
  EXPECT_EQ(play.name_at(B), WOOD + "_b_2");
}

// The deferred check belongs to the top half alone, so replacing the bottom sets off nothing.
TEST_F(Doors, ReplacedBottomLeavesTheTopStanding) {
  place(WOOD);
  play.tw.set(B, "grundel:stone");
  play.tw.step(2);
  EXPECT_EQ(play.name_at(U), WOOD + "_t_1");
}

TEST_F(Doors, BlastRemovesAWoodenDoorWithoutDropsAndSparesSteel) {
  place(WOOD);
  const engine::NodeDef& wood = play.w().def(play.w().get_node(U));
  ASSERT_TRUE(wood.blast_handler);
  // Called on the top, it must also take the bottom.
  wood.blast_handler(play.w(), U, 1.0);
  EXPECT_EQ(play.name_at(B), "air");
  EXPECT_EQ(play.name_at(U), "air");
  play.tw.step(2);
  // Both players may be in range; anything beyond them would be a dropped item.
  EXPECT_TRUE(play.w().objects_within(engine::Vec3(B), 3).size() <= 2) << "players only";
  for (engine::ObjectHandle h : play.w().objects_within(engine::Vec3(B), 3))
    EXPECT_TRUE(h.is_player());

  place(STEEL);
  const engine::NodeDef& steel = play.w().def(play.w().get_node(B));
  ASSERT_TRUE(steel.blast_handler);
  steel.blast_handler(play.w(), B, 1.0);
  EXPECT_EQ(play.name_at(B), STEEL + "_b_1");
  EXPECT_EQ(play.name_at(U), STEEL + "_t_1");
}

// Calls the door's handler directly with odd proposed values to show that they are ignored: the
// facing goes from 3 to 0 and then to 1, whichever half is used.
TEST_F(Doors, RotationToolTurnsBothHalvesAQuarterInFaceModeOnly) {
  place(WOOD, 3);
  engine::ObjectHandle sam = play.w().player("sam");
  struct Case {
    const char* what;
    Pos at;
    vellip::Mode mode;
    uint8_t proposed;
    bool turned;
  };
  const std::vector<Case> cases = {
      {"axis mode", B, vellip::ROTATE_AXIS, 4, false},
      {"face mode from the bottom", B, vellip::ROTATE_FACE, 17, true},
      {"face mode from the top", U, vellip::ROTATE_FACE, 2, true},
  };
  // Carried from case to case, since each successful turn starts from the last one.
  int facing = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const vellip::Rotation r{c.at, play.w().get_node(c.at), sam, c.mode, c.proposed};
    const vellip::Handler* h = vellip::handler_of(play.w().def(r.node));
    ASSERT_TRUE(h);
    EXPECT_EQ((*h)(play.w(), r), c.turned);
    if (c.turned) facing = (facing + 1) % 4;
    EXPECT_EQ(play.state_at(B), facing);
    EXPECT_EQ(play.state_at(U), facing);
    EXPECT_EQ(play.name_at(B), WOOD + "_b_1");
  }

  // A protected partner refuses with a report there; a missing partner refuses.
  play.protect(U);
  EXPECT_FALSE(vellip::rotate_node(play.w(), B, sam, vellip::ROTATE_FACE));
  EXPECT_EQ(reports.seen, (std::vector<std::pair<Pos, std::string>>{{U, "sam"}}));
  EXPECT_EQ(play.state_at(B), facing);
  play.protected_cells.clear();
  play.w().set_node_raw(U, play.w().make_node("air"));
  EXPECT_FALSE(vellip::rotate_node(play.w(), B, sam, vellip::ROTATE_FACE));
  EXPECT_EQ(play.state_at(B), facing);
}

// The item itself has no groups; they are put on the four halves. Only the bottom halves drop
// something.
TEST_F(Doors, RegisteredFamiliesAndRecipes) {
  for (const char* door : {"faskel:door_wood", "faskel:door_steel", "faskel:door_glass",
                           "faskel:door_obsidian_glass"}) {
    SCOPED_TRACE(door);
    const engine::ItemDef* item = play.w().item_def(door);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->groups.empty());
    for (const char* half : {"_b_1", "_t_1", "_b_2", "_t_2"}) {
      const engine::NodeDef* d = play.w().node_def(std::string(door) + half);
      ASSERT_TRUE(d) << half;
      EXPECT_EQ(engine::group_of(d->groups, "not_in_creative_inventory"), 1);
      EXPECT_EQ(engine::group_of(d->groups, "door"), 1);
      // half[1] is the letter after the underscore, b for a bottom half.
      EXPECT_EQ(play.w().drops_of(play.w().make_node(std::string(door) + half), "").size(),
                half[1] == 'b' ? 1u : 0u);
    }
  }
  const engine::NodeDef* b2 = play.w().node_def("faskel:door_glass_b_2");
  ASSERT_TRUE(b2);
  EXPECT_TRUE(b2->sunlight_propagates);
  // In the second state the flipped texture comes fifth and the plain one sixth.
  EXPECT_EQ(b2->tiles[4], "faskel_glass_b.png^[transformfx");
  EXPECT_EQ(b2->tiles[5], "faskel_glass_b.png");

  const std::string W = "grundel:wood", I = "grundel:steel_ingot", G = "grundel:glass";
  // The width decides the shape: six wood at width 2 make three rows of two, a door, and at width
  // 3 two rows of three, a pair of trapdoors.
  EXPECT_EQ(play.craft({W, W, W, W, W, W}, 2), "faskel:door_wood");
  EXPECT_EQ(play.craft({I, I, I, I, I, I}, 2), "faskel:door_steel");
  EXPECT_EQ(play.craft({G, G, G, G, G, G}, 2), "faskel:door_glass");
  EXPECT_EQ(play.craft({W, W, W, W, W, W}, 3), "faskel:trapdoor 2");
  EXPECT_EQ(play.craft({I, I, I, I}, 2), "faskel:trapdoor_steel");
}

}  // namespace
