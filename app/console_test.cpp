#include "app/console.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/app_test_util.h"
#include "app/world_setup.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app {
namespace {

// A flat world with the whole game and a console on it. A small active radius keeps the
// steps cheap.
class ConsoleTest : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{{.packages = game_packages(),
                              .settings = {{"active_radius", "1"}},
                              .mapgen = "flat",
                              .seed = 3,
                              .package_roots = {game_source_dir()}}};
  std::ostringstream events;
  Console console{tw.server(), events, 0.05, false};

  // As the program does at start.
  void SetUp() override { generate_spawn_area(tw.w()); }

  std::string run(std::string_view line) {
    std::optional<std::string> a = console.execute(line);
    return a ? *a : "<no answer>";
  }

  struct Row {
    std::string line;
    std::string answer_starts;  // the answer must begin with this
  };
  // Runs the rows in order, each answer checked against its row.
  void session(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      std::string a = run(r.line);
      EXPECT_TRUE(engine::starts_with(a, r.answer_starts))
          << "line:   " << r.line << "\nanswer: " << a << "\nwanted: " << r.answer_starts;
    }
  }
  bool saw_event(const std::string& text) const {
    for (const std::string& l : test::RunResult::lines_of(events.str()))
      if (l == text) return true;
    return false;
  }
};

TEST(PercentDecode, Table) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a%20b", "a b"},
      {"%41%62%7e%7E", "Ab~~"},  // hex digits of either case
      {"100%25", "100%"},
      {"%3D%3d", "=="},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"x%zz", std::nullopt},
      {"%g0", std::nullopt},
      {"+", "+"},  // only escapes are special
      {"%00", std::string("\0", 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST_F(ConsoleTest, AdminCommandsAnswerOrRefuse) {
  session({
      {"node 0,9,0", "ok air 0"},
      {"setnode 0,9,0 grundel:stone", "ok grundel:stone at (0,9,0)"},
      {"node 0,9,0", "ok grundel:stone 0"},
      {"setnode 0,10,0 grundel:furnace 3", "ok grundel:furnace"},
      {"node 0,10,0", "ok grundel:furnace 3"},
      {"setnode 0,9,0 nosuch:node", "error: unknown node 'nosuch:node'"},
      {"setnode 0,9,0 grundel:stone 256", "error: bad state byte"},
      {"setnode 1,2 grundel:stone", "error: bad position '1,2'"},
      {"setnode 0,40000,0 grundel:stone", "error: position out of the map"},
      {"node", "error: missing position"},
      {"node 0,9,0 extra", "error: unexpected 'extra'"},
      {"give grundel:dirt", "error: no player"},
      {"join sam", "ok sam joined at"},
      {"join sam", "error: sam is already connected"},
      {"join b@d", "error:"},
      {"give grundel:dirt 5", "ok gave sam grundel:dirt 5"},
      {"give nosuch:item", "error: unknown item 'nosuch:item'"},
      {"give", "error: missing item string"},
      {"inv main", "ok main: 1=grundel:dirt 5"},
      {"inv player main", "ok main: 1=grundel:dirt 5"},
      {"inv player:sam craft", "ok craft: empty"},
      {"inv nolist", "error: no list 'nolist'"},
      {"inv detached:nothing", "error: no such inventory"},
      {"time 0.25", "ok time of day 0.2500"},
      {"time 2", "error: bad time of day"},
      {"step 3", "ok stepped 3"},
      {"step 0", "error: bad step count"},
      {"step 2 0", "error: the step length must be above 0"},
      {"step 2 11", "error: bad step length"},
      {"wait 0.1", "ok waited 0.1 s"},
      {"wait 4000", "error: bad seconds"},
      {"teleport 3,9,3", "ok sam at (3.00,9.00,3.00)"},
      {"teleport 3,nan,3", "error: bad position"},
      {"save", "error: this world has no database"},
      {"frobnicate", "error: unknown command 'frobnicate'"},
      {"as bob", "error: bob is not connected"},
      {"as sam", "ok acting as sam"},
      {"leave sam", "ok sam left"},
      {"leave sam", "error: no such player"},
      {"dig 0,9,0", "error: no player"},
      {"quit now", "error: unexpected 'now'"},
      {"quit", "ok bye"},
  });
  EXPECT_TRUE(console.quit_requested());
  EXPECT_EQ(tw.name_at({0, 9, 0}), "grundel:stone");
}

TEST_F(ConsoleTest, BlankLinesAndCommentsAreNotAnswered) {
  for (std::string line : {"", "   ", "\t", "# a comment", "  # indented comment"})
    EXPECT_FALSE(console.execute(line).has_value()) << "'" << line << "'";
  EXPECT_EQ(run(std::string(CONSOLE_LINE_MAX + 1, 'x')), "error: line too long");
}

TEST_F(ConsoleTest, ClientActionsAreCheckedAsAClientsAre) {
  session({
      {"join sam", "ok sam joined at (0.00,9.00,0.00)"},
      {"setnode 1,9,1 grundel:tree", "ok"},
      {"setnode 9,9,0 grundel:tree", "ok"},
      {"dig 1,9,1", "ok dug grundel:tree at (1,9,1)"},
      {"dig 9,9,0", "error: out of reach"},
      {"dig 1,9,1", "error:"},  // air now
      {"inv main", "ok main: 1=grundel:tree"},
      // Slots count from 1.
      {"move player main 1 player craft 1", "ok moved 1"},
      {"move player main 0 player craft 1", "error: bad slot"},
      {"move player main 1 elsewhere craft 1", "error: bad location 'elsewhere'"},
      {"craft", "ok crafted 1"},
      {"move player craftresult 1 player main 1", "ok moved 4"},
      {"inv main", "ok main: 1=grundel:wood 4"},
      {"wield 1", "ok wielding grundel:wood 4"},
      {"wield 0", "error: bad slot"},
      {"place 0,8,1 +y", "ok placed grundel:wood at (0,9,1)"},
      {"place 0,8,1 up", "error: bad face 'up'"},
      {"inv main", "ok main: 1=grundel:wood 3"},
      {"drop main 1 1", "ok dropped 1"},
      {"inv main", "ok main: 1=grundel:wood 2"},
      {"controls sneak jump", "ok holding sneak jump"},
      {"controls fly", "error: unknown key 'fly'"},
      {"controls", "ok no keys held"},
      {"look 90 10", "ok"},
      {"look 1000 0", "error: bad yaw"},
      {"punch 0,9,1", "ok"},
      {"punch #1", "error: cannot point at yourself"},
      {"punch #0", "error: bad object '#0'"},
      {"use", "ok"},
      {"respawn", "error:"},  // not dead
      {"/whoami", "ok Your name is: sam"},
      {"/nosuch", "error: Invalid command: /nosuch"},
      {"say hi there", "ok"},
      {"say", "error: missing text"},
  });
  EXPECT_EQ(tw.name_at({0, 9, 1}), "grundel:wood");
  EXPECT_EQ(tw.name_at({1, 9, 1}), "air");
  EXPECT_TRUE(saw_event("chat sam: Your name is: sam")) << events.str();
  EXPECT_TRUE(saw_event("chat *: <sam> hi there")) << events.str();
  EXPECT_TRUE(saw_event("log action sam joins game")) << events.str();
  std::string objects = run("objects 0,9,0 4");
  EXPECT_NE(objects.find("__builtin:item"), std::string::npos) << objects;
  EXPECT_NE(objects.find("[grundel:wood"), std::string::npos) << objects;
  EXPECT_NE(objects.find("#1 sam (0.00,9.00,0.00)"), std::string::npos) << objects;
}

TEST_F(ConsoleTest, DeadPlayersRespawn) {
  session({
      {"join sam", "ok"},
      {"/kill", "ok"},
      {"dig 0,8,0", "error: dead"},
      {"respawn", "ok respawned at"},
      {"respawn", "error:"},
  });
}

TEST_F(ConsoleTest, WindowsOpenAndTakeSubmissions) {
  session({
      {"join sam", "ok"},
      {"give grundel:sign_wall", "ok"},
      {"wield 1", "ok wielding grundel:sign_wall"},
      {"place 0,8,1 +y", "ok placed grundel:sign_wall at (0,9,1)"},
      {"submit nodemeta:0,9,1 text=early", "error: window not open"},
      {"rightclick 0,9,1", "ok"},
      {"submit nodemeta:0,9,1 text=x%zz", "error: bad escape"},
      {"submit nodemeta:0,9,1 broken", "error: bad field 'broken'"},
      {"submit nodemeta:0,9,1 text=hello%20there%21 quit=true", "ok"},
      {"meta 0,9,1 infotext", "ok infotext=\"hello there!\""},
      {"meta 0,9,1 text", "ok text=hello there!"},
      {"meta 0,9,1 nokey", "ok nokey="},
      {"meta 0,9,2", "ok (none)"},
  });
  EXPECT_TRUE(saw_event("window sam nodemeta:0,9,1")) << events.str();
  EXPECT_TRUE(saw_event("log action sam wrote \"hello there!\" to sign at (0,9,1)"))
      << events.str();
}

TEST_F(ConsoleTest, PlaceSaysWhatHappenedAndRefusesWhatChangesNothing) {
  session({
      {"join sam", "ok"},
      {"setnode 2,11,0 grundel:cobble", "ok"},
      {"give grundel:sapling 2", "ok"},
      {"wield 1", "ok wielding grundel:sapling 2"},
      // A plant needs ground: in mid-air it is not placed and the item stays.
      {"place 2,11,0 -x", "error: nothing to attach it to"},
      {"inv main", "ok main: 1=grundel:sapling 2"},
      {"place 1,8,0 +y", "ok placed grundel:sapling at (1,9,0)"},
      {"inv main", "ok main: 1=grundel:sapling"},
      {"give grundel:grass_5 3", "ok"},
      {"wield 2", "ok wielding grundel:grass_5 3"},
      // Aimed at an occupied cell, the grass's own placing places nothing.
      {"place 3,8,0 +x", "error: placing of grundel:grass_5 by its own handler changed nothing"},
      {"inv main", "ok main: 1=grundel:sapling, 2=grundel:grass_5 3"},
      {"place 3,8,0 +y", "ok placing of grundel:grass_5 by its own handler: placed grundel:grass_"},
      {"inv main", "ok main: 1=grundel:sapling, 2=grundel:grass_5 2"},
      {"give grundel:torch", "ok"},
      {"wield 3", "ok wielding grundel:torch"},
      {"place 2,11,0 -y", "error: placing of grundel:torch by its own handler changed nothing"},
      {"place 2,11,0 +z",
       "ok placing of grundel:torch by its own handler: placed grundel:torch_wall at (2,11,1); "
       "the stack is used up"},
      {"setnode 4,9,0 grundel:chest", "ok"},
      {"wield 1", "ok"},
      {"place 4,9,0 +y", "ok opened the window of grundel:chest at (4,9,0)"},
  });
  EXPECT_EQ(tw.name_at({1, 11, 0}), "air");
  EXPECT_EQ(tw.name_at({2, 10, 0}), "air");
  EXPECT_EQ(tw.name_at({2, 11, 1}), "grundel:torch_wall");
}

TEST_F(ConsoleTest, WindowsOnlyFromNearAndOnlyWhenShown) {
  session({
      {"join sam", "ok"},
      {"give grundel:sign_wall", "ok"},
      {"wield 1", "ok"},
      {"place -1,8,1 +y", "ok placed grundel:sign_wall at (-1,9,1)"},
      {"rightclick -1,9,1", "ok"},
      {"teleport 60,9,60", "ok"},
      {"submit nodemeta:-1,9,1 text=from_afar", "error: out of reach"},
      {"teleport 0,9,0", "ok"},
      {"submit nodemeta:-1,9,1 text=from_afar", "error: window not open"},
      {"meta -1,9,1 text", "ok text="},
      {"give grundel:book", "ok"},
      {"wield 1", "ok wielding grundel:book"},
      {"submit grundel:book title=t text=x save=1", "error: window not open"},
      {"inv main", "ok main: 1=grundel:book"},
      {"use", "ok"},
      {"submit grundel:book title=t text=x save=1", "ok"},
      {"inv main", "ok main: 1=grundel:book_written"},
  });
}

TEST_F(ConsoleTest, NodeInventoriesThroughMoves) {
  session({
      {"join sam", "ok"},
      {"setnode 1,9,0 grundel:chest", "ok"},
      {"give grundel:cobble 10", "ok"},
      {"move player main 1 node:1,9,0 main 3 4", "ok moved 4"},
      {"inv node:1,9,0 main", "ok main: 3=grundel:cobble 4"},
      {"inv main", "ok main: 1=grundel:cobble 6"},
      {"move node:1,9,0 main 3 player main 2", "ok moved 4"},
      {"inv node:1,9,0", "ok main: empty"},
      {"inv node:1,9,", "error: bad position"},
      {"move player main 1 node:30,9,0 main 1", "error:"},  // out of reach
  });
}

// Every line, however malformed, gets exactly one answer and never brings the server down.
TEST_F(ConsoleTest, RandomLinesAlwaysAnswer) {
  test::LineMaker maker(20240611);
  run("join sam");
  for (int i = 0; i < 1500; ++i) {
    std::string line = maker.line();
    std::optional<std::string> a = console.execute(line);
    ASSERT_EQ(a.has_value(), test::LineMaker::answered(line)) << "line " << i << ": " << line;
    if (!a) continue;
    ASSERT_TRUE(engine::starts_with(*a, "ok") || engine::starts_with(*a, "error: "))
        << "line " << i << ": " << line << "\nanswer: " << *a;
    ASSERT_TRUE(*a == "ok" || engine::starts_with(*a, "ok ") || engine::starts_with(*a, "error: "))
        << *a;
    ASSERT_EQ(a->find('\n'), std::string::npos) << *a;
  }
  for (const std::string& l : test::RunResult::lines_of(events.str()))
    ASSERT_TRUE(engine::starts_with(l, "chat ") || engine::starts_with(l, "window ") ||
                engine::starts_with(l, "log "))
        << l;
  // The world still runs.
  EXPECT_TRUE(engine::starts_with(run("step 1"), "ok stepped 1"));
}

}  // namespace
}  // namespace app
