// Explosives tried through the console on a fresh flat world with `enable_tnt` set: a torch
// punch lights one, the blast hurts the player by distance, and a pressure plate sets another
// off through the signal queue.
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

class ExplosivesConsole : public ::testing::Test, public test::GameConsole {
 protected:
  ExplosivesConsole()
      : GameConsole(Settings{{"time_speed", "0"},
                             {"enable_tnt", "true"},
                             {"active_radius", "1"},
                             {"ulvaric.resumetime", "0"}}) {}
  bool saw(const std::string& part) { return events.str().find(part) != std::string::npos; }
};

TEST_F(ExplosivesConsole, ATorchPunchAndTheBlast) {
  ASSERT_TRUE(started) << tw.server().load_error();
  session({
      {"join sam", "ok sam joined at (0.00,9.00,0.00)"},
      {"give wendrix:tnt", "ok"},
      {"give grundel:torch", "ok"},
      {"place -3,8,2 +y", "ok placed wendrix:tnt at (-3,9,2)"},
      {"wield 2", "ok wielding grundel:torch"},
      {"punch -3,9,2", "ok"},
      {"node -3,9,2", "ok wendrix:tnt_burning "},
      {"wait 3.9", "ok"},
      {"node -3,9,2", "ok wendrix:tnt_burning "},
      {"wait 1.1", "ok"},
      {"node -3,9,2", "ok air "},
      {"hp", "ok sam hp 13"},  // 20 less 24 / 3.6, rounded
      {"wait 3", "ok"},
  });
  EXPECT_TRUE(saw("sound wendrix_ignite at (-3.00,9.00,2.00)")) << events.str();
  EXPECT_TRUE(saw("sound wendrix_explode at (-3.00,9.00,2.00)")) << events.str();
  // The thrown dirt has landed by now, somewhere around the crater.
  const std::optional<std::string> objs = console.execute("objects -3,9,2 16");
  ASSERT_TRUE(objs);
  EXPECT_NE(objs->find("[grundel:dirt "), std::string::npos) << *objs;
}

TEST_F(ExplosivesConsole, APlateSetsOneOff) {
  ASSERT_TRUE(started) << tw.server().load_error();
  session({
      {"join sam", "ok sam joined"},
      {"give ulvarics_pressureplates:pressure_plate_wood_off", "ok"},
      {"give wendrix:tnt", "ok"},
      {"place 3,8,0 +y", "ok placed ulvarics_pressureplates:pressure_plate_wood_off at (3,9,0)"},
      {"wield 2", "ok"},
      {"place 4,8,0 +y", "ok placed wendrix:tnt at (4,9,0)"},
      {"teleport 3,8.5,0", "ok"},
      {"step 2", "ok"},
      {"node 3,9,0", "ok ulvarics_pressureplates:pressure_plate_wood_on "},
      {"step 2", "ok"},
      {"node 4,9,0", "ok wendrix:boom "},
  });
}

}  // namespace
}  // namespace app
