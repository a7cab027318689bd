// Players: names, joining and leaving with their events, the saved record across a restart,
// health with death and respawn, node damage, drowning, falls, and privileges.
#include "engine/server/players.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/map/database.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/outbox.h"
#include "engine/server/players_test_util.h"
#include "engine/server/world_impl.h"

namespace engine {
namespace {

using ptest::floor;
using ptest::options;

// The cases stand on both sides of the length limit, 20 and 21 bytes, and at its lower end, 1 and
// 0. The embedded NUL is built with an explicit length, because a plain literal would end before
// it. The last case has accented letters in UTF-8, whose bytes lie outside the ASCII ranges.
TEST(PlayerNames, LettersDigitsUnderscoreDashUpToTwenty) {
  struct Case {
    std::string name;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"sam", true},
      {"Sam_2-x", true},
      {"a", true},
      {std::string(20, 'z'), true},
      {std::string(21, 'z'), false},
      {"", false},
      {"two words", false},
      {"semi;colon", false},
      {"dot.name", false},
      {"slash/x", false},
      {std::string("nul\0x", 5), false},
      {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_player_name(c.name), c.ok) << c.name;
}

// With no saved record, everything seen here comes from the defaults in join(). A width of 0
// belongs to the lists for which make_list() gets no width.
TEST(Players, JoinMakesTheRecordAtTheSpawnPoint) {
  test::TestWorld tw(options({}, {{"static_spawnpoint", "(3,7,-2)"}}));
  Client c = tw.client("sam");
  ASSERT_TRUE(c.join());
  Player* p = c.record();
  ASSERT_NE(p, nullptr);
  struct ListCase {
    const char* name;
    int size, width;
  };
  for (const ListCase& l : std::vector<ListCase>{
           {"main", 32, 0}, {"craft", 9, 3}, {"craftpreview", 1, 0}, {"craftresult", 1, 0}}) {
    EXPECT_EQ(p->inventory.get_size(l.name), l.size) << l.name;
    EXPECT_EQ(p->inventory.get_width(l.name), l.width) << l.name;
  }
  ObjectHandle h = c.object();
  EXPECT_TRUE(h.is_player());
  EXPECT_EQ(h.player_name(), "sam");
  EXPECT_EQ(h.get_pos(), Vec3(3, 7, -2));
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX);
  EXPECT_EQ(h.get_breath(), PLAYER_BREATH_MAX);
  EXPECT_EQ(tw.w().player("sam"), h);
  // Compares addresses: the object hands out the inventory of the Player record itself, so changes
  // through either are seen by both.
  EXPECT_EQ(h.get_inventory(), &p->inventory);
}

// The second "sam" is a separate client under the same name. The final count shows that none of
// the refused joins left a player behind.
TEST(Players, JoinRefusesBadNamesAndASecondConnection) {
  test::TestWorld tw(options());
  EXPECT_EQ(tw.client("bad name").join().message, "invalid player name");
  EXPECT_EQ(tw.client("").join().message, "invalid player name");
  ASSERT_TRUE(tw.client("sam").join());
  EXPECT_EQ(tw.client("sam").join().message, "already connected");
  EXPECT_EQ(tw.w().connected_players().size(), 1u);
}

TEST(Players, ConnectedInJoinOrderAndGoneAfterLeaving) {
  test::TestWorld tw(options());
  // The join order differs from the alphabetical one, so a list sorted by name would fail.
  for (const char* n : {"cy", "al", "bo"}) ASSERT_TRUE(tw.client(n).join());
  auto names = [&] {
    std::vector<std::string> out;
    for (ObjectHandle h : tw.w().connected_players()) out.push_back(h.player_name());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"cy", "al", "bo"}));
  // Taken before the leave, to show that a handle somebody still holds turns invalid once the
  // object is removed.
  ObjectHandle al = tw.w().player("al");
  ASSERT_TRUE(tw.client("al").leave());
  EXPECT_EQ(names(), (std::vector<std::string>{"cy", "bo"}));
  EXPECT_FALSE(al.valid());
  EXPECT_FALSE(tw.w().player("al").valid());
  EXPECT_EQ(tw.w().player_record("al"), nullptr);
  EXPECT_EQ(tw.client("al").leave().message, "no such player");
}

// Registered callbacks keep a reference to the log, so each test declares it before the world that
// calls them.
struct EventLog {
  std::vector<std::string> lines;
};

// Two join callbacks are registered to make their order visible. The leave callback also notes
// whether the handle is still valid, which holds because leave() removes the object only after the
// callbacks ran.
std::function<void(Loader&)> record_events(EventLog& log) {
  return [&log](Loader& l) {
    l.register_on_newplayer(
        [&log](World&, ObjectHandle p) { log.lines.push_back("new " + p.player_name()); });
    l.register_on_joinplayer(
        [&log](World&, ObjectHandle p) { log.lines.push_back("join1 " + p.player_name()); });
    l.register_on_joinplayer(
        [&log](World&, ObjectHandle p) { log.lines.push_back("join2 " + p.player_name()); });
    l.register_on_leaveplayer([&log](World&, ObjectHandle p, bool timed_out) {
      log.lines.push_back("leave " + p.player_name() + (timed_out ? " timeout" : "") +
                          (p.valid() ? " valid" : ""));
    });
  };
}

// The second join brings no "new" line, since the first one already made the name known. The two
// leaves differ only in the timeout flag.
TEST(Players, NewPlayerEventFirstThenJoinsInOrderAndLeaveWithTimeout) {
  EventLog log;
  test::TestWorld tw(options(record_events(log)));
  Client c = tw.client("sam");
  ASSERT_TRUE(c.join());
  ASSERT_TRUE(c.leave(true));
  ASSERT_TRUE(c.join());
  ASSERT_TRUE(c.leave(false));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"new sam", "join1 sam", "join2 sam",
                                                 "leave sam timeout valid", "join1 sam",
                                                 "join2 sam", "leave sam valid"}));
}

// A world in a folder that outlives one server, for restarts.
class Restart : public ::testing::Test {
 protected:
  void TearDown() override {
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Every server started in one test opens the same folder, which is how state passes from one to
  // the next. The earlier server has to be destroyed first; the tests do this with inner scopes.
  std::unique_ptr<Server> start(std::function<void(Loader&)> load = {}) {
    ServerConfig cfg;
    cfg.world_dir = dir_;
    cfg.packages = {test::fixture_package(), ptest::package(std::move(load))};
    cfg.seed = 7;
    cfg.mapgen = "void";
    auto s = std::make_unique<Server>(cfg);
    // ASSERT macros need a function returning void, so a failed start is reported this way and the
    // server is returned all the same.
    if (!s->start()) ADD_FAILURE() << s->load_error();
    return s;
  }
  // The fixture is built anew for each test, so each one gets a folder of its own.
  std::string dir_ = test::unique_temp_dir("players-restart");
};

// The known names must survive the restart: "sam" gets no second "new" line, while "kim", first
// seen by the second server, does get one.
TEST_F(Restart, NewPlayerEventOncePerNameEver) {
  EventLog log;
  {
    auto s = start(record_events(log));
    ASSERT_TRUE(Client(s->world(), "sam").join());
    s->shutdown();  // still connected: saved at shutdown
  }
  {
    auto s = start(record_events(log));
    ASSERT_TRUE(Client(s->world(), "sam").join());
    ASSERT_TRUE(Client(s->world(), "kim").join());
  }
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"new sam", "join1 sam", "join2 sam", "join1 sam", "join2 sam",
                                      "new kim", "join1 kim", "join2 kim"}));
}

// The values are chosen away from the defaults, such as health 13 instead of 20 and slot 6 instead
// of 0, so a field that was not restored shows up.
TEST_F(Restart, RecordComesBackOnTheNextJoin) {
  {
    auto s = start();
    World& w = s->world();
    Client c(w, "sam");
    ASSERT_TRUE(c.join());
    ObjectHandle h = c.object();
    Inventory* inv = h.get_inventory();
    inv->set_stack("main", 3, ItemStack("test:stone", 17));
    inv->set_stack("craft", 4, ItemStack("test:pick", 1, 1234));
    // join() does not create this list, so its size and width can only come back from the record.
    inv->set_size("bag", 5);
    inv->set_width("bag", 5);
    inv->set_stack("bag", 4, ItemStack("test:dirt", 2));
    h.set_pos({1.5, 2.25, -3});
    h.set_look_horizontal(1.25);
    h.set_look_vertical(-0.5);
    h.set_hp(13);
    h.set_breath(4);
    ASSERT_TRUE(c.select_slot(6));
    ASSERT_TRUE(c.leave());
  }
  auto s = start();
  Client c(s->world(), "sam");
  ASSERT_TRUE(c.join());
  ObjectHandle h = c.object();
  Inventory* inv = h.get_inventory();
  EXPECT_EQ(inv->get_stack("main", 3), ItemStack("test:stone", 17));
  EXPECT_EQ(inv->get_stack("craft", 4), ItemStack("test:pick", 1, 1234));
  EXPECT_EQ(inv->get_size("bag"), 5);
  EXPECT_EQ(inv->get_width("bag"), 5);
  EXPECT_EQ(inv->get_stack("bag", 4), ItemStack("test:dirt", 2));
  // The list from the record is kept and join() adds nothing to it.
  EXPECT_EQ(inv->get_size("main"), 32);
  EXPECT_EQ(h.get_pos(), Vec3(1.5, 2.25, -3));
  EXPECT_DOUBLE_EQ(h.get_look_horizontal(), 1.25);
  EXPECT_DOUBLE_EQ(h.get_look_vertical(), -0.5);
  EXPECT_EQ(h.get_hp(), 13);
  EXPECT_EQ(h.get_breath(), 4);
  EXPECT_EQ(h.get_wield_index(), 6);
}

TEST_F(Restart, DamagedRecordIsKeptAsideAndThePlayerStartsAfresh) {
  {
    auto s = start();
    ASSERT_TRUE(Client(s->world(), "sam").join());
  }
  {
    // The record is overwritten directly in the database while no server runs. A string stands
    // where the position belongs, so parse_player() refuses the text.
    Database db;
    ASSERT_TRUE(db.open((std::filesystem::path(dir_) / "world.db").string()));
    ASSERT_TRUE(db.save_player("sam", "return {version = 1, pos = 'nowhere'}"));
  }
  auto s = start();
  World& w = s->world();
  // Capturing starts before the join, because the error is logged during it.
  w.log().start_capture();
  Client c(w, "sam");
  ASSERT_TRUE(c.join());
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error, "damaged"));
  EXPECT_EQ(c.object().get_inventory()->get_size("main"), 32);
  // Written with the round that writes the player's new record.
  ASSERT_TRUE(w.save());
  // The copy must hold the refused text unchanged.
  EXPECT_EQ(w.impl().db->load_player("sam.damaged"),
            std::optional<std::string>("return {version = 1, pos = 'nowhere'}"));
}

TEST_F(Restart, EveryDamagedRecordIsKeptOnce) {
  {
    auto s = start();
    ASSERT_TRUE(Client(s->world(), "sam").join());
  }
  // A failed ASSERT in here ends only the lambda, not the test.
  auto damage = [&](const std::string& text) {
    Database db;
    ASSERT_TRUE(db.open((std::filesystem::path(dir_) / "world.db").string()));
    ASSERT_TRUE(db.save_player("sam", text));
  };
  auto join_once = [&] {
    auto s = start();
    ASSERT_TRUE(Client(s->world(), "sam").join());
  };
  // Two different broken texts, so that each needs a copy of its own.
  const std::string first = "return {version = 1, pos = 'nowhere'}";
  const std::string second = "return {version = 1, hp = 'full'}";
  damage(first);
  join_once();
  damage(second);
  join_once();
  // Traced through: the first text becomes "sam.damaged", the second finds that name taken by
  // other text and becomes "sam.damaged.2", and the third join finds its text already kept.
  damage(second);  // the same damage again is not kept twice
  join_once();

  auto s = start();
  Database& db = *s->world().impl().db;
  EXPECT_EQ(db.load_player("sam.damaged"), std::optional<std::string>(first));
  EXPECT_EQ(db.load_player("sam.damaged.2"), std::optional<std::string>(second));
  // The full list of records shows that no third copy was made.
  EXPECT_EQ(db.list_players(),
            (std::optional<std::vector<std::string>>{{"sam", "sam.damaged", "sam.damaged.2"}}));
  PlayerSaved fresh;
  EXPECT_TRUE(parse_player(*db.load_player("sam"), fresh)) << "the player's own record is whole";
}

// The defaults are interact and shout; adding fly and taking shout leaves fly and interact.
TEST_F(Restart, PrivilegesAreSavedInTheWorld) {
  {
    auto s = start();
    World& w = s->world();
    ASSERT_TRUE(Client(w, "sam").join());
    w.grant_privilege("sam", "fly");
    w.revoke_privilege("sam", "shout");
  }
  auto s = start();
  // Read before "sam" joins, so the answer comes from the stored world and not from a connected
  // player.
  EXPECT_EQ(s->world().privileges("sam"), (std::vector<std::string>{"fly", "interact"}));
  ASSERT_TRUE(Client(s->world(), "sam").join());
  // Joining again must not hand out the defaults a second time, or the revoked shout would return.
  EXPECT_EQ(s->world().privileges("sam"), (std::vector<std::string>{"fly", "interact"}));
}

// The equality of PlayerSaved is defaulted and covers all its fields, so a field added later but
// not serialized fails here once it is given a value other than its default.
TEST(PlayerRecord, EveryFieldRoundTrips) {
  PlayerSaved s;
  s.pos = {-12.5, 3.125, 30000};
  s.yaw = 6.1;
  s.pitch = -1.2;
  s.hp = 7;
  s.breath = 3;
  s.wield_index = 5;
  // The empty stack in the middle must keep its place, or the third one would move up a slot.
  InventoryList main{"main", 0, {ItemStack("a:b", 3), ItemStack(), ItemStack("c:d", 1, 9)}};
  // Quotes and a newline would break the text if they were written without escaping.
  main.stacks[2].meta().set_string("title", "with \"quotes\" and \n newline");
  InventoryList grid{"craft", 3, std::vector<ItemStack>(9)};
  s.lists = {main, grid};
  PlayerSaved back;
  ASSERT_TRUE(parse_player(serialize_player(s), back));
  EXPECT_EQ(back, s);
}

// Each bad text differs from a good one in a single place or is no record at all, and
// parse_player() must refuse it without a partial result.
TEST(PlayerRecord, MalformedTextIsRefusedWhole) {
  PlayerSaved good;
  good.lists = {InventoryList{"main", 0, {ItemStack("a:b", 2)}}};
  const std::string text = serialize_player(good);
  // Replaces the first match only. The check for a match matters: if the serialized form changed,
  // the case would otherwise test the good text unnoticed.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  // After the texts that are no record come a wrong version, health that is negative, fractional
  // or a string, a coordinate that is infinite or too large, a size that disagrees with the number
  // of stacks, two broken items and an empty list name.
  const std::vector<std::string> bad = {
      "",
      "return 5",
      "return {}",
      "os.exit()",
      with("[\"version\"] = 1", "[\"version\"] = 2"),
      with("[\"hp\"] = 20", "[\"hp\"] = -1"),
      with("[\"hp\"] = 20", "[\"hp\"] = 2.5"),
      with("[\"hp\"] = 20", "[\"hp\"] = \"20\""),
      with("[\"x\"] = 0", "[\"x\"] = 1/0"),
      with("[\"x\"] = 0", "[\"x\"] = 1e9"),
      with("[\"size\"] = 1", "[\"size\"] = 2"),
      with("\"a:b 2\"", "\"a:b 2 x y z w\""),
      with("\"a:b 2\"", "7"),
      with("[\"name\"] = \"main\"", "[\"name\"] = \"\""),
  };
  for (const std::string& t : bad) {
    PlayerSaved out;
    // 99 is not the default, so even a reset of the output to its defaults would be noticed.
    out.hp = 99;
    EXPECT_FALSE(parse_player(t, out)) << t;
    EXPECT_EQ(out.hp, 99) << "left untouched: " << t;
  }
}

// ---- health ----

TEST(PlayerHealth, DeathThenRespawnAtTheSpawnPoint) {
  // The log catches order as well as content: the health change comes before the death, and on
  // respawn health is full before the respawn callback reads it.
  std::vector<std::string> events;
  test::TestWorld tw(options(
      [&](Loader& l) {
        l.register_on_dieplayer([&](World&, ObjectHandle p, const std::string& reason) {
          events.push_back("die " + p.player_name() + " " + reason);
        });
        l.register_on_respawnplayer([&](World&, ObjectHandle p) {
          events.push_back("respawn hp " + std::to_string(p.get_hp()));
          // Answering false leaves the placing to respawn(), which uses the spawn point from the
          // settings.
          return false;
        });
        l.register_on_player_hpchange(
            [&](World&, ObjectHandle, int change, const std::string& reason) {
              events.push_back("hp " + std::to_string(change) + " " + reason);
            });
      },
      {{"static_spawnpoint", "(0,10,0)"}}));
  floor(tw);
  Client c = ptest::player(tw, "sam", {2, 0.5, 2});
  ObjectHandle h = c.object();
  h.set_hp(5);
  // Clamped to 0 from 5, so the event reports -5 and not -8.
  h.set_hp(-3);
  EXPECT_EQ(h.get_hp(), 0);
  EXPECT_TRUE(c.record()->dead);
  h.set_hp(10);  // the dead wait for the respawn
  EXPECT_EQ(h.get_hp(), 0);
  EXPECT_EQ(c.dig({1, 0, 1}).message, "dead");
  ASSERT_TRUE(c.respawn());
  EXPECT_EQ(c.respawn().message, "not dead");
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX);
  EXPECT_EQ(h.get_pos(), Vec3(0, 10, 0));
  // The attempt to heal the dead player to 10 has left no event.
  EXPECT_EQ(events, (std::vector<std::string>{"hp -15 set_hp", "hp -5 set_hp", "die sam set_hp",
                                              "hp 20 respawn", "respawn hp 20"}));
}

// The answer true keeps respawn() from moving the player to the spawn point after the callback
// chose a place.
TEST(PlayerHealth, RespawnCallbackAnsweringTruePlacesThePlayerItself) {
  test::TestWorld tw(options([](Loader& l) {
    l.register_on_respawnplayer([](World&, ObjectHandle p) {
      p.set_pos({4, 4, 4});
      return true;
    });
  }));
  Client c = ptest::player(tw, "sam");
  c.object().set_hp(0);
  ASSERT_TRUE(c.respawn());
  EXPECT_EQ(c.object().get_pos(), Vec3(4, 4, 4));
}

// Three ways to lose health are tried: setting it, a punch and a fall. The landing at 40 would
// cost 30 points, more than a full life.
TEST(PlayerHealth, NoDamageWhileEnableDamageIsFalse) {
  test::TestWorld tw(options({}, {{"enable_damage", "false"}}));
  floor(tw);
  Client c = ptest::player(tw, "sam");
  ObjectHandle h = c.object();
  h.set_hp(3);
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX);
  ToolCapabilities fist;
  fist.damage_groups["fleshy"] = 5;
  h.punch({}, 10, fist);
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX);
  c.land(40);
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX);
}

TEST(PlayerHealth, HealthIsClampedToTheMaximum) {
  test::TestWorld tw(options());
  Client c = ptest::player(tw, "sam");
  // Lowered first, so that the second call is a real rise that has to be cut from 500 to 20.
  c.object().set_hp(5);
  c.object().set_hp(500);
  EXPECT_EQ(c.object().get_hp(), PLAYER_HP_MAX);
}

// Damage is the speed above 10, rounded, and the sign does not matter. 10.4 rounds down to nothing
// and 1e300 meets the cap.
TEST(PlayerHealth, FallDamageGrowsWithTheLandingSpeed) {
  struct Case {
    double speed;
    int damage;
  };
  const std::vector<Case> cases = {{0, 0},  {5, 0},   {10, 0},  {10.4, 0},     {11, 1},
                                   {14, 4}, {-14, 4}, {25, 15}, {1e300, 65535}};
  for (const Case& c : cases) EXPECT_EQ(PlayerManager::fall_damage(c.speed), c.damage) << c.speed;
  EXPECT_EQ(PlayerManager::fall_damage(std::nan("")), 0);

  test::TestWorld tw(options());
  floor(tw);
  Client c = ptest::player(tw, "sam");
  // The same rule through the whole path: 16 is 6 above the threshold, and the floor does not
  // alter it.
  ASSERT_TRUE(c.land(16));
  EXPECT_EQ(c.object().get_hp(), PLAYER_HP_MAX - 6);
}

// Not walkable, so a player can be inside it. A zero leaves that kind of harm out, which lets a
// test look at one hazard alone.
NodeDef hazard(int damage_per_second, int drowning) {
  NodeDef d;
  d.walkable = false;
  d.pointable = false;
  d.damage_per_second = damage_per_second;
  d.drowning = drowning;
  return d;
}

TEST(PlayerHealth, NodeDamageOncePerSecondAtFeetOrHead) {
  test::TestWorld tw(options([](Loader& l) { l.register_node("thorns", hazard(2, 0)); }));
  floor(tw);
  // The feet are probed 0.1 above the position, so a player at height 0.5 has them in the node at
  // height 1.
  tw.set({0, 1, 0}, "t:thorns");
  Client c = ptest::player(tw, "sam");
  // The running time reaches 0.9, 1.1 and then 3.1 seconds, which makes no hit, one and three, at
  // 2 points each.
  tw.run_for(0.9);
  EXPECT_EQ(c.object().get_hp(), PLAYER_HP_MAX);
  tw.run_for(0.2);
  EXPECT_EQ(c.object().get_hp(), PLAYER_HP_MAX - 2);
  tw.run_for(2.0);
  EXPECT_EQ(c.object().get_hp(), PLAYER_HP_MAX - 6);
  // Away from the thorns the clock is cleared and health stays where it was.
  c.move_to({3, 0.5, 3});
  tw.run_for(2.0);
  EXPECT_EQ(c.object().get_hp(), PLAYER_HP_MAX - 6);
}

TEST(PlayerHealth, DrowningUsesUpBreathThenHealthAndBreathComesBack) {
  test::TestWorld tw(options([](Loader& l) { l.register_node("deep", hazard(0, 2)); }));
  floor(tw);
  tw.set({0, 2, 0}, "t:deep");  // the head of a player standing at y 0.5
  Client c = ptest::player(tw, "sam");
  ObjectHandle h = c.object();
  // The extra 0.01 guards against rounding in the summed steps. Four intervals cost four points of
  // breath and no health.
  tw.run_for(BREATH_INTERVAL * 4 + 0.01);
  EXPECT_EQ(h.get_breath(), PLAYER_BREATH_MAX - 4);
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX);
  // Uses up the remaining 7 points. Health is still full, because a whole second without breath
  // has to pass before the first loss.
  tw.run_for(BREATH_INTERVAL * (PLAYER_BREATH_MAX - 4));
  EXPECT_EQ(h.get_breath(), 0);
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX);
  // Three seconds at 2 points each cost 6.
  tw.run_for(DROWN_INTERVAL * 3);
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX - 6);
  // In open air breath returns at one point per half second, so 1.5 seconds give 3; lost health
  // does not return.
  c.move_to({3, 0.5, 3});
  tw.run_for(BREATH_INTERVAL * 3);
  EXPECT_EQ(h.get_breath(), 3);
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX - 6);
}

// Each setting gets a world of its own, and only the victim's health tells whether the punch went
// through.
TEST(PlayerHealth, PunchesBetweenPlayersFollowThePvpSetting) {
  for (bool pvp : {true, false}) {
    test::TestWorld tw(options({}, {{"enable_pvp", pvp ? "true" : "false"}}));
    floor(tw);
    Client a = ptest::player(tw, "al", {0, 0.5, 0});
    Client b = ptest::player(tw, "bo", {0, 0.5, 1});
    ToolCapabilities fist;
    fist.damage_groups["fleshy"] = 3;
    b.object().punch(a.object(), 10, fist);
    EXPECT_EQ(b.object().get_hp(), pvp ? PLAYER_HP_MAX - 3 : PLAYER_HP_MAX) << pvp;
  }
}

// ---- privileges ----

TEST(Privileges, NewPlayersGetTheDefaults) {
  struct Case {
    ptest::Settings settings;
    std::vector<std::string> privs;
  };
  // A setting that is present but empty gives no privileges, unlike one that is unset. Spaces
  // around names and empty entries between commas are dropped.
  const std::vector<Case> cases = {
      {{}, {"interact", "shout"}},
      {{{"default_privs", "build, fly"}}, {"build", "fly"}},
      {{{"default_privs", "fly,,  interact"}}, {"fly", "interact"}},
      {{{"default_privs", ""}}, {}},
  };
  for (const Case& c : cases) {
    test::TestWorld tw(options({}, c.settings));
    ASSERT_TRUE(tw.client("sam").join());
    EXPECT_EQ(tw.w().privileges("sam"), c.privs);
  }
}

// The setting "name" makes "boss" the admin, who passes every check, even for a privilege nobody
// registered. The admin's list, by contrast, shows only actual names, in ascending order.
TEST(Privileges, GrantRevokeAndTheAdminHoldsAll) {
  test::TestWorld tw(options(
      [](Loader& l) {
        l.register_privilege("fly", {"Can fly", false, true});
        l.register_privilege("teleport", {"Can teleport", true, true});
      },
      {{"name", "boss"}}));
  World& w = tw.w();
  ASSERT_TRUE(tw.client("sam").join());
  ASSERT_TRUE(tw.client("boss").join());
  EXPECT_FALSE(w.has_privilege("sam", "fly"));
  w.grant_privilege("sam", "fly");
  EXPECT_TRUE(w.has_privilege("sam", "fly"));
  w.revoke_privilege("sam", "interact");
  EXPECT_FALSE(w.has_privilege("sam", "interact"));
  // Teleport is missing although it is registered with its first flag true; that flag matters in
  // singleplayer only.
  EXPECT_EQ(w.privileges("sam"), (std::vector<std::string>{"fly", "shout"}));
  EXPECT_TRUE(w.has_privilege("boss", "teleport"));
  EXPECT_TRUE(w.has_privilege("boss", "anything"));
  EXPECT_EQ(w.privileges("boss"),
            (std::vector<std::string>{"fly", "interact", "shout", "teleport"}));
  // Neither a name that never joined nor one that is not valid can hold a privilege, and granting
  // to the latter has no effect.
  EXPECT_FALSE(w.has_privilege("nobody", "interact"));
  w.grant_privilege("bad name", "fly");
  EXPECT_FALSE(w.has_privilege("bad name", "fly"));
}

// The two registrations differ in their first flag, and only the one with true is added to the
// defaults.
TEST(Privileges, SingleplayerGetsThoseMarkedForIt) {
  test::TestWorld tw(options(
      [](Loader& l) {
        l.register_privilege("fly", {"Can fly", true, true});
        l.register_privilege("ban", {"Can ban", false, true});
      },
      {{"singleplayer", "true"}}));
  ASSERT_TRUE(tw.client("sam").join());
  EXPECT_EQ(tw.w().privileges("sam"), (std::vector<std::string>{"fly", "interact", "shout"}));
}

// ---- what clients are told ----

TEST(PlayerOutput, HudElementsAddChangeRemoveByIdInTheOutbox) {
  test::TestWorld tw(options());
  World& w = tw.w();
  ASSERT_TRUE(tw.client("sam").join());
  HudDef bar;
  bar.type = "statbar";
  bar.text = "heart.png";
  bar.number = 20;
  int a = w.hud_add("sam", bar);
  HudDef mark;
  mark.type = "waypoint";
  mark.world_pos = {5, 6, 7};
  int b = w.hud_add("sam", mark);
  EXPECT_NE(a, b);
  // An unknown player gives -1 instead of an element id.
  EXPECT_EQ(w.hud_add("nobody", bar), -1);
  // The mark separates what follows from the entries that joining and adding already made.
  uint64_t m = w.outbox().mark();
  // Only this field differs from the element as added, so the recorded change must carry it and
  // nothing else.
  bar.number = 12;
  ASSERT_TRUE(w.hud_change("sam", a, bar));
  auto since = w.outbox().entries_since(m);
  ASSERT_EQ(since.size(), 1u);
  EXPECT_EQ(since[0]->kind, OutboxEntry::Kind::hud_change);
  EXPECT_EQ(since[0]->id, a);
  EXPECT_EQ(since[0]->details, (Fields{{"number", "12"}}));
  EXPECT_TRUE(w.hud_remove("sam", a));
  // An id that was removed is refused from then on, for removing and for changing.
  EXPECT_FALSE(w.hud_remove("sam", a));
  EXPECT_FALSE(w.hud_change("sam", a, bar));
  auto adds = w.outbox().of_kind(OutboxEntry::Kind::hud_add);
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[1]->a, "waypoint");
  EXPECT_EQ(*adds[1]->detail("world_pos"), pos_to_string(Vec3(5, 6, 7)));
  // The other element is untouched, which shows that ids pick out single elements.
  EXPECT_EQ(w.players().find("sam")->hud.count(b), 1u);
}

TEST(PlayerOutput, SoundsGetHandlesAndLoopsStopWithTheirObject) {
  test::TestWorld tw(options());
  World& w = tw.w();
  ASSERT_TRUE(tw.client("sam").join());
  ASSERT_TRUE(tw.client("kim").join());
  SoundParams at;
  at.pos = Vec3{1, 2, 3};
  // The name need not belong to an existing file to get a handle.
  SoundHandle a = w.sound_play({"no_such_file", 0.5, 1}, at);
  EXPECT_GT(a, 0);
  SoundParams on;
  on.object = w.player("kim").id();
  on.loop = true;
  on.gain = 0.5;
  SoundHandle b = w.sound_play({"hum", 0.5, 2}, on);
  EXPECT_GT(b, a);
  SoundParams to;
  to.to_player = "nobody";
  // A receiver who is not connected and an empty sound name both give -1, and the count below
  // shows that neither reached the outbox.
  EXPECT_EQ(w.sound_play({"x", 1, 1}, to), -1);
  EXPECT_EQ(w.sound_play({"", 1, 1}, at), -1);

  auto plays = w.outbox().of_kind(OutboxEntry::Kind::sound_play);
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[1]->a, "hum");
  // The gain of the sound and that of the parameters are multiplied: 0.5 times 0.5.
  EXPECT_DOUBLE_EQ(plays[1]->gain, 0.25);
  EXPECT_DOUBLE_EQ(plays[1]->pitch, 2);
  EXPECT_TRUE(plays[1]->loop);

  // A step while the object still exists must not stop the loop.
  tw.step();
  EXPECT_TRUE(w.outbox().of_kind(OutboxEntry::Kind::sound_stop).empty());
  // Leaving removes the object, and the next step finds it gone and stops the loop attached to it.
  ASSERT_TRUE(tw.client("kim").leave());
  tw.step();
  auto stops = w.outbox().of_kind(OutboxEntry::Kind::sound_stop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0]->id, b);
  // A sound that does not loop can be stopped by its handle as well.
  w.sound_stop(a);
  EXPECT_EQ(w.outbox().of_kind(OutboxEntry::Kind::sound_stop).size(), 2u);
}

TEST(PlayerOutput, HotbarPhysicsAndParticlesAreRecorded) {
  test::TestWorld tw(options());
  World& w = tw.w();
  Client c = ptest::player(tw, "sam");
  Player& p = *c.record();
  // Cut down to the maximum of 32, not refused.
  w.players().set_hotbar_size(p, 99);
  EXPECT_EQ(p.hotbar_size, HOTBAR_SIZE_MAX);
  PhysicsOverride ph;
  ph.speed = 2;
  ph.gravity = 0.5;
  c.object().set_physics_override(ph);
  EXPECT_EQ(c.object().get_physics_override(), ph);
  // A jump value that is not a number does not get through; the factor still reads 1.
  ph.jump = std::nan("");
  c.object().set_physics_override(ph);
  EXPECT_DOUBLE_EQ(c.object().get_physics_override().jump, 1);
  w.players().set_eye_height(p, 1.5);
  EXPECT_DOUBLE_EQ(c.object().get_eye_height(), 1.5);
  // A negative height is refused and the earlier one stays.
  w.players().set_eye_height(p, -1);
  EXPECT_DOUBLE_EQ(c.object().get_eye_height(), 1.5);
  std::vector<std::string> states;
  for (const OutboxEntry* e : w.outbox().of_kind(OutboxEntry::Kind::player_state))
    states.push_back(e->a);
  // One entry for each kind, although physics and eye height were each set twice: the calls with
  // bad values recorded nothing.
  EXPECT_EQ(states, (std::vector<std::string>{"hotbar_size", "physics_override", "eye_height"}));

  int s = w.add_particle_spawner({});
  w.delete_particle_spawner(s);
  // Deleting the same spawner again adds no second entry.
  w.delete_particle_spawner(s);
  EXPECT_EQ(w.outbox().of_kind(OutboxEntry::Kind::particle_spawner_delete).size(), 1u);
}

}  // namespace
}  // namespace engine
