/*
 * Tests of reading and writing world.conf, mostly through real files in a temporary folder made
 * for each test or case. They check that a saved configuration loads back equal, that a missing
 * file is told apart from a damaged or unreadable one, and that a refused load or save leaves both
 * the disk and the caller's values as they were.
 */
#include "engine/map/world_conf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/map/db_test_util.h"

namespace engine {
namespace {

using testutil::TempDir;

// Binary mode, so that the bytes compared are those on disk, line ends included.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WorldConf, SavesAndLoadsEveryFieldIncludingUnknownKeys) {
  TempDir dir;
  WorldConf conf;
  conf.game = "other_game";
  conf.mapgen = "flat";
  // The largest 64-bit value: a seed parsed as signed or through a double would not come back
  // equal.
  conf.seed = 18446744073709551615ull;
  conf.other = {{"backend", "sqlite3"}, {"note", "a = b"}};
  ASSERT_TRUE(save_world_conf(dir.path().string(), conf));
  WorldConf back;
  ASSERT_EQ(load_world_conf(dir.path().string(), back), ConfRead::ok);
  EXPECT_EQ(back, conf);
}

TEST(WorldConf, MissingFileAndMissingKeys) {
  TempDir dir;
  WorldConf conf;
  EXPECT_EQ(load_world_conf(dir.path().string(), conf), ConfRead::missing);
  // One entry is enough to pass the check for an empty file; the keys not given keep their
  // defaults. The padding and the `\r` must be trimmed before the number is parsed.
  ASSERT_TRUE(parse_world_conf("# only a comment\n\n  seed = 42  \r\n", conf));
  EXPECT_EQ(conf.game, "grundel_game");
  EXPECT_EQ(conf.mapgen, "v7");
  EXPECT_EQ(conf.seed, 42u);
}

TEST(WorldConf, MalformedFilesAreRefusedAndLeftAlone) {
  // Each text fails one check of the parser. The too large seed is one above the maximum, and the
  // last two texts hold no entry at all.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no equals sign", "game = g\njunk line\n"},
      {"negative seed", "seed = -1\n"},
      {"seed with trailing text", "seed = 12abc\n"},
      {"seed too large", "seed = 18446744073709551616\n"},
      {"empty seed", "seed =\n"},
      {"empty key", " = value\n"},
      {"empty game", "game =\n"},
      {"empty file", ""},
      {"only blanks and comments", "\n  \n# game = g\n"},
  };
  for (const auto& [name, text] : cases) {
    TempDir dir;
    std::string path = dir.file(WORLD_CONF_FILE);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(path, std::ios::binary) << text;
    WorldConf conf;
    // Differs from the default of 0, so that a reset of the output would show as well as an
    // overwrite.
    conf.seed = 7;
    std::string error;
    EXPECT_EQ(load_world_conf(dir.path().string(), conf, &error), ConfRead::invalid) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_EQ(conf.seed, 7u) << name << ": a failed read changed the output";
    EXPECT_EQ(read_all(path), text) << name;
  }
}

TEST(WorldConf, AnUnreadableFileIsRefusedNotTakenAsMissing) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink("gone.conf", p); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::path path = dir.file(WORLD_CONF_FILE);
    c.make(path);
    WorldConf conf;
    std::string error;
    EXPECT_EQ(load_world_conf(dir.path().string(), conf, &error), ConfRead::invalid) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    std::error_code ec;
    // Looks at the link itself: following it would report the dangling one as not found even while
    // it is still there.
    EXPECT_NE(fs::symlink_status(path, ec).type(), fs::file_type::not_found) << c.name;
  }
}

TEST(WorldConf, ValuesThatWouldNotReadBackAreNotWritten) {
  TempDir dir;
  // Each case breaks one rule of saving; the folder starts empty, so a load that answers missing
  // proves that nothing was written.
  const std::vector<std::pair<const char*, WorldConf>> cases = {
      {"newline in game", {"a\nseed = 1", "v7", 0, {}}},
      {"empty mapgen", {"g", "", 0, {}}},
      {"padded value", {"g", "v7", 0, {{"k", " padded"}}}},
      {"key with equals", {"g", "v7", 0, {{"a=b", "c"}}}},
      {"known key among the others", {"g", "v7", 0, {{"seed", "5"}}}},
  };
  for (const auto& [name, conf] : cases) {
    EXPECT_FALSE(save_world_conf(dir.path().string(), conf)) << name;
    WorldConf back;
    EXPECT_EQ(load_world_conf(dir.path().string(), back), ConfRead::missing) << name;
  }
}

TEST(WorldConf, SaveReplacesTheWholeFile) {
  TempDir dir;
  WorldConf conf;
  conf.other = {{"old", "1"}};
  ASSERT_TRUE(save_world_conf(dir.path().string(), conf));
  conf.other.clear();
  conf.seed = 3;
  ASSERT_TRUE(save_world_conf(dir.path().string(), conf));
  // Pins the exact text: the order of the known keys, the spacing, and no trace of "old" from the
  // first save.
  EXPECT_EQ(read_all(dir.file(WORLD_CONF_FILE)), "game = grundel_game\nmapgen = v7\nseed = 3\n");
}

}  // namespace
}  // namespace engine
