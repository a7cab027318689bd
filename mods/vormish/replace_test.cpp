/*
 * Checks how old upside-down nodes are replaced, with the setting on and with it off. The setting
 * is read while the packages load and decides whether the old nodes and the replacing action are
 * registered at all, so each case builds its world with the setting already given. The tests then
 * place old nodes, let the world run past two intervals and compare names and state bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "mods/vormish/test_util.h"
#include "mods/vormish/vormish.h"

namespace {

using engine::Pos;

TEST(OldUpsideDownNodes, ReplacedWithTheSettingOn) {
  engine::test::TestWorld tw(
      vormish::test::play_options({}, {{"enable_stairs_replace_abm", "true"}}));
  const engine::Registry& reg = tw.w().registry();
  const engine::NodeDef* old = reg.node("vormish:slab_stoneupside_down");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->description, "");
  // This group is what the replacing action selects its nodes by.
  EXPECT_EQ(old->groups, (engine::Groups{{"slabs_replace", 1}}));
  ASSERT_NE(old->extras.get<std::string>(vormish::replace_name_field), nullptr);
  EXPECT_EQ(*old->extras.get<std::string>(vormish::replace_name_field), "vormish:slab_stone");
  EXPECT_NE(reg.node("vormish:stair_goldblockupside_down"), nullptr);

  struct Case {
    Pos pos;
    const char* old;
    uint8_t state;
    const char* expected;
    uint8_t expected_state;
  };
  // The expected byte is the entry for state % 4 in {20, 23, 22, 21}. State 1 gives 23 and state 3
  // gives 21; 23 and 255 both leave a remainder of 3, so they give 21 as well.
  const std::vector<Case> cases{
      {{0, 0, 0}, "vormish:slab_stoneupside_down", 0, "vormish:slab_stone", 20},
      {{1, 0, 0}, "vormish:stair_woodupside_down", 0, "vormish:stair_wood", 20},
      {{2, 0, 0}, "vormish:stair_woodupside_down", 1, "vormish:stair_wood", 23},
      {{3, 0, 0}, "vormish:stair_woodupside_down", 2, "vormish:stair_wood", 22},
      {{4, 0, 0}, "vormish:stair_woodupside_down", 3, "vormish:stair_wood", 21},
      // A damaged state byte keeps only its turn.
      {{5, 0, 0}, "vormish:stair_cobbleupside_down", 23, "vormish:stair_cobble", 21},
      {{6, 0, 0}, "vormish:stair_cobbleupside_down", 255, "vormish:stair_cobble", 21},
  };
  for (const Case& c : cases) tw.set(c.pos, c.old, c.state);
  // The first interval gives no block its turn yet; the second gives each one.
  tw.run_for(16.2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old + std::string(" ") + std::to_string(c.state));
    EXPECT_EQ(tw.name_at(c.pos), c.expected);
    EXPECT_EQ(tw.w().get_node(c.pos).state, c.expected_state);
  }
}

TEST(OldUpsideDownNodes, NoneWithTheSettingOffOrMalformed) {
  for (const char* value : {"false", "yes please", ""}) {
    SCOPED_TRACE(value);
    std::vector<std::pair<std::string, std::string>> settings;
    // The empty string stands for a setting that is not given at all, so the list stays empty in
    // that round.
    if (*value) settings.emplace_back("enable_stairs_replace_abm", value);
    engine::test::TestWorld tw(vormish::test::play_options({}, settings));
    EXPECT_EQ(tw.w().registry().node("vormish:slab_stoneupside_down"), nullptr);
    EXPECT_EQ(tw.w().registry().node("vormish:stair_woodupside_down"), nullptr);
    // An old node from a world saved with the setting on stays as it was.
    const engine::content_t id =
        tw.w().registry_mut().intern_unknown("vormish:slab_stoneupside_down");
    tw.ensure_area({0, 0, 0}, {0, 0, 0});
    // Written raw under an interned unknown id, because with the setting off no definition for
    // this name is registered.
    tw.w().set_node_raw({0, 0, 0}, engine::Node{id, 0, 0});
    // As long as in the test with the setting on, so a node left unchanged here was not merely
    // short of time.
    tw.run_for(16.2);
    EXPECT_EQ(tw.name_at({0, 0, 0}), "vormish:slab_stoneupside_down");
  }
}

}  // namespace
