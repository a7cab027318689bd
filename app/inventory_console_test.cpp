// Waypoints and the creative inventory tried through the console as a new player would, on
// fresh flat worlds.
#include <gtest/gtest.h>

#include <filesystem>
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

// Not a gtest fixture: each test builds its own object, and the inherited constructors let it pass
// settings. The server has been started by the time the constructor returns.
class InventoryConsole : public test::GameConsole {
 public:
  using GameConsole::GameConsole;
};

// The rows depend on each other and must stay in order. %5D in the submitted field is an encoded
// ], so the new name also shows that a bracket survives the form, the HUD and the rejoin. The
// rename changes the HUD id from #0 to #1 but not the position.
TEST(InventoryConsole, WaypointSetShownRenamedAndBackAfterRejoin) {
  InventoryConsole c;
  ASSERT_TRUE(c.started) << c.tw.server().load_error();
  c.session({
      {"join sam", "ok sam joined"},
      {"submit \"\" waypoints=1", "ok"},
      {"invform", "ok", {"Name: Waypoint 1]"}},
      {"submit \"\" set_waypoint2=1", "ok"},
      {"submit \"\" toggle_waypoint2=1", "ok"},
      {"hud", "ok 1 HUD elements: #0 waypoint Waypoint 2 m 13684944 (0.00,9.00,0.00)"},
      {"submit \"\" rename_waypoint2=1", "ok"},
      {"submit \"\" confirm_rename2=1 rename_box2=Mine%5D", "ok"},
      {"hud", "ok 1 HUD elements: #1 waypoint Mine] m 13684944 (0.00,9.00,0.00)"},
      {"leave sam", "ok sam left"},
  });
  // Checked between leaving and rejoining, so the player's file has to be there as soon as the
  // leave is answered.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(c.tw.dir()) / "lirrow" / "sam"));
  c.session({
      {"join sam", "ok sam joined"},
      {"hud", "ok 1 HUD elements: #0 waypoint Mine] m 13684944 (0.00,9.00,0.00)"},
  });
}

// A page shows 4 by 6 slots, 24 in all, so the second page's list starts at index 24 while the
// first page leaves the start index empty.
TEST(InventoryConsole, CreativeWindowTakesAndDrops) {
  InventoryConsole c(std::vector<std::pair<std::string, std::string>>{{"creative_mode", "true"}});
  ASSERT_TRUE(c.started) << c.tw.server().load_error();
  c.session({
      {"join sam", "ok sam joined"},
      {"invform", "ok size[14,10]", {"label[0,0.4;Crafting]"}},
      {"submit \"\" quit=true", "ok"},
      {"invform", "ok size[13,7.5]", {"button[2.7,6.5;1,1;mordak_next;>>]"}},
      {"invform", "ok", {"label[1.3,6.6;1 / "}},
      {"submit \"\" mordak_next=1", "ok"},
      {"invform", "ok", {"list[detached:mordak_sam;main;0.3,0.3;4,6;24]label[1.3,6.6;2 / "}},
      // The interface's own events show its pages; every other submission the creative window.
      {"submit \"\" waypoints=1", "ok"},
      {"invform", "ok size[14,10]", {"label[0.8,0.4;Waypoints]"}},
      {"submit \"\" quit=true", "ok"},
      // Not the creative window it last set: back to the first page.
      {"invform", "ok size[13,7.5]", {"list[detached:mordak_sam;main;0.3,0.3;4,6;]"}},
      {"move detached:mordak_sam main 1 player main 1", "ok moved 1"},
      {"setnode 1,9,1 grundel:stone", "ok"},
      {"dig 1,9,1", "ok dug grundel:stone"},
      {"setnode 1,9,1 grundel:stone", "ok"},
      {"dig 1,9,1", "ok dug grundel:stone"},
      {"inv player main", "ok main: 1=", {", 2=grundel:cobble"}},
  });
  // The item's name is left open between the two fixed parts of the message, as the test does not
  // say what slot 1 holds.
  bool logged = false;
  for (const engine::LogEntry& e : c.tw.w().log().captured())
    logged |= e.level == engine::LogLevel::action && engine::starts_with(e.text, "sam takes \"") &&
              engine::ends_with(e.text, "\" from creative inventory");
  EXPECT_TRUE(logged);
  // The stone was dug twice, yet one cobble is wanted. The row above would also match a name
  // followed by a count, so the counts of all cobble stacks in the main list are summed here.
  const engine::Inventory& inv = c.tw.w().player_record("sam")->inventory;
  int cobble = 0;
  for (const engine::ItemStack& s : inv.get_list("main"))
    if (s.name() == "grundel:cobble") cobble += s.count();
  EXPECT_EQ(cobble, 1);
}

}  // namespace
}  // namespace app
