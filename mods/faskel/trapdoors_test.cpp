/*
 * Places a wooden and a steel trapdoor in a test world and checks how they answer clicks, digging,
 * rotation and drops. The fixture joins sam and eve, and its place helper puts an item on
 * floor_at, so the node lands one above, at T, where the tests look. Sam is the default placer,
 * which makes eve the stranger for the owner lock. The closing test builds its own world without
 * the rotation mod to see that no handler is attached there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/inventory/metadata.h"
#include "mods/faskel/test_util.h"

namespace {

using engine::Pos;

const std::string WOOD = "faskel:trapdoor";
const std::string STEEL = "faskel:trapdoor_steel";
constexpr Pos floor_at{2, 0, 0};
constexpr Pos T{2, 1, 0};

class Trapdoors : public ::testing::Test {
 protected:
  Trapdoors() {
    play.join("sam");
    play.join("eve", {0, 1, 1});
  }
  // Hands out five items so a test can read from the stack whether placing used one up. A failed
  // ASSERT here ends this helper, not the test that called it.
  void place(const std::string& item, int facing, const std::string& who = "sam") {
    play.give(who, 0, item + " 5");
    play.look(who, facing);
    ASSERT_TRUE(play.place_on(who, floor_at)) << item;
  }
  faskel::test::Play play;
};

TEST_F(Trapdoors, ToggleKeepsTheStateByteAndPlaysItsSounds) {
  place(WOOD, 2);
  EXPECT_EQ(play.name_at(T), WOOD);
  EXPECT_EQ(play.meta_of(T, "faskel_owner"), "");
  // Marked after placing, so the list holds just the sounds of the two clicks.
  uint64_t mark = play.w().outbox().mark();
  ASSERT_TRUE(play.click("sam", T));
  EXPECT_EQ(play.name_at(T), WOOD + "_open");
  EXPECT_EQ(play.state_at(T), 2);
  // Eve did not place it, yet may close it: the wooden one has no lock.
  ASSERT_TRUE(play.click("eve", T));
  EXPECT_EQ(play.name_at(T), WOOD);
  EXPECT_EQ(play.state_at(T), 2);
  auto sounds = play.sounds_since(mark);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0]->a, "faskel_door_open");
  EXPECT_EQ(sounds[1]->a, "faskel_door_close");
  EXPECT_DOUBLE_EQ(sounds[0]->gain, 0.3);
  EXPECT_DOUBLE_EQ(sounds[0]->max_hear_distance, 10);
  EXPECT_EQ(sounds[0]->pos, engine::Vec3(T));
}

TEST_F(Trapdoors, SteelTrapdoorAnswersOnlyItsOwner) {
  place(STEEL, 1);
  EXPECT_EQ(play.meta_of(T, "faskel_owner"), "sam");
  EXPECT_EQ(play.meta_of(T, "infotext"), "Owned by sam");
  EXPECT_EQ(play.hand("sam"), STEEL + " 4");

  play.click("eve", T);
  EXPECT_EQ(play.name_at(T), STEEL);
  // Sam digs with the same pick below, so a poor tool cannot be why eve fails.
  play.give("eve", 0, "grundel:pick_diamond");
  EXPECT_FALSE(play.client("eve").dig(T));
  EXPECT_EQ(play.name_at(T), STEEL);
  EXPECT_FALSE(vellip::rotate_node(play.w(), T, play.w().player("eve"), vellip::ROTATE_FACE));
  EXPECT_EQ(play.state_at(T), 1);

  // This works only if the owner entry outlives the swap to the open node.
  ASSERT_TRUE(play.click("sam", T));
  EXPECT_EQ(play.name_at(T), STEEL + "_open");
  // A face turn moves facing 1 to 2; the axis turn after it is refused and leaves 2 in place.
  EXPECT_TRUE(vellip::rotate_node(play.w(), T, play.w().player("sam"), vellip::ROTATE_FACE));
  EXPECT_EQ(play.state_at(T), 2);
  EXPECT_FALSE(vellip::rotate_node(play.w(), T, play.w().player("sam"), vellip::ROTATE_AXIS));
  EXPECT_EQ(play.state_at(T), 2);
  play.give("sam", 0, "grundel:pick_diamond");
  ASSERT_TRUE(play.client("sam").dig(T));
  EXPECT_EQ(play.name_at(T), "air");
  EXPECT_EQ(play.inv("sam").get_stack("main", 1).to_string(), STEEL) << "the open one drops T";
}

TEST_F(Trapdoors, SteelTrapdoorWithoutAnOwnerAnswersNobody) {
  // Setting the node directly skips after_place, so no owner is written.
  play.tw.set(T, STEEL);
  play.click("sam", T);
  EXPECT_EQ(play.name_at(T), STEEL);
}

TEST_F(Trapdoors, CreativePlacementOfTheSteelTrapdoorKeepsTheItem) {
  play.w().settings().set_bool("creative_mode", true);
  place(STEEL, 0);
  EXPECT_EQ(play.meta_of(T, "faskel_owner"), "sam");
  EXPECT_EQ(play.hand("sam"), STEEL + " 5");
}

TEST_F(Trapdoors, NoBlastHandlerSoAnExplosionTakesThemWithTheirDrops) {
  for (const std::string& name : {WOOD, WOOD + "_open", STEEL, STEEL + "_open"}) {
    SCOPED_TRACE(name);
    const engine::NodeDef* d = play.w().node_def(name);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->blast_handler);
    const std::vector<engine::ItemStack> drops = play.w().drops_of(play.w().make_node(name), "");
    ASSERT_EQ(drops.size(), 1u);
    // For a closed name find returns npos and substr keeps the whole name; for an open one it cuts
    // the ending.
    EXPECT_EQ(drops[0].name(), name.substr(0, name.find("_open")));
  }
}

TEST_F(Trapdoors, ShapesAndListing) {
  const engine::NodeDef* closed = play.w().node_def(WOOD);
  const engine::NodeDef* open = play.w().node_def(WOOD + "_open");
  ASSERT_TRUE(closed && open);
  EXPECT_EQ(closed->node_box.fixed[0].max.y, -0.4);
  EXPECT_EQ(open->node_box.fixed[0].min.z, 0.4);
  EXPECT_EQ(engine::group_of(closed->groups, "not_in_creative_inventory"), 0);
  EXPECT_EQ(engine::group_of(open->groups, "not_in_creative_inventory"), 1);
  EXPECT_EQ(closed->tiles[0], "faskel_trapdoor.png");
  EXPECT_EQ(closed->tiles[2], "faskel_trapdoor_side.png");
  EXPECT_EQ(open->tiles[0], "faskel_trapdoor_side.png");
  EXPECT_EQ(open->tiles[4], "faskel_trapdoor.png");
  EXPECT_FALSE(closed->is_ground_content);
  EXPECT_EQ(closed->paramtype2, engine::StateUse::facedir);
}

}  // namespace

namespace {

TEST(TrapdoorsWithoutRotationTool, HaveNoRotationHandler) {
  engine::test::TestWorld tw(grundel::test::world_options(
      {{"faskel", faskel::load, {"grundel"}, {"vellip"}, "mods/faskel"}}));
  // Without the package, register_trapdoor skips its rotation branch for both halves.
  EXPECT_EQ(vellip::handler_of(*tw.w().node_def("faskel:trapdoor")), nullptr);
  EXPECT_EQ(vellip::handler_of(*tw.w().node_def("faskel:trapdoor_steel_open")), nullptr);
  // Door halves turn through their own handler either way.
  EXPECT_NE(vellip::handler_of(*tw.w().node_def("faskel:door_wood_b_1")), nullptr);
}

}  // namespace
