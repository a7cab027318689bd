// A steel door and an item frame tried through the console on a fresh flat world: the owner
// marker, a stranger's click that does nothing, the owner's swing, and a frame holding a torch.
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

TEST_F(BuildingConsole, SteelDoorAndFrame) {
  ASSERT_TRUE(started) << tw.server().load_error();
  session({
      {"join sam", "ok sam joined"},
      {"join eve", "ok eve joined"},
      {"as sam", "ok"},
      {"give faskel:door_steel", "ok"},
      {"wield 1", "ok wielding faskel:door_steel"},
      {"place 3,8,0 +y",
       "ok placing of faskel:door_steel by its own handler: placed faskel:door_steel_b_1 at "
       "(3,9,0), placed faskel:door_steel_t_1 at (3,10,0)"},
      {"node 3,9,0", "ok faskel:door_steel_b_1 "},
      {"meta 3,9,0", "ok faskel_owner=sam; infotext=Owned by sam"},
      {"meta 3,10,0", "ok faskel_owner=sam; infotext=Owned by sam"},
      {"as eve", "ok"},
      {"rightclick 3,9,0", "ok"},
      {"node 3,9,0", "ok faskel:door_steel_b_1 "},
      {"as sam", "ok"},
      {"rightclick 3,9,0", "ok"},
      {"node 3,9,0", "ok faskel:door_steel_b_2 "},
      {"node 3,10,0", "ok faskel:door_steel_t_2 "},
      {"setnode 2,9,3 grundel:stone", "ok"},
      {"give naffett:frame", "ok"},
      {"wield 1", "ok wielding naffett:frame"},
      {"place 2,9,3 -z", "ok placed naffett:frame at (2,9,2)"},
      {"give grundel:torch 10", "ok"},
      {"wield 1", "ok wielding grundel:torch 10"},
      {"rightclick 2,9,2", "ok"},
      {"inv player main", "ok main: 1=grundel:torch 9"},
  });
  std::optional<std::string> shown = console.execute("objects 2,9,2 1");
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find("naffett:item"), std::string::npos) << *shown;
  EXPECT_NE(shown->find("[naffett:frame;grundel:torch]"), std::string::npos) << *shown;
  EXPECT_NE(events.str().find("sound faskel_wooden_open at (3.00,9.00,0.00)"), std::string::npos)
      << events.str();
}

}  // namespace
}  // namespace app
