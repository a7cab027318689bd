/*
 * Loads a world with the mod and a small package of its own and checks what fence registration
 * leaves behind: node definitions, recipes and the caller's own definition. The package calls
 * register_fence twice, once with groups and sounds set and once without, and keeps both
 * definitions in a Seen that the fixture owns. The tests then read node definitions from the world
 * and lay out crafting grids through craft(). The last test uses the same kind of world for the
 * ladder and the rail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/raillike.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

// What a package sees of register_fence: the definition after the call.
struct Seen {
  // register_fence takes its definition by reference and may write into it, so both are kept: own
  // goes in with groups and sounds set, defaulted without.
  grundel::FenceDef own, defaulted;
};

engine::PackageInfo fence_package(Seen* seen) {
  return {"fencetest",
          [seen](engine::Loader& l) {
            seen->own = {"Stone Fence", "fencetest_stone.png", "grundel:cobble",
                         engine::Groups{{"cracky", 1}}, grundel::node_sound_stone_defaults()};
            grundel::register_fence(l, "fencetest:stone", seen->own);
            seen->defaulted = {"Plain Fence", "fencetest_plain.png", "grundel:dirt", std::nullopt,
                               std::nullopt};
            grundel::register_fence(l, "fencetest:plain", seen->defaulted);
          },
          {"grundel"},
          {},
          ""};
}

class Fences : public ::testing::Test {
 protected:
  // The grid is read as rows of three, so tests pass nine names from the top left onwards, with an
  // empty string for a free cell.
  engine::CraftResult craft(std::vector<std::string> grid) {
    std::vector<engine::ItemStack> items;
    for (auto& s : grid) items.push_back(engine::ItemStack::parse(s));
    return tw.w().registry().crafts().get_craft_result(engine::CraftMethod::normal, 3, items);
  }

  // Declared before tw, so that it exists when the package gets its address and outlives the world
  // built with that package.
  Seen seen;
  engine::test::TestWorld tw{grundel::test::world_options({fence_package(&seen)})};
};

TEST_F(Fences, TheFiveWoodenFencesTakeTheDefaults) {
  struct Case {
    const char* name;
    const char* description;
    const char* texture;
    const char* material;
  };
  const std::vector<Case> cases{
      {"grundel:fence_wood", "Wooden Fence", "grundel_wood.png", "grundel:wood"},
      {"grundel:fence_junglewood", "Junglewood Fence", "grundel_junglewood.png",
       "grundel:junglewood"},
      {"grundel:fence_pinewood", "Pine Wood Fence", "grundel_pine_wood.png", "grundel:pine_wood"},
      {"grundel:fence_acaciawood", "Acacia Wood Fence", "grundel_acacia_wood.png",
       "grundel:acacia_wood"},
      {"grundel:fence_birchwood", "Birch Wood Fence", "grundel_birch_wood.png",
       "grundel:birch_wood"},
  };
  // Compared as a whole below, so a group too many fails as well as a wrong rating.
  const engine::Groups defaults{
      {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"fuel", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::NodeDef* d = tw.w().node_def(c.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, c.description);
    EXPECT_EQ(d->tiles, std::vector<std::string>{c.texture});
    EXPECT_EQ(d->groups, defaults);
    EXPECT_EQ(d->node_sounds, grundel::node_sound_wood_defaults());
    // The overlay lies both under and over the wood texture; makealpha then turns the colour
    // 255,126,126 transparent, which cuts out the fence shape.
    EXPECT_EQ(d->inventory_image, std::string("grundel_fence_overlay.png^") + c.texture +
                                      "^grundel_fence_overlay.png^[makealpha:255,126,126");
    EXPECT_TRUE(d->sunlight_propagates);
    ASSERT_EQ(d->selection_box.fixed.size(), 1u);
    EXPECT_NEAR(d->selection_box.fixed[0].max.x, 1.0 / 7, 1e-12);
    const std::string S = "grundel:stick", M = c.material;
    auto r = craft({S, M, S, S, M, S, "", "", ""});
    EXPECT_EQ(r.output.to_string(), std::string(c.name) + " 4");
  }
}

TEST_F(Fences, OwnGroupsAndSoundsStayAndTheRecipeIsAdded) {
  const engine::NodeDef* d = tw.w().node_def("fencetest:stone");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->groups, (engine::Groups{{"cracky", 1}}));
  EXPECT_EQ(d->node_sounds, grundel::node_sound_stone_defaults());
  EXPECT_EQ(seen.own.groups, (engine::Groups{{"cracky", 1}}));
  const std::string S = "grundel:stick", M = "grundel:cobble";
  // Here the two rows lie at the bottom of the grid, in the wood test at the top: the recipe must
  // match in either place.
  EXPECT_EQ(craft({"", "", "", S, M, S, S, M, S}).output.to_string(), "fencetest:stone 4");
  // The defaults are written into the caller's definition.
  ASSERT_TRUE(seen.defaulted.groups.has_value());
  EXPECT_EQ(engine::group_of(*seen.defaulted.groups, "fuel"), 4);
  ASSERT_TRUE(seen.defaulted.sounds.has_value());
  EXPECT_EQ(*seen.defaulted.sounds, grundel::node_sound_wood_defaults());
}

TEST_F(Fences, LadderAndRail) {
  const engine::NodeDef* ladder = tw.w().node_def("grundel:ladder");
  ASSERT_NE(ladder, nullptr);
  EXPECT_TRUE(ladder->climbable);
  EXPECT_FALSE(ladder->walkable);
  EXPECT_EQ(ladder->paramtype2, engine::StateUse::wallmounted);
  EXPECT_EQ(ladder->groups,
            (engine::Groups{
                {"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 2}, {"fuel", 5}}));

  const engine::NodeDef* rail = tw.w().node_def("grundel:rail");
  ASSERT_NE(rail, nullptr);
  EXPECT_FALSE(rail->walkable);
  const int joins = engine::group_of(rail->groups, "connect_to_raillike");
  // Rails join by sharing the number raillike_group gives for a name: different for another name,
  // and the same again when asked twice.
  EXPECT_EQ(joins, engine::raillike_group(tw.w(), "rail"));
  EXPECT_NE(joins, engine::raillike_group(tw.w(), "another_track"));
  EXPECT_EQ(engine::raillike_group(tw.w(), "another_track"),
            engine::raillike_group(tw.w(), "another_track"));
  ASSERT_EQ(rail->selection_box.fixed.size(), 1u);
  EXPECT_NEAR(rail->selection_box.fixed[0].max.y, -0.5 + 1.0 / 16, 1e-12);
}

}  // namespace
