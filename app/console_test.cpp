/*
 * Feeds text lines to a console on an in-process world and compares the start of its answers with
 * wanted text, while a separate stream collects the events the server reports. The fixture builds
 * world, stream and console anew for a test, so the rows of a session depend on the rows before
 * them but not on other tests. Answers show what a command claims; node names, events and recorded
 * submissions are then read directly to show what really changed. A small package loaded beside
 * the game supplies entities of known behaviour and keeps the submitted forms. The last test
 * checks the shape of answers to generated lines.
 */
#include "app/console.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/app_test_util.h"
#include "app/world_setup.h"
#include "engine/objects/entity.h"
#include "engine/server/hud.h"
#include "engine/server/outbox.h"
#include "engine/server/sound.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app {
namespace {

// What the console's own test package saw.
struct Seen {
  // Form name and decoded fields in order of arrival. The list lives in the world's package state,
  // from which SubmitToTheInventoryWindow reads it back, and the pairs hold copies because the
  // handler is passed references.
  std::vector<std::pair<std::string, engine::Fields>> submissions;
};

// An entity that removes itself while activating.
struct Vanisher : engine::Entity {
  // The object is gone before the spawn completes, which the `spawn` command must report as an
  // error. The attempt still uses up an object number: in the entity test sam is #2 and the item
  // spawned after this one is #4.
  void on_activate(std::string_view, double) override { self().remove(); }
};

// An entity that saves whatever it was given.
struct Keeper : engine::Entity {
  // What activation receives is what on_save returns, so a test knows exactly which text should
  // stand in the brackets of an `objects` answer.
  std::string text;
  // The assignment copies the characters; a string_view owns nothing, so keeping the view itself
  // could leave it dangling after the call.
  void on_activate(std::string_view saved, double) override { text = saved; }
  std::string on_save() override { return text; }
};

// Beside the game: the entities above and a record of window submissions.
engine::PackageInfo console_test_package() {
  engine::PackageInfo p;
  p.name = "consoletest";
  p.load = [](engine::Loader& l) {
    l.register_entity("consoletest:vanisher", {{}, [] { return std::make_unique<Vanisher>(); }});
    l.register_entity("consoletest:keeper", {{}, [] { return std::make_unique<Keeper>(); }});
    l.register_on_player_receive_fields([](engine::World& w, engine::ObjectHandle,
                                           const std::string& formname,
                                           const engine::Fields& fields) {
      w.package_state<Seen>().submissions.emplace_back(formname, fields);
      return false;
    });
  };
  return p;
}

std::vector<engine::PackageInfo> packages_for_console() {
  std::vector<engine::PackageInfo> all = game_packages();
  all.push_back(console_test_package());
  return all;
}

// A flat world with the whole game and a console on it. A small active radius keeps the
// steps cheap.
class ConsoleTest : public ::testing::Test {
 protected:
  // Members are built in order of declaration and destroyed in reverse. The console is constructed
  // from this world's server and from `events`, so both must stay declared above it.
  engine::test::TestWorld tw{{.packages = packages_for_console(),
                              .settings = {{"active_radius", "1"}},
                              .mapgen = "flat",
                              .seed = 3,
                              .package_roots = {game_source_dir()}}};
  std::ostringstream events;
  Console console{tw.server(), events, 0.05, false};

  // As the program does at start.
  void SetUp() override { generate_spawn_area(tw.w()); }

  // A line without an answer becomes a text that begins with neither "ok" nor "error", so a row
  // expecting one of those fails with a readable message instead of reading an empty optional.
  std::string run(std::string_view line) {
    std::optional<std::string> a = console.execute(line);
    return a ? *a : "<no answer>";
  }

  // Answers are matched by their beginning, so a bare "ok" accepts whatever follows it, and
  // "1=grundel:sapling" would also accept "1=grundel:sapling 2". Where the end of an answer
  // matters, compare the result of run() with EXPECT_EQ instead.
  struct Row {
    std::string line;
    std::string answer_starts;  // the answer must begin with this
  };
  // Runs the rows in order, each answer checked against its row.
  void session(const std::vector<Row>& rows) {
    // A mismatch is recorded and the session goes on. Since rows share one world, one early
    // failure can bring down later rows too; read the first one first.
    for (const Row& r : rows) {
      std::string a = run(r.line);
      EXPECT_TRUE(engine::starts_with(a, r.answer_starts))
          << "line:   " << r.line << "\nanswer: " << a << "\nwanted: " << r.answer_starts;
    }
  }
  // Compares whole lines against everything written since the fixture was built. It says nothing
  // about when, how often or in which order the event came, so a test that repeats an event needs
  // something distinct in the line, such as a sound's number.
  bool saw_event(const std::string& text) const {
    for (const std::string& l : test::RunResult::lines_of(events.str()))
      if (l == text) return true;
    return false;
  }
};

// An escape is a percent sign with two hex digits after it; a cut-off or non-hex one makes the
// whole result nullopt, with no partial text returned. For example "%41%62" gives bytes 0x41 and
// 0x62, "Ab", while "x%zz" gives nothing although its "x" is fine.
TEST(PercentDecode, Table) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // The last row builds its string with an explicit length of 1, because a plain "\0" literal
  // would end at the zero byte and compare as empty.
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

// Covers setup commands before, during and after a player's stay. `give` is refused until sam
// joins and `dig` again once he has left, because both act for a connected player. The refused
// gives in between add nothing, which the inventory row showing just the 5 dirt confirms.
TEST_F(ConsoleTest, AdminCommandsAnswerOrRefuse) {
  // Several rows sit just past a limit: 256 is one more than a byte can hold, and "1,2" lacks a
  // coordinate. Giving mapgen_air is refused under the name 'air', so an alias is resolved before
  // the check for an item.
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
      {"give air", "error: cannot give 'air': not an item"},
      {"give ignore 5", "error: cannot give 'ignore': not an item"},
      {"give unknown", "error: cannot give 'unknown': not an item"},
      {"give mapgen_air", "error: cannot give 'air': not an item"},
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
  // Quitting sets a flag for the caller to look at; the world is still there and can be read on
  // the next line.
  EXPECT_TRUE(console.quit_requested());
  // The stone set near the start is still in place, so neither the two refused setnode commands
  // for this cell nor the `dig` without a player touched it.
  EXPECT_EQ(tw.name_at({0, 9, 0}), "grundel:stone");
}

// No answer is different from an empty answer: execute() returns an empty optional here, and
// whoever reads replies must not wait for one after such a line.
TEST_F(ConsoleTest, BlankLinesAndCommentsAreNotAnswered) {
  for (std::string line : {"", "   ", "\t", "# a comment", "  # indented comment"})
    EXPECT_FALSE(console.execute(line).has_value()) << "'" << line << "'";
  // One character over the limit is enough for a refusal. The length is judged before the command
  // name, or the answer would complain of an unknown command.
  EXPECT_EQ(run(std::string(CONSOLE_LINE_MAX + 1, 'x')), "error: line too long");
}

// Follows one tree trunk through digging, crafting, placing and dropping, so the stack counts tie
// the rows together: 1 trunk crafts into 4 wood, placing leaves 3 and dropping leaves 2.
TEST_F(ConsoleTest, ClientActionsAreCheckedAsAClientsAre) {
  // Sam stands at (0,9,0). The trunk at (1,9,1) is about 1.4 away and can be dug, the one at
  // (9,9,0) is 9 away and cannot. `place 0,8,1 +y` names the node pointed at and its face, so the
  // wood lands one higher, at (0,9,1). Crafted wood waits in craftresult until it is moved. Sam is
  // object #1, which is why punching #1 is pointing at himself.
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
  // The placed wood outlasts the `punch` row, which hits this node without digging it.
  EXPECT_EQ(tw.name_at({0, 9, 1}), "grundel:wood");
  EXPECT_EQ(tw.name_at({1, 9, 1}), "air");
  // The reply to a chat command is both the console's answer and a chat event for sam alone, while
  // something said goes out under "*".
  EXPECT_TRUE(saw_event("chat sam: Your name is: sam")) << events.str();
  EXPECT_TRUE(saw_event("chat *: <sam> hi there")) << events.str();
  EXPECT_TRUE(saw_event("log action sam joins game")) << events.str();
  // Looks for fragments because the resting place of the dropped wood is not fixed here; sam has
  // not moved, so his entry can be given in full.
  std::string objects = run("objects 0,9,0 4");
  EXPECT_NE(objects.find("__builtin:item"), std::string::npos) << objects;
  EXPECT_NE(objects.find("[grundel:wood"), std::string::npos) << objects;
  EXPECT_NE(objects.find("#1 sam (0.00,9.00,0.00)"), std::string::npos) << objects;
}

// Death blocks digging with an answer of its own, and respawning works once: the second try is
// refused because sam is alive again.
TEST_F(ConsoleTest, DeadPlayersRespawn) {
  session({
      {"join sam", "ok"},
      {"/kill", "ok"},
      {"dig 0,8,0", "error: dead"},
      {"respawn", "ok respawned at"},
      {"respawn", "error:"},
  });
}

// A form is accepted after the server has shown it, so the same kind of submission fails before
// `rightclick` and succeeds after it. The two malformed ones in between leave the window open. In
// the good one, %20 and %21 decode to a space and an exclamation mark.
TEST_F(ConsoleTest, WindowsOpenAndTakeSubmissions) {
  // Reading metadata does not fail on absence: a missing key answers with an empty value, and a
  // node without metadata answers "(none)".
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
  // Opening the window and writing the sign reach the event stream, a second witness beside the
  // metadata read above.
  EXPECT_TRUE(saw_event("window sam nodemeta:0,9,1")) << events.str();
  EXPECT_TRUE(saw_event("log action sam wrote \"hello there!\" to sign at (0,9,1)"))
      << events.str();
}

// Items placed by their own handler give the console no plain result to report, so the answer
// tells what changed in the world, and a handler that changed nothing counts as an error. Placing
// against a chest is a success of another kind: it opens the chest's window and puts no node down.
TEST_F(ConsoleTest, PlaceSaysWhatHappenedAndRefusesWhatChangesNothing) {
  // The target is the pointed node plus the face: `2,11,0 -x` aims at (1,11,0), in mid-air, while
  // `3,8,0 +x` aims at (4,8,0), which is ground. The floating cobble lets the torch be refused
  // underneath at (2,10,0) and accepted on its side at (2,11,1).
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
  // The first two cells are the targets of the refused sapling and the refused torch; the third is
  // the torch that held.
  EXPECT_EQ(tw.name_at({1, 11, 0}), "air");
  EXPECT_EQ(tw.name_at({2, 10, 0}), "air");
  EXPECT_EQ(tw.name_at({2, 11, 1}), "grundel:torch_wall");
}

// Going far away costs the player the window: from (60,9,60) the submission is out of reach, and
// after coming back it is still refused until the window is shown again. The sign's text stays
// empty throughout. The book follows the same rule for a form tied to an item: `use` shows it, and
// submitting turns the book into a written one.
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

// With a count, part of a stack moves: 4 of 10 cobble leave 6 behind. Without one the whole stack
// goes, as on the way back. The chest at (30,9,0) is refused for distance, so node inventories
// obey the player's reach too.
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

// Object numbers are handed out in order, so inserting a spawn or a join shifts the numbers in
// later rows: the falling node is #1, sam #2, the dirt item #4. Text after the position goes to
// the entity as its saved data, spaces included, and `objects` prints what the entity would save
// now, hence the added state of 0.
TEST_F(ConsoleTest, SpawnedEntitiesReadWithObjectsHpAndStatus) {
  session({
      {"spawn __builtin:falling_node 2,12,2 return {name = \"grundel:sand\"}",
       "ok #1 __builtin:falling_node at (2.00,12.00,2.00)"},
      {"objects 2,12,2 1",
       "ok 1 objects: #1 __builtin:falling_node (2.00,12.00,2.00) hp 10 "
       "[return {[\"name\"] = \"grundel:sand\", [\"state\"] = 0}]"},
      {"hp #1", "ok #1 __builtin:falling_node hp 10"},
      {"status #1", "ok #1 __builtin:falling_node: hp 10, armor fleshy=100, not attached"},
      {"hp", "error: no player"},
      {"join sam", "ok"},
      {"hp", "ok sam hp 20"},
      {"hp sam", "ok sam hp 20"},
      {"hp #2", "ok sam hp 20"},
      {"hp bob", "error: bob is not connected"},
      {"hp #99", "error: no object #99"},
      {"hp #x", "error: bad object '#x'"},
      {"hp sam extra", "error: unexpected 'extra'"},
      {"status",
       "ok sam: hp 20, breath 11, armor fleshy=100, physics speed=1 jump=1 gravity=1 "
       "sneak=true sneak_glitch=false new_move=true, not attached, textures "
       "character.png,grundel_armor_blank.png,16x_blank.png, animation stand frames 0-79 "
       "speed 30"},
      {"spawn", "error: missing entity name"},
      {"spawn __builtin:falling_node", "error: missing position"},
      {"spawn nosuch:thing 0,9,0", "error: unknown entity 'nosuch:thing'"},
      {"spawn __builtin:falling_node 0,x,0", "error: bad position '0,x,0'"},
      {"spawn __builtin:falling_node 0,99999,0", "error: position out of the map"},
      {"spawn consoletest:vanisher 0,9,0",
       "error: consoletest:vanisher removed itself while activating"},
      {"spawn __builtin:item 1,9,0 grundel:dirt 3", "ok #4 __builtin:item at (1.00,9.00,0.00)"},
  });
  // Dropped items show their item string; the player's health is there too.
  std::string objects = run("objects 1,9,0 1.5");
  EXPECT_NE(objects.find("#2 sam (0.00,9.00,0.00) hp 20"), std::string::npos) << objects;
  EXPECT_NE(objects.find("#4 __builtin:item (1.00,9.00,0.00) hp 1 [grundel:dirt 3]"),
            std::string::npos)
      << objects;
  // An object attached to another names its parent.
  tw.w().object(4).set_attach(tw.w().object(2), "", {0, 5, 0});
  // Compared whole, since the parent and the offset of the attachment stand at the end of the
  // answer.
  EXPECT_EQ(run("status #4"),
            "ok #4 __builtin:item: hp 1, armor immortal=1, attached to sam at "
            "(0.00,5.00,0.00)");
  // The falling node lands as a node.
  tw.step(40);
  EXPECT_EQ(tw.name_at({2, 9, 2}), "grundel:sand");
  EXPECT_EQ(run("hp #1"), "error: no object #1");
}

// The limit counts bytes of saved text, not characters or brackets: 80 bytes pass whole, and 81
// become the first 80 with three dots.
TEST_F(ConsoleTest, ObjectsCutsLongSavedTextsAt80Bytes) {
  struct Case {
    std::string saved;
    std::string shown;
  };
  // In the fourth case the two-byte letter fills bytes 80 and 81, so cutting at 80 would split it;
  // the text is cut back to 79 bytes instead.
  const std::string a80(80, 'a');
  const std::vector<Case> cases = {
      {"short", "[short]"},
      {a80, "[" + a80 + "]"},
      {a80 + "b", "[" + a80 + "...]"},
      // Never half a character: a two-byte letter across the cut is left out whole.
      {std::string(79, 'a') + "\xc3\xa9" + "z", "[" + std::string(79, 'a') + "...]"},
      {"two\nlines", "[two\\nlines]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    engine::ObjectHandle h = tw.w().spawn_entity({5, 9, 5}, "consoletest:keeper", c.saved);
    ASSERT_TRUE(h.valid());
    std::string line = run("objects 5,9,5 0.5");
    EXPECT_NE(line.find("consoletest:keeper (5.00,9.00,5.00) hp 10 " + c.shown), std::string::npos)
        << line;
    // The text must also end the line, so nothing may follow the keeper's entry.
    EXPECT_TRUE(engine::ends_with(line, c.shown)) << line;
    // The next keeper spawns at the same place. One left over would appear in its answer and break
    // the check on the line's end.
    h.remove();
    tw.step();
  }
}

// Checks how unset values are printed: the bar has no world position and shows zeros, the waypoint
// has no name or number and shows "" and 0.
TEST_F(ConsoleTest, HudAndInventoryWindow) {
  session({
      {"hud", "error: no player"},
      {"join sam", "ok"},
      {"hud", "ok sam has no HUD elements"},
      {"hud bob", "error: bob is not connected"},
      {"invform bob", "error: bob is not connected"},
  });
  engine::HudDef bar;
  bar.type = "statbar";
  bar.name = "health";
  bar.text = "heart.png";
  bar.number = 20;
  engine::HudDef mark;
  mark.type = "waypoint";
  mark.text = "m";
  mark.world_pos = {2.5, 8.5, -2.5};
  // The wanted text is built from the returned ids, so the test does not rely on how HUD elements
  // are numbered.
  int a = tw.w().hud_add("sam", bar);
  int b = tw.w().hud_add("sam", mark);
  EXPECT_EQ(run("hud"), "ok 2 HUD elements: #" + std::to_string(a) +
                            " statbar health heart.png 20 (0.00,0.00,0.00); #" + std::to_string(b) +
                            " waypoint \"\" m 0 (2.50,8.50,-2.50)");
  EXPECT_EQ(run("hud sam"), run("hud"));
  // The window the game gives at join (the inventory interface's craft page), on one line.
  std::string form = run("invform");
  EXPECT_TRUE(engine::starts_with(form, "ok size[")) << form;
  EXPECT_NE(form.find("list[current_player;craft;"), std::string::npos) << form;
  // Equality with the raw window text shows that the answer is not shortened, however long the
  // form is.
  EXPECT_EQ(form, "ok " + tw.w().inventory_window("sam"));
  // A line break inside a form is printed as a backslash and an n, because an answer has to stay
  // on one line.
  tw.w().set_inventory_window("sam", "label[0,0;two\nlines]");
  EXPECT_EQ(run("invform sam"), "ok label[0,0;two\\nlines]");
  tw.w().set_inventory_window("sam", "");
  EXPECT_EQ(run("invform"), "ok (empty)");
}

// The inventory window takes submissions without having been shown. On the command line it is
// written as two quotes, so a form whose name really is two quote characters has to be escaped:
// %22 is the double quote.
TEST_F(ConsoleTest, SubmitToTheInventoryWindow) {
  session({
      {"join sam", "ok"},
      {"submit \"\" craftguide=1 filter=wood%20plank", "ok"},
      {"submit \"\"", "ok"},
      // A form really named "" with the quotes: another window, taken only while shown.
      {"submit %22%22 x=1", "error: window not open"},
  });
  // Showing the window makes the very submission refused above acceptable.
  tw.w().show_window("sam", "\"\"", "size[1,1]");
  session({
      {"submit %22%22 x=1", "ok"},
      {"submit", "error: missing form name"},
  });
  const auto& seen = tw.w().package_state<Seen>().submissions;
  // Four submissions named a form but one was refused, and it never reached the handler. This is
  // an ASSERT because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, "");
  EXPECT_EQ(seen[0].second, (engine::Fields{{"craftguide", "1"}, {"filter", "wood plank"}}));
  EXPECT_EQ(seen[1].first, "");
  // A submission without fields is still delivered, with an empty set.
  EXPECT_TRUE(seen[1].second.empty());
  EXPECT_EQ(seen[2].first, "\"\"");
}

// The radius is measured along the axes, as a cube: stone at (3,9,3) is about 4.24 away from
// (0,9,0) in a straight line, yet radius 4 finds it and radius 2 does not. The order of the
// results is by nearness, and radius 0 looks at the centre node alone.
TEST_F(ConsoleTest, FindNodesNearestFirst) {
  // A small build beside the spawn: a stone column, cobble, a tree.
  tw.set({3, 9, 3}, "grundel:stone");
  // The build starts at y 9, above the grass layer at y 8, so it takes nothing away from the grass
  // counted further down.
  tw.set({3, 10, 3}, "grundel:stone");
  tw.set({1, 9, 0}, "grundel:cobble");
  tw.set({-2, 9, 0}, "grundel:tree");
  session({
      {"find 0,9,0 4 grundel:stone", "ok 2 found: (3,9,3) grundel:stone; (3,10,3) grundel:stone"},
      {"find 0,9,0 4 grundel:stone grundel:cobble",
       "ok 3 found: (1,9,0) grundel:cobble; (3,9,3) grundel:stone; (3,10,3) grundel:stone"},
      {"find 0,9,0 2 grundel:stone", "ok none found"},
      {"find 0,9,0 4 group:tree", "ok 1 found: (-2,9,0) grundel:tree"},
      {"find 3,9,3 0 grundel:stone", "ok 1 found: (3,9,3) grundel:stone"},
      {"find 0,9,0 4", "error: missing node name"},
      {"find 0,9,0 4 nosuch:node", "error: unknown node 'nosuch:node'"},
      {"find 0,9,0 4 group:", "error: empty group name"},
      {"find 0,9,0 65 grundel:stone", "error: bad radius '65'"},
      {"find 0,9,0 -1 grundel:stone", "error: bad radius"},
      {"find 0,9,0 1.5 grundel:stone", "error: bad radius"},
      {"find 0,9 4 grundel:stone", "error: bad position"},
  });
  // Many: the 32 nearest, and how many there are.
  std::string dirt = run("find 0,8,0 2 grundel:dirt_with_grass");
  // Radius 2 spans 5 by 5 cells of the one grass layer, 25 in all; radius 4 below spans 9 by 9, or
  // 81, which is past the listing limit.
  EXPECT_TRUE(engine::starts_with(dirt, "ok 25 found: (0,8,0) grundel:dirt_with_grass; ")) << dirt;
  std::string many = run("find 0,8,0 4 grundel:dirt_with_grass");
  EXPECT_TRUE(engine::starts_with(many, "ok 81 found, the 32 nearest: (0,8,0) ")) << many;
  // Entries are separated by semicolons, so 32 entries have 31 of them.
  EXPECT_EQ(std::count(many.begin(), many.end(), ';'), 31) << many;
  EXPECT_EQ(many.find("(4,8,4)"), std::string::npos) << many;  // a corner: among the farthest
}

// The event line follows the parameters: a place when the sound has a position or an object,
// "loop" when it repeats, "to" when one player hears it. The whisper has neither position nor
// object, so its line has no "at".
TEST_F(ConsoleTest, SoundEventsOnTheirOwnLines) {
  run("join sam");
  engine::World& w = tw.w();
  engine::SoundParams at;
  at.pos = engine::Vec3{2.5, 8.5, 2.5};
  engine::SoundHandle once = w.sound_play({"grundel_cool_lava"}, at);
  engine::SoundParams looped;
  // Tied to sam, so the event reports where he stands, (0,9,0).
  looped.object = w.player("sam").id();
  looped.loop = true;
  engine::SoundHandle loop = w.sound_play({"test_hum"}, looped);
  engine::SoundParams mine;
  mine.to_player = "sam";
  engine::SoundHandle whisper = w.sound_play({"test_whisper"}, mine);
  w.sound_stop(loop);
  // The number in the line is the handle that sound_play returned, which lets a later "sound stop"
  // be matched with its start.
  EXPECT_TRUE(saw_event("sound grundel_cool_lava at (2.50,8.50,2.50) #" + std::to_string(once)))
      << events.str();
  EXPECT_TRUE(saw_event("sound test_hum at (0.00,9.00,0.00) #" + std::to_string(loop) + " loop"))
      << events.str();
  EXPECT_TRUE(saw_event("sound test_whisper #" + std::to_string(whisper) + " to sam"))
      << events.str();
  EXPECT_TRUE(saw_event("sound stop #" + std::to_string(loop))) << events.str();
  // A looped sound on an object stops when the object goes.
  engine::ObjectHandle item = w.spawn_entity({1, 9, 0}, "consoletest:keeper");
  engine::SoundParams on_item;
  on_item.object = item.id();
  on_item.loop = true;
  on_item.to_player = "sam";
  engine::SoundHandle h = w.sound_play({"test_hum"}, on_item);
  EXPECT_TRUE(
      saw_event("sound test_hum at (1.00,9.00,0.00) #" + std::to_string(h) + " loop to sam"))
      << events.str();
  item.remove();
  // The stop is looked for after a step has followed the removal. Nothing calls sound_stop for
  // this handle, so the line can come from the object's going alone.
  tw.step();
  EXPECT_TRUE(saw_event("sound stop #" + std::to_string(h))) << events.str();
}

// Every line, however malformed, gets exactly one answer and never brings the server down.
TEST_F(ConsoleTest, RandomLinesAlwaysAnswer) {
  test::LineMaker maker(20240611);
  // With a player connected, generated commands that act for one can get past the "no player"
  // refusal.
  run("join sam");
  for (int i = 0; i < 1500; ++i) {
    std::string line = maker.line();
    std::optional<std::string> a = console.execute(line);
    // Whether a line deserves an answer is decided by LineMaker::answered, apart from the console,
    // so both a missing and a surplus answer fail. The ASSERTs stop at the first bad line and
    // print it.
    ASSERT_EQ(a.has_value(), test::LineMaker::answered(line)) << "line " << i << ": " << line;
    if (!a) continue;
    ASSERT_TRUE(engine::starts_with(*a, "ok") || engine::starts_with(*a, "error: "))
        << "line " << i << ": " << line << "\nanswer: " << *a;
    // Stricter than the check above: "okay" would pass that one but fails here, since "ok" must
    // stand alone or be followed by a space.
    ASSERT_TRUE(*a == "ok" || engine::starts_with(*a, "ok ") || engine::starts_with(*a, "error: "))
        << *a;
    ASSERT_EQ(a->find('\n'), std::string::npos) << *a;
  }
  // Events must keep to four leading words, so a line break leaking from random input into an
  // event would show up as a line with a strange beginning.
  for (const std::string& l : test::RunResult::lines_of(events.str()))
    ASSERT_TRUE(engine::starts_with(l, "chat ") || engine::starts_with(l, "window ") ||
                engine::starts_with(l, "sound ") || engine::starts_with(l, "log "))
        << l;
  // The world still runs.
  EXPECT_TRUE(engine::starts_with(run("step 1"), "ok stepped 1"));
}

}  // namespace
}  // namespace app
