// The building sets tried through the console on a fresh flat world: a steel door (the owner
// marker, a stranger's click that does nothing, the owner's swing), a frame holding a torch,
// two slabs merging, two panes joining and a bed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/game_console_test_util.h"
#include "app/world_setup.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app {
namespace {

class BuildingConsole : public ::testing::Test, public test::GameConsole {
 protected:
  BuildingConsole() : GameConsole(Settings{{"time_speed", "0"}, {"active_radius", "1"}}) {}
};

// The door's halves are separate nodes whose names end in _1 before the owner's click and _2 after
// it, so both are asked for. The expected texts are beginnings of answers: node also prints the
// state byte and the light, and the space after a name stops _1 from matching a longer number.
TEST_F(BuildingConsole, SteelDoorAndFrame) {
  ASSERT_TRUE(started) << tw.server().load_error();
  // eve joins last and so becomes the acting player, hence the "as sam" before the first item.
  // Each item is used up before the next give, which puts the new one in slot 1 again.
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
  // Asked outside the session because two parts of one answer are checked: the entity's name and,
  // in brackets, its saved text with the frame and the torch.
  std::optional<std::string> shown = console.execute("objects 2,9,2 1");
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find("naffett:item"), std::string::npos) << *shown;
  EXPECT_NE(shown->find("[naffett:frame;grundel:torch]"), std::string::npos) << *shown;
  // Sounds are not answers but event lines, so the swing of the door is looked for among the
  // events. The line goes on with the sound's number, which the search leaves out.
  EXPECT_NE(events.str().find("sound faskel_wooden_open at (3.00,9.00,0.00)"), std::string::npos)
      << events.str();
}

TEST_F(BuildingConsole, SlabsMergeAndPanesJoin) {
  ASSERT_TRUE(started) << tw.server().load_error();
  // The second slab is placed on the first one's top face, yet (1,9,0) itself turns into full wood
  // and nothing lands at (1,10,0). A lone pane is pane_15; one set at its -x side becomes pane_1
  // and turns the first into pane_4, and one place answer tells both changes.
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
  // Checked while sam still lies in the bed, before the dig below takes it away.
  EXPECT_NE(console.execute("status sam").value_or("").find("animation lay"), std::string::npos);
  session({
      {"dig 0,9,2", "ok dug dorvane:bed_bottom at (0,9,2)"},
      {"node 0,9,3", "ok air "},
  });
  // Compared in full: the two halves give back exactly one bed, in slot 1.
  EXPECT_EQ(console.execute("inv player main").value_or(""), "ok main: 1=dorvane:bed_bottom");
}

}  // namespace
}  // namespace app
