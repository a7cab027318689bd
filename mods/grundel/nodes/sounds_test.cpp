/*
 * Checks the sound helpers in two ways. One table-driven test calls each helper with no argument
 * and compares the entries with the expected row. The others start from tables that already hold
 * some entries, to show that these survive both the material step and the general step, that an
 * empty sound name counts as an entry, and that the reference form works in place.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mods/grundel/grundel.h"

namespace {

using engine::NodeSounds;
using engine::SoundSpec;
using Opt = std::optional<SoundSpec>;

struct HelperCase {
  const char* name;
  // This pointer type picks the overload without arguments out of each helper's three.
  NodeSounds (*helper)();
  // The order here is footstep, dig, dug, place, so the initializers below give dig before dug;
  // nullopt means the entry must be absent.
  Opt footstep, dig, dug, place;
};

TEST(GrundelSounds, EachHelperFillsItsRow) {
  // Hard place is the general fallback, expected where a material sets no place sound; soft place
  // is expected for dirt, sand and leaves, which name their own.
  const Opt hard_place = SoundSpec{"grundel_place_node_hard", 1.0};
  const Opt soft_place = SoundSpec{"grundel_place_node", 1.0};
  const std::vector<HelperCase> cases{
      {"defaults", grundel::node_sound_defaults, SoundSpec{"", 1.0}, std::nullopt,
       SoundSpec{"grundel_dug_node", 0.25}, hard_place},
      {"stone", grundel::node_sound_stone_defaults, SoundSpec{"grundel_hard_footstep", 0.5},
       std::nullopt, SoundSpec{"grundel_hard_footstep", 1.0}, hard_place},
      {"dirt", grundel::node_sound_dirt_defaults, SoundSpec{"grundel_dirt_footstep", 1.0},
       std::nullopt, SoundSpec{"grundel_dirt_footstep", 1.5}, soft_place},
      {"sand", grundel::node_sound_sand_defaults, SoundSpec{"grundel_sand_footstep", 0.8},
       SoundSpec{"grundel_sand_footstep", 1.8}, SoundSpec{"grundel_sand_footstep", 0.8},
       soft_place},
      {"wood", grundel::node_sound_wood_defaults, SoundSpec{"grundel_wood_footstep", 0.5},
       std::nullopt, SoundSpec{"grundel_wood_footstep", 1.0}, hard_place},
      {"leaves", grundel::node_sound_leaves_defaults, SoundSpec{"grundel_grass_footstep", 0.35},
       SoundSpec{"grundel_dig_crumbly", 0.4}, SoundSpec{"grundel_grass_footstep", 0.7}, soft_place},
      {"glass", grundel::node_sound_glass_defaults, SoundSpec{"grundel_glass_footstep", 0.5},
       std::nullopt, SoundSpec{"grundel_break_glass", 1.0}, hard_place},
      {"snow", grundel::node_sound_snow_defaults, SoundSpec{"grundel_snow_footstep", 0.15},
       std::nullopt, SoundSpec{"grundel_snow_footstep", 0.75}, hard_place},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NodeSounds t = c.helper();
    EXPECT_EQ(t.footstep, c.footstep);
    EXPECT_EQ(t.dig, c.dig);
    EXPECT_EQ(t.dug, c.dug);
    EXPECT_EQ(t.place, c.place);
    // No helper fills this entry, so it must be absent in all the cases.
    EXPECT_EQ(t.place_failed, std::nullopt);
  }
}

TEST(GrundelSounds, SilentFootstepIsAnEntryNotAnAbsence) {
  NodeSounds t = grundel::node_sound_defaults();
  // The entry must exist before its name is read; a missing footstep and a silent one are
  // different results.
  ASSERT_TRUE(t.footstep.has_value());
  EXPECT_EQ(t.footstep->name, "");
  EXPECT_FALSE(t.dig.has_value());
}

TEST(GrundelSounds, GivenEntriesWinAndOthersStayUntouched) {
  // Two entries are given and three left open: dug and place should be filled from the dirt row,
  // while dig stays absent because that row has none.
  NodeSounds t;
  t.footstep = SoundSpec{"grundel_grass_footstep", 0.2};
  t.place_failed = SoundSpec{"own_sound", 0.3};
  NodeSounds& r = grundel::node_sound_dirt_defaults(t);
  // Comparing addresses shows that the helper returned the caller's table and not a copy.
  EXPECT_EQ(&r, &t);
  EXPECT_EQ(t.footstep, (SoundSpec{"grundel_grass_footstep", 0.2}));
  EXPECT_EQ(t.dug, (SoundSpec{"grundel_dirt_footstep", 1.5}));
  EXPECT_EQ(t.place, (SoundSpec{"grundel_place_node", 1.0}));
  EXPECT_EQ(t.place_failed, (SoundSpec{"own_sound", 0.3}));
  EXPECT_FALSE(t.dig.has_value());
}

TEST(GrundelSounds, GivenSilenceIsKept) {
  // A silent entry the caller chose must not be taken for a missing one.
  NodeSounds t;
  t.dug = SoundSpec{"", 1.0};
  grundel::node_sound_stone_defaults(t);
  EXPECT_EQ(t.dug, (SoundSpec{"", 1.0}));
  // The silent dug entry does not stop the rest: footstep was absent, so it still comes from the
  // stone row.
  EXPECT_EQ(t.footstep, (SoundSpec{"grundel_hard_footstep", 0.5}));
}

TEST(GrundelSounds, MaterialHelperLeavesGeneralPlaceToDefaults) {
  // A caller's own place sound survives the general step too.
  NodeSounds t;
  // The glass row names no place sound, so the general step is the one that meets this entry and
  // must leave it alone.
  t.place = SoundSpec{"mine", 0.5};
  grundel::node_sound_glass_defaults(t);
  EXPECT_EQ(t.place, (SoundSpec{"mine", 0.5}));
  EXPECT_EQ(t.dug, (SoundSpec{"grundel_break_glass", 1.0}));
}

}  // namespace
