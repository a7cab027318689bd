// The creature framework's items tried through the console as a new player would: the
// framework's load line, then shears crafted from two steel ingots and a stick.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/world_setup.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app {
namespace {

// Follows the ingredients from the inventory into the crafting grid: the ingots go to slots 2 and
// 6 and the stick to slot 5. The two ingots share main slot 1 and are moved one at a time, so the
// stick sits in main slot 2.
TEST(CreatureConsole, ShearsFromTwoIngotsAndAStick) {
  engine::test::TestWorld tw{{.packages = game_packages(),
                              .settings = {{"active_radius", "1"}},
                              .mapgen = "flat",
                              .seed = 3,
                              .start = false,
                              .package_roots = {game_source_dir()}}};
  // The world is created with `.start = false` so that capture is on before the packages load; a
  // line printed during loading would otherwise be missed.
  tw.w().log().start_capture();
  ASSERT_TRUE(tw.server().start()) << tw.server().load_error();
  generate_spawn_area(tw.w());
  const std::vector<std::string>& printed = tw.w().log().printed();
  // Exactly one such line is wanted, so a package loaded twice fails as well as one not loaded.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), "[MOD] Rostival loaded"), 1);

  std::ostringstream events;
  Console console{tw.server(), events, 0.05, true};
  struct Row {
    const char* line;
    const char* answer;
  } rows[] = {
      {"join sam", "ok sam joined"},
      {"give grundel:steel_ingot 2", "ok gave sam grundel:steel_ingot 2"},
      {"give grundel:stick", "ok gave sam grundel:stick"},
      {"move player main 1 player craft 2 1", "ok moved 1"},
      {"move player main 1 player craft 6 1", "ok moved 1"},
      {"move player main 2 player craft 5 1", "ok moved 1"},
      {"craft", "ok crafted 1"},
      {"inv player craftresult", "ok craftresult: 1=pemdrow:shears"},
  };
  for (const Row& r : rows) {
    const std::optional<std::string> a = console.execute(r.line);
    EXPECT_TRUE(a && engine::starts_with(*a, r.answer))
        << "line: " << r.line << "\nanswer: " << a.value_or("<none>");
  }
}

}  // namespace
}  // namespace app
