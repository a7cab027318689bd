// The food of the game tried through the console as a player would: milk from a water bucket,
// a cake baked in a furnace and eaten.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/game_console_test_util.h"
#include "app/world_setup.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"
#include "mods/sorvid_basic/test_util.h"

namespace app {
namespace {

// A fresh flat world with the whole game (the buckets standing in while the game lacks them),
// its load lines captured, and a console on it.
class FoodConsole : public ::testing::Test, public test::GameConsole {
 protected:
  explicit FoodConsole(std::vector<std::pair<std::string, std::string>> settings = {})
      : GameConsole(std::move(settings), sorvid_basic::test::game_with_buckets()) {}
};

TEST_F(FoodConsole, MilkFromAWaterBucketAndACakeFromTheFurnace) {
  ASSERT_TRUE(started) << tw.server().load_error();
  EXPECT_EQ(std::count(printed().begin(), printed().end(), "Sorvid Mod - Version 2.3"), 1);
  session({
      {"join sam", "ok"},
      {"give grundel:sand", "ok gave sam grundel:sand"},
      {"give plimsett:bucket_water", "ok gave sam plimsett:bucket_water"},
      {"move player main 1 player craft 2", "ok moved 1"},
      {"move player main 2 player craft 5", "ok moved 1"},
      {"craft", "ok crafted 1"},
      {"inv player craftresult", "ok craftresult: 1=sorvid:milk"},
      {"inv player craft", "ok craft: 5=plimsett:bucket_empty"},
      {"give grundel:furnace", "ok"},
      {"wield 1", "ok wielding grundel:furnace"},
      {"place 1,8,0 +y", "ok placed grundel:furnace at (1,9,0)"},
      {"wait 2", "ok"},  // a placed furnace gets its lists at its first run
      {"give sorvid:cakemix_plain", "ok"},
      {"give grundel:coal_lump", "ok"},
      {"move player main 1 node:1,9,0 src 1", "ok moved 1"},
      {"move player main 2 node:1,9,0 fuel 1", "ok moved 1"},
      {"wait 12", "ok"},
      {"inv node:1,9,0 dst", "ok dst: 1=sorvid:cake"},
      {"move node:1,9,0 dst 1 player main 1", "ok moved 1"},
      {"wield 1", "ok wielding sorvid:cake"},
  });
  // Down to 14 as a red mushroom leaves a full player; the cake gives 4 back.
  engine::ObjectHandle sam = tw.w().player("sam");
  sam.set_hp(14);
  session({{"use", "ok"}});
  EXPECT_EQ(sam.get_hp(), 18);
}

class FoodConsoleWithoutFallbacks : public FoodConsole {
 protected:
  FoodConsoleWithoutFallbacks() : FoodConsole({{"sorvid.disable_fallbacks", "true"}}) {}
};

TEST_F(FoodConsoleWithoutFallbacks, EveryFallbackModuleWarns) {
  ASSERT_TRUE(started) << tw.server().load_error();
  std::vector<std::string> warnings;
  for (const std::string& l : printed())
    if (engine::starts_with(l, "Warning: Fallbacks are disabled")) warnings.push_back(l);
  const std::vector<std::string> modules{
      "wheat", "flour", "potato", "orange",           "tomato", "carrot", "milk",   "egg",
      "cocoa", "meat",  "sugar",  "chocolate_powder", "pasta",  "bowl",   "butter", "cheese"};
  ASSERT_EQ(warnings.size(), modules.size());
  for (size_t i = 0; i < modules.size(); ++i)
    EXPECT_EQ(warnings[i],
              "Warning: Fallbacks are disabled, and no item for " + modules[i] + " registered!");
  session({{"join sam", "ok"},
           {"give sorvid:milk", "error: unknown item 'sorvid:milk'"},
           {"give sorvid:cake", "ok gave sam sorvid:cake"}});
}

}  // namespace
}  // namespace app
