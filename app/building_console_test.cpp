// Slabs, panes and a bed tried through the console on a fresh flat world, as the players would.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/world_setup.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app {
namespace {

class BuildingConsole : public ::testing::Test {
 protected:
  BuildingConsole()
      : tw{{.packages = game_packages(),
            .settings = {{"time_speed", "0"}, {"active_radius", "1"}},
            .mapgen = "flat",
            .seed = 3,
            .start = false,
            .package_roots = {game_source_dir()}}} {
    started = tw.server().start();
    if (started) generate_spawn_area(tw.w());
  }
  struct Row {
    std::string line;
    std::string answer_starts;
  };
  void session(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      std::optional<std::string> a = console.execute(r.line);
      EXPECT_TRUE(a && engine::starts_with(*a, r.answer_starts))
          << "line:   " << r.line << "\nanswer: " << a.value_or("<none>")
          << "\nwanted: " << r.answer_starts;
    }
  }

  engine::test::TestWorld tw;
  bool started = false;
  std::ostringstream events;
  Console console{tw.server(), events, 0.05, true};
};

TEST_F(BuildingConsole, SlabsMergeAndPanesJoin) {
  ASSERT_TRUE(started) << tw.server().load_error();
  session({
      {"join sam", "ok sam joined"},
      {"join eve", "ok eve joined"},
      {"as sam", "ok"},
      {"give vormish:slab_wood 2", "ok"},
      {"wield 1", "ok wielding vormish:slab_wood 2"},
      {"place 1,8,0 +y",
       "ok placing of vormish:slab_wood by its own handler: placed "
       "vormish:slab_wood at (1,9,0); the stack is now vormish:slab_wood"},
      {"place 1,9,0 +y",
       "ok placing of vormish:slab_wood by its own handler: changed (1,9,0) "
       "from vormish:slab_wood to grundel:wood; the stack is used up"},
      {"node 1,9,0", "ok grundel:wood 0 "},
      {"give tibbrel:pane 2", "ok"},
      {"wield 1", "ok wielding tibbrel:pane 2"},
      {"place -2,8,0 +y", "ok placed tibbrel:pane_15 at (-2,9,0)"},
      {"place -3,8,0 +y",
       "ok placed tibbrel:pane_1 at (-3,9,0), changed (-2,9,0) from "
       "tibbrel:pane_15 to tibbrel:pane_4"},
      {"node -2,9,0", "ok tibbrel:pane_4 "},
      {"node -3,9,0", "ok tibbrel:pane_1 "},
      {"give dorvane:bed", "ok"},
      {"wield 1", "ok wielding dorvane:bed_bottom"},
      {"place 0,8,2 +y",
       "ok placed dorvane:bed_bottom at (0,9,2), placed dorvane:bed_top at "
       "(0,9,3)"},
      {"rightclick 0,9,2", "ok"},
  });
  EXPECT_NE(console.execute("status sam").value_or("").find("animation lay"), std::string::npos);
  session({
      {"dig 0,9,2", "ok dug dorvane:bed_bottom at (0,9,2)"},
      {"node 0,9,3", "ok air "},
  });
  EXPECT_EQ(console.execute("inv player main").value_or(""), "ok main: 1=dorvane:bed_bottom");
}

}  // namespace
}  // namespace app
