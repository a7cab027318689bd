/*
 * Checks world preparation against real temporary folders, and the two pure helpers, step_length
 * and world_name, through tables of cases. The prepare_world tests write the files a world would
 * already have, call it, then look at the result and at what is left on disk. Exit codes are
 * checked along with messages, because 2 is kept for options that contradict an existing world and
 * 1 for other failures. The README test ties the documented defaults to the engine's own table.
 */
#include "app/world_setup.h"

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "engine/core/settings.h"
#include "engine/map/world_conf.h"
#include "mods/game.h"

namespace app {
namespace {

TEST(WorldSetup, NewFolderGetsASettingsFileThatReadsBackEmpty) {
  test::TempDir dir;
  Options o;
  // Neither "a" nor "a/b" exists yet, so this also covers the creation of missing parent folders.
  o.world_dir = dir.file("a/b/world");
  WorldCheck c = prepare_world(o);
  ASSERT_TRUE(c.ok) << c.error;
  std::string text = test::read_text(o.world_dir + "/settings.conf");
  EXPECT_EQ(text, settings_file_header());
  // Only comments: every engine default still applies.
  engine::Settings s;
  ASSERT_TRUE(s.load(o.world_dir + "/settings.conf"));
  EXPECT_TRUE(s.names().empty());
  // These two lines pin the exact layout, two spaces before the range included; a change to the
  // header's format must be repeated here.
  EXPECT_NE(text.find("creative_mode = false  (true or false)"), std::string::npos) << text;
  EXPECT_NE(text.find("time_speed = 72  (0 to 1000000)"), std::string::npos) << text;
}

// The README's settings table lists every engine setting with its default.
TEST(WorldSetup, ReadmeListsEveryEngineSetting) {
  std::string readme = test::read_text(game_source_dir() + "/README.md");
  ASSERT_FALSE(readme.empty());
  for (const engine::EngineSetting& e : engine::engine_settings()) {
    // The match is on exact text, such as "| `time_speed` | 72 | ", so a changed default or
    // different spacing in the table fails until the README follows.
    std::string row = "| `" + std::string(e.key) + "` | " + std::string(e.value) + " | ";
    EXPECT_NE(readme.find(row), std::string::npos) << row;
  }
}

TEST(WorldSetup, ExistingSettingsFileIsKept) {
  test::TempDir dir;
  Options o;
  o.world_dir = dir.path;
  // The value differs from the default of false, so a file rewritten with the header would show up
  // in the comparison.
  test::write_text(dir.file("settings.conf"), "creative_mode = true\n");
  ASSERT_TRUE(prepare_world(o).ok);
  EXPECT_EQ(test::read_text(dir.file("settings.conf")), "creative_mode = true\n");
}

TEST(WorldSetup, NewWorldOnlyOptionsAgainstAnExistingWorld) {
  test::TempDir dir;
  engine::WorldConf conf;
  conf.mapgen = "flat";
  conf.seed = 99;
  ASSERT_TRUE(engine::save_world_conf(dir.path, conf));
  struct Case {
    std::string generator;
    std::optional<uint64_t> seed;
    bool ok;
    std::string error_has;
  };
  // The error must name the stored value, not the requested one: asking for v7 reports generator
  // 'flat', and asking for seed 100 reports seed 99. Repeating the stored values is accepted.
  const std::vector<Case> cases = {
      {"", std::nullopt, true, ""},
      {"flat", 99, true, ""},
      {"v7", std::nullopt, false, "generator 'flat'"},
      {"", 100, false, "seed 99"},
  };
  // All cases share one folder. That works because prepare_world never changes the world conf; the
  // first accepted case adds a settings file, which the later ones simply find.
  for (const Case& c : cases) {
    Options o;
    o.world_dir = dir.path;
    o.generator = c.generator;
    o.seed = c.seed;
    WorldCheck r = prepare_world(o);
    EXPECT_EQ(r.ok, c.ok) << c.generator;
    if (!c.ok) {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_NE(r.error.find(c.error_has), std::string::npos) << r.error;
    }
  }
}

TEST(WorldSetup, DamagedWorldConfIsReportedAndLeftAlone) {
  // A file cut to nothing is as damaged as one with a bad value: no new world over the map.
  for (const std::string damaged : {"seed = not a number\n", ""}) {
    test::TempDir dir;
    test::write_text(dir.file("world.conf"), damaged);
    Options o;
    o.world_dir = dir.path;
    WorldCheck r = prepare_world(o);
    EXPECT_FALSE(r.ok) << "'" << damaged << "'";
    // Damage is not a command line mismatch, so the code stays at 1.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.error.find("damaged"), std::string::npos) << r.error;
    // The bytes must be unchanged, so that the damaged file can still be inspected or repaired by
    // hand.
    EXPECT_EQ(test::read_text(dir.file("world.conf")), damaged);
  }
}

TEST(WorldSetup, FolderThatIsAFileIsRefused) {
  test::TempDir dir;
  test::write_text(dir.file("plain"), "x");
  Options o;
  // The path exists but is a regular file, so it fails at the folder stage, before any conf is
  // looked for.
  o.world_dir = dir.file("plain");
  WorldCheck r = prepare_world(o);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.exit_code, 1);
}

TEST(WorldSetup, StepLength) {
  struct Case {
    std::optional<double> option;
    std::string setting;  // "" : unset
    double want;
  };
  // The option wins over a valid setting (0.02 over 0.1). Zero, negative, non-numeric and too
  // large settings fall back to 0.05; the last case relies on DTIME_MAX being below 1000.
  const std::vector<Case> cases = {
      {std::nullopt, "", 0.05},     {std::nullopt, "0.1", 0.1}, {0.02, "0.1", 0.02},
      {std::nullopt, "0", 0.05},    {std::nullopt, "-1", 0.05}, {std::nullopt, "fast", 0.05},
      {std::nullopt, "1000", 0.05},
  };
  for (const Case& c : cases) {
    Options o;
    o.dtime = c.option;
    engine::Settings s;
    if (!c.setting.empty()) s.set("dedicated_server_step", c.setting);
    // Exact comparison of doubles is fine here, since step_length passes a value through without
    // arithmetic.
    EXPECT_EQ(step_length(o, s), c.want) << c.setting;
  }
}

TEST(WorldSetup, WorldName) {
  struct Case {
    std::string dir, name;
  };
  // The same folder with and without a trailing slash must give one name; the others cover an
  // absolute path and a single part with no parent.
  const std::vector<Case> cases = {
      {"worlds/world", "world"},
      {"worlds/world/", "world"},
      {"/tmp/x/my-world", "my-world"},
      {"w", "w"},
  };
  for (const Case& c : cases) EXPECT_EQ(world_name(c.dir), c.name) << c.dir;
}

}  // namespace
}  // namespace app
