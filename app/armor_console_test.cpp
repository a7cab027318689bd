// Armor tried through the console as a new player would on a fresh flat world: a steel helmet
// put on, its bar and groups, wear from a hit, and the helmet in the bones after death.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/game_console_test_util.h"
#include "app/world_setup.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app {
namespace {

class ArmorConsole : public ::testing::Test, public test::GameConsole {
 protected:
  ArmorConsole() : GameConsole(Settings{{"time_speed", "0"}, {"active_radius", "1"}}) {}
};

TEST_F(ArmorConsole, HelmetWornHitAndLeftInTheBones) {
  ASSERT_TRUE(started) << tw.server().load_error();
  session({
      {"join sam", "ok sam joined"},
      {"give ferrovel:helmet_steel", "ok"},
      {"move player main 1 detached:sam_armor armor 1", "ok moved 1"},
      {"wait 1.1", "ok"},
      {"status", "ok sam:", {"fleshy=91", "ferrovel_helmet_steel.png"}},
      {"hud", "ok 3 HUD elements", {"Armor: 25%"}},
      {"join bob", "ok bob joined"},
      {"objects 0,9,0 1", "ok 2 objects: #1 sam"},
      {"punch #1", "ok"},
      {"as sam", "ok"},
      {"wait 1.1", "ok"},
      {"inv detached:sam_armor armor", "ok armor: 1=ferrovel:helmet_steel 1 500"},
      {"/kill", "ok"},
      {"wait 1.1", "ok"},
      {"node 0,9,0", "ok lurmish:bones"},
      {"inv node:0,9,0 main", "ok main: 1=ferrovel:helmet_steel 1 500"},
      {"inv detached:sam_armor armor", "ok armor: empty"},
  });
}

}  // namespace
}  // namespace app
