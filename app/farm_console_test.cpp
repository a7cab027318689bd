// Farming tried through the console as a new player would on a fresh flat world: the starter
// pickaxe, a hoe, a water bucket, wheat grown from seed and harvested, a red mushroom eaten.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/game_console_test_util.h"
#include "app/world_setup.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/server/players.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app {
namespace {

class FarmConsole : public ::testing::Test, public test::GameConsole {
 protected:
  // With these settings sam already owns a steel pickaxe on joining, before a `give` has run, and
  // that shifts the later items by one slot.
  FarmConsole()
      : GameConsole(Settings{{"time_speed", "0"}, {"yarrick", "true"}, {"active_radius", "1"}}) {}
};

// Slot numbers follow from the order of events: pickaxe 1, hoe 2, dug dirt 3, bucket 4, seed 5.
// The mushroom lands in slot 7 because the harvest fills two slots before it. Water goes into the
// hole at (3,8,0), right beside the soil at (2,8,0), which is wet after the wait. Eating the
// mushroom takes sam from 20 to 14.
TEST_F(FarmConsole, FromSeedToHarvest) {
  ASSERT_TRUE(started) << tw.server().load_error();
  session({
      {"join sam", "ok sam joined"},
      {"inv player main", "ok main: 1=grundel:pick_steel"},
      {"give trundic:hoe_wood", "ok"},
      {"wield 2", "ok wielding trundic:hoe_wood"},
      {"use 2,8,0", "ok"},
      {"node 2,8,0", "ok trundic:soil "},
      {"dig 3,8,0", "ok dug grundel:dirt_with_grass at (3,8,0)"},
      {"give plimsett:bucket_water", "ok"},
      {"wield 4", "ok wielding plimsett:bucket_water"},
      {"place 3,7,0 +y",
       "ok placing of plimsett:bucket_water by its own handler: placed grundel:water_source at "
       "(3,8,0)"},
      {"inv player main",
       "ok main: 1=grundel:pick_steel, 2=trundic:hoe_wood 1 2259, 3=grundel:dirt, "
       "4=plimsett:bucket_empty"},
      {"give trundic:seed_wheat", "ok"},
      {"wield 5", "ok wielding trundic:seed_wheat"},
      {"place 2,8,0 +y",
       "ok placing of trundic:seed_wheat by its own handler: placed trundic:seed_wheat at (2,9,0)"},
      {"time 0.24", "ok"},
      {"wait 3600", "ok"},
      {"node 2,8,0", "ok trundic:soil_wet "},
      {"node 2,9,0", "ok trundic:wheat_8 "},
      {"dig 2,9,0", "ok dug trundic:wheat_8"},
      {"give pellick:mushroom_red", "ok"},
      {"wield 7", "ok wielding pellick:mushroom_red"},
      {"use", "ok"},
      {"hp", "ok sam hp 14"},
  });
  // The hand-out at joining must also be logged, at action level.
  EXPECT_TRUE(tw.w().log().captured_contains(engine::LogLevel::action,
                                             "Giving initial stuff to player sam"));
  const engine::Inventory& inv = tw.w().player_record("sam")->inventory;
  // The harvest is checked by presence, without slot or amount, so these lines hold for one wheat
  // or several.
  EXPECT_TRUE(inv.contains_item("main", engine::ItemStack("trundic:wheat")));
  EXPECT_TRUE(inv.contains_item("main", engine::ItemStack("trundic:seed_wheat")));
}

}  // namespace
}  // namespace app
