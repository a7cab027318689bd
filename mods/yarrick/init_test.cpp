/*
 * Joins named clients to worlds running the yarrick package, then checks the stored main list and
 * the action log for the gift. Each case is checked from both sides: the pickaxes held and the
 * lines logged. The log has to be capturing before a join for its line to be counted. The last
 * test runs two servers in turn on one world directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/server/client.h"
#include "engine/server/players.h"
#include "engine/server/server.h"
#include "mods/grundel/test_util.h"
#include "mods/yarrick/yarrick.h"

namespace {

engine::PackageInfo package() {
  return {"yarrick", yarrick::load, {"grundel"}, {}, "mods/yarrick"};
}

// Sums stack counts, so a stack of two adds 2. The record is dereferenced unchecked, so the player
// must have joined first.
int picks(engine::World& w, const std::string& name) {
  int n = 0;
  for (const engine::ItemStack& s : w.player_record(name)->inventory.get_list("main"))
    if (s.name() == "grundel:pick_steel") n += s.count();
  return n;
}

// Each comparison adds 0 or 1. The text must match the callback's message exactly.
int gift_lines(engine::World& w, const std::string& name) {
  int n = 0;
  for (const engine::LogEntry& e : w.log().captured())
    n += e.level == engine::LogLevel::action && e.text == "Giving initial stuff to player " + name;
  return n;
}

TEST(StarterItem, BySetting) {
  struct Case {
    const char* what;
    std::optional<std::string> setting;
    int picks;
  };
  const std::vector<Case> cases{
      {"unset", std::nullopt, 0},
      {"false", "false", 0},
      {"true", "true", 1},
      {"malformed", "sure", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.setting) settings.emplace_back("yarrick", *c.setting);
    engine::test::TestWorld tw(grundel::test::world_options({package()}, settings));
    tw.w().log().start_capture();
    ASSERT_TRUE(tw.client("sam").join());
    EXPECT_EQ(picks(tw.w(), "sam"), c.picks);
    // The callback logs once for each pickaxe it gives, so one expected number serves both counts.
    EXPECT_EQ(gift_lines(tw.w(), "sam"), c.picks);
    if (c.picks) {
      EXPECT_EQ(tw.w().player_record("sam")->inventory.get_stack("main", 0).to_string(),
                "grundel:pick_steel");
    }
  }
}

TEST(StarterItem, OncePerPlayerAndReadAtEachEvent) {
  engine::test::TestWorld tw(grundel::test::world_options({package()}));
  engine::World& w = tw.w();
  w.log().start_capture();
  // Uses up ann's new-player event while the setting is unset, so her rejoin below gives nothing.
  ASSERT_TRUE(tw.client("ann").join());  // before the setting is on
  w.settings().set_bool("yarrick", true);
  ASSERT_TRUE(tw.client("ann").leave());
  ASSERT_TRUE(tw.client("ann").join());
  EXPECT_EQ(picks(w, "ann"), 0);
  ASSERT_TRUE(tw.client("sam").join());
  EXPECT_EQ(picks(w, "sam"), 1);
  ASSERT_TRUE(tw.client("sam").leave());
  ASSERT_TRUE(tw.client("sam").join());
  EXPECT_EQ(picks(w, "sam"), 1);
  EXPECT_EQ(gift_lines(w, "sam"), 1);
}

TEST(StarterItem, NotAgainAfterARestart) {
  const std::string dir = engine::test::unique_temp_dir("yarrick-restart");
  auto start = [&] {
    engine::ServerConfig cfg;
    cfg.world_dir = dir;
    cfg.packages = {grundel::test::package(), package()};
    cfg.settings = {{"yarrick", "true"}};
    cfg.seed = 7;
    cfg.mapgen = "void";
    auto s = std::make_unique<engine::Server>(cfg);
    // ASSERT_TRUE cannot be used here, as it returns void and this lambda returns a pointer.
    EXPECT_TRUE(s->start()) << s->load_error();
    return s;
  };
  {
    // The block destroys this server before the next one opens the same directory.
    auto s = start();
    ASSERT_TRUE(s->world().save());  // the world was saved before the player came
    ASSERT_TRUE(engine::Client(s->world(), "sam").join());
    EXPECT_EQ(picks(s->world(), "sam"), 1);
  }
  {
    auto s = start();
    s->world().log().start_capture();
    ASSERT_TRUE(engine::Client(s->world(), "sam").join());
    EXPECT_EQ(picks(s->world(), "sam"), 1);
    // One pickaxe without a gift line means it was loaded, not given again.
    EXPECT_EQ(gift_lines(s->world(), "sam"), 0);
  }
  // With an error code, a failed removal does not throw.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
