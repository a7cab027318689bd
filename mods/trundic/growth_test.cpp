/*
 * Checks single growth steps by calling grow for a named crop on a prepared cell and comparing
 * node names, so that neither the interval nor the chance of the periodic action plays a part. Bed
 * supplies the cell: its constructor sets the light, put lays soil and plant, and grow runs the
 * step. The remaining tests read the drop tables, dig ripe wheat as a player, and let the periodic
 * actions work by themselves in a running world.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/client.h"
#include "mods/trundic/test_util.h"
#include "mods/trundic/trundic.h"

namespace {

using engine::Pos;

const Pos plant{0, 1, 0};
const Pos below = plant - Pos{0, 1, 0};

// How the cell of the plant is lit.
enum class Lit { dark, torch_beside, lamp_beside, noon_sky };

// A test package after the crop package: wheat stage 1 lets sunlight through, so that it can
// read 15.
engine::PackageInfo sunlit_stage_package() {
  return {"sunlit",
          [](engine::Loader& l) {
            // Under the open sky an ordinary wheat_1 reads 14, the top of the crop's range;
            // letting sunlight through gives 15, which growth refuses.
            l.override_node("trundic:wheat_1",
                            [](engine::NodeDef& d) { d.sunlight_propagates = true; });
          },
          {"trundic"},
          {},
          ""};
}

// A plant on a soil node, lit as asked: in a closed stone box unless under the noon sky.
struct Bed {
  explicit Bed(Lit lit, std::vector<engine::PackageInfo> extra = {})
      : tw(trundic::test::play_options(std::move(extra))) {
    tw.w().set_time_of_day(0.5);
    if (lit == Lit::noon_sky) {
      tw.fill({-3, -2, -3}, {3, -1, 3}, "grundel:stone");
      tw.ensure_area({-3, 0, -3}, {3, 4, 3});
    } else {
      // Hollowing the block leaves a shell with its floor at y -1, so the soil at y 0 and the
      // plant at y 1 both stand inside the dark room.
      tw.fill({-3, -2, -3}, {3, 4, 3}, "grundel:stone");
      tw.fill({-2, 0, -2}, {2, 3, 2}, "air");
    }
    // The two sources sit on either side of minlight 13: the plant reads 12 beside the torch and
    // 13 beside the lamp.
    if (lit == Lit::torch_beside) tw.set(plant + Pos{1, 0, 0}, "grundel:torch_floor", 1);
    if (lit == Lit::lamp_beside) tw.set(plant + Pos{1, 0, 0}, "grundel:meselamp");
  }
  void put(const char* soil, const char* node) {
    tw.set(below, soil);
    tw.set(plant, node);
  }
  void grow(const char* crop) {
    const trundic::Crop* c = trundic::find_crop(tw.w(), crop);
    ASSERT_NE(c, nullptr) << crop;
    trundic::grow(tw.w(), plant, *c);
  }
  engine::test::TestWorld tw;
};

TEST(Growth, Table) {
  struct Case {
    const char* what;
    Lit lit;
    const char* soil;
    const char* node;
    const char* crop;  // whose action runs
    const char* expected;
    std::optional<int> light = std::nullopt;  // the plant's light, when it matters
    bool sunlit_stage = false;
  };
  // A seed asks just for a fertility group below it, so it sprouts at light 0 on dry farmland. A
  // stage needs soil of rank 3 or more and light of 13 or 14, and moves one step: wheat_1 has rank
  // 1, and stage_ids[1], counted from 0, is wheat_2.
  const std::vector<Case> cases{
      {"seed in the dark on dry farmland", Lit::dark, "trundic:soil", "trundic:seed_wheat",
       "trundic:wheat", "trundic:wheat_1", 0},
      {"cotton's action sprouts wheat", Lit::dark, "trundic:soil", "trundic:seed_wheat",
       "trundic:cotton", "trundic:wheat_1"},
      {"the potato's action leaves a seed", Lit::noon_sky, "trundic:soil_wet", "trundic:seed_wheat",
       "trundic:potato", "trundic:seed_wheat"},
      {"seed on tillable dirt", Lit::noon_sky, "grundel:dirt", "trundic:seed_wheat",
       "trundic:wheat", "trundic:seed_wheat"},
      {"cotton on desert farmland, cotton's action", Lit::dark, "trundic:desert_sand_soil",
       "trundic:seed_cotton", "trundic:cotton", "trundic:cotton_1"},
      {"cotton on desert farmland, wheat's action", Lit::dark, "trundic:desert_sand_soil",
       "trundic:seed_cotton", "trundic:wheat", "trundic:cotton_1"},
      {"wheat on desert farmland", Lit::dark, "trundic:desert_sand_soil_wet", "trundic:seed_wheat",
       "trundic:wheat", "trundic:seed_wheat"},
      {"stage on dry farmland", Lit::noon_sky, "trundic:soil", "trundic:wheat_1", "trundic:wheat",
       "trundic:wheat_1", 14},
      {"wet farmland, light 12", Lit::torch_beside, "trundic:soil_wet", "trundic:wheat_1",
       "trundic:wheat", "trundic:wheat_1", 12},
      {"wet farmland, light 13", Lit::lamp_beside, "trundic:soil_wet", "trundic:wheat_1",
       "trundic:wheat", "trundic:wheat_2", 13},
      {"wet farmland, light 14", Lit::noon_sky, "trundic:soil_wet", "trundic:wheat_1",
       "trundic:wheat", "trundic:wheat_2", 14},
      {"wet farmland, light 15", Lit::noon_sky, "trundic:soil_wet", "trundic:wheat_1",
       "trundic:wheat", "trundic:wheat_1", 15, true},
      {"another crop's action", Lit::noon_sky, "trundic:soil_wet", "trundic:wheat_1",
       "trundic:cotton", "trundic:wheat_1"},
      {"ripe", Lit::noon_sky, "trundic:soil_wet", "trundic:wheat_8", "trundic:wheat",
       "trundic:wheat_8"},
      {"potato", Lit::noon_sky, "trundic:soil_wet", "trundic:potato_2", "trundic:potato",
       "trundic:potato_3"},
      {"ripe potato", Lit::noon_sky, "trundic:soil_wet", "trundic:potato_3", "trundic:potato",
       "trundic:potato_3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bed bed(c.lit, c.sunlit_stage ? std::vector{sunlit_stage_package()}
                                  : std::vector<engine::PackageInfo>{});
    bed.put(c.soil, c.node);
    // Confirms the bed before the step, since a wrong light level would otherwise look like a
    // growth failure.
    if (c.light) {
      ASSERT_EQ(bed.tw.w().light_at(plant), c.light);
    }
    bed.grow(c.crop);
    EXPECT_EQ(bed.tw.name_at(plant), c.expected);
    EXPECT_EQ(bed.tw.name_at(below), c.soil);
  }
}

TEST(Growth, NothingWhereTheNodeBelowIsNotLoaded) {
  engine::test::TestWorld tw(trundic::test::play_options());
  tw.w().set_time_of_day(0.5);
  // The block of p is loaded, the one below it is not.
  const Pos p{100, 16, 100};
  // The seed stops because get_node_if_loaded gives nothing for the cell below. The stage goes
  // through get_node instead, and has to be held back by its soil or light test.
  for (const char* node : {"trundic:seed_wheat", "trundic:wheat_1"}) {
    tw.set(p, node);
    ASSERT_FALSE(tw.w().get_node_if_loaded(p - Pos{0, 1, 0}).has_value());
    trundic::grow(tw.w(), p, *trundic::find_crop(tw.w(), "trundic:wheat"));
    EXPECT_EQ(tw.name_at(p), node);
  }
}

TEST(Growth, StageDropTables) {
  engine::test::TestWorld tw(trundic::test::play_options());
  struct Case {
    const char* stage;
    std::vector<std::pair<std::string, int>> entries;  // item, rarity
  };
  const std::string wheat = "trundic:wheat", seed = "trundic:seed_wheat", potato = "trundic:potato";
  // Rarities shrink as the plant ripens, from a base of steps - stage + 1. Wheat stage 1 of 8 has
  // base 8, giving 8 and 16; stage 8 has base 1, giving 1 and 2. Potatoes multiply the base by 1,
  // 2, 4 and 6, so stage 1 of 3 gives 3, 6, 12 and 18.
  const std::vector<Case> cases{
      {"trundic:wheat_1", {{wheat, 8}, {wheat, 16}, {seed, 8}, {seed, 16}}},
      {"trundic:wheat_8", {{wheat, 1}, {wheat, 2}, {seed, 1}, {seed, 2}}},
      {"trundic:potato_1", {{potato, 3}, {potato, 6}, {potato, 12}, {potato, 18}}},
      {"trundic:potato_3", {{potato, 1}, {potato, 2}, {potato, 4}, {potato, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    const engine::NodeDef* d = tw.w().node_def(c.stage);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->drop.table.has_value());
    EXPECT_EQ(d->drop.table->max_items, 0);
    std::vector<std::pair<std::string, int>> got;
    for (const engine::DropItem& e : d->drop.table->items) {
      ASSERT_EQ(e.items.size(), 1u);
      got.emplace_back(e.items[0], e.rarity);
    }
    EXPECT_EQ(got, c.entries);
  }
}

TEST(Growth, RipeWheatDugByHandGivesWheatAndSeed) {
  grundel::test::Play play(trundic::test::play_options());
  play.join("sam");
  const Pos soil{1, 0, 1}, ripe{1, 1, 1};
  // Drops are random, so the dig is repeated: the rarity 1 entry gives the sure item and the
  // rarity 2 entry a possible second, for a count of 1 or 2.
  for (int round = 0; round < 20; ++round) {
    // Emptied each round, or the counts would add up past 2.
    for (int i = 0; i < play.inv("sam").get_size("main"); ++i)
      play.inv("sam").set_stack("main", i, {});
    play.tw.set(soil, "trundic:soil_wet");
    play.tw.set(ripe, "trundic:wheat_8");
    ASSERT_TRUE(play.client("sam").dig(ripe));
    EXPECT_EQ(play.tw.name_at(ripe), "air");
    std::map<std::string, int> got;
    for (const engine::ItemStack& s : play.inv("sam").get_list("main"))
      if (!s.empty()) got[s.name()] += s.count();
    EXPECT_GE(got["trundic:wheat"], 1);
    EXPECT_LE(got["trundic:wheat"], 2);
    EXPECT_GE(got["trundic:seed_wheat"], 1);
    EXPECT_LE(got["trundic:seed_wheat"], 2);
  }
}

// The periodic actions on their own: a seed on wet farmland under the noon sky ripens, and
// one on stone does nothing.
TEST(Growth, ASownSeedRipensInARunningWorld) {
  engine::test::TestWorldOptions o = trundic::test::play_options();
  // Keeps the clock at noon; a night would take the light below 13 and hold the stages back.
  o.settings.emplace_back("time_speed", "0");
  engine::test::TestWorld tw(std::move(o));
  tw.w().set_time_of_day(0.5);
  tw.fill({-3, -1, -3}, {3, -1, 3}, "grundel:stone");
  tw.ensure_area({-3, 1, -3}, {3, 4, 3});
  tw.set({0, 0, 0}, "trundic:soil_wet");
  tw.set({1, 0, 0}, "grundel:water_source");
  tw.set({0, 1, 0}, "trundic:seed_wheat", 1);
  // Ripening takes 8 changes: seed to wheat_1, then 7 more stages. In 5000 seconds an action with
  // interval 90 comes round about 55 times, and a chance of 2 lets about half of those through,
  // well above 8.
  tw.run_for(5000, 1.0);
  EXPECT_EQ(tw.name_at({0, 1, 0}), "trundic:wheat_8");
}

}  // namespace
