/*
 * Checks the file helpers of a world folder against a real file system: name and path rules first,
 * then rename, write, read and delete, failing writes, and a reader racing a writer. The tests
 * that touch files share a fixture that gives each of them an empty folder and removes it
 * afterwards. They write through write_file_atomic and look at the result with read_file or by
 * listing the folder, so leftovers show up too.
 */
#include "engine/core/worldfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace engine {
namespace {

namespace fs = std::filesystem;

// The process id and the test name are both part of the folder name, so tests running at once in
// separate processes do not meet in one folder.
class WorldFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("worldfile_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST(WorldFileName, Validation) {
  struct Case {
    std::string name;
    bool ok;
  };
  // The explicit length 5 in the last case keeps the NUL byte and the x; without it the string
  // would end at "nul", a valid name.
  const std::vector<Case> cases = {
      {"ulvaric_actionqueue", true},
      {"armor.conf", true},
      {".hidden", true},
      {"a.b.c", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a..b", false},
      {"dir/file", false},
      {"/abs", false},
      {"back\\slash", false},
      {std::string("nul\0x", 5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_world_file_name(c.name), c.ok) << c.name;
}

TEST(WorldFilePath, OneFolderLevelAtMost) {
  struct Case {
    std::string path;
    bool ok;
  };
  // The last but one case needs its length of 9 for the same reason: cut at the NUL it would be
  // "dir/nul", which is valid.
  const std::vector<Case> cases = {
      {"ulvaric_actionqueue", true},
      {"lirrow/sam", true},
      {".dir/.file", true},
      {"a/b/c", false},
      {"/abs", false},
      {"/abs/file", false},
      {"dir/", false},
      {"dir//file", false},
      {"../file", false},
      {"dir/..", false},
      {"dir/.", false},
      {"./file", false},
      {"dir\\file", false},
      {"dir/a\\b", false},
      {std::string("dir/nul\0x", 9), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_world_file_path(c.path), c.ok) << c.path;
}

TEST_F(WorldFile, RenameNeverReplaces) {
  ASSERT_TRUE(write_file_atomic(path("a"), "one"));
  ASSERT_TRUE(write_file_atomic(path("b"), "two"));
  EXPECT_FALSE(rename_file_no_replace(path("a"), path("b")));
  EXPECT_EQ(read_file(path("a")), "one");
  EXPECT_EQ(read_file(path("b")), "two");
  EXPECT_TRUE(rename_file_no_replace(path("a"), path("c")));
  EXPECT_EQ(read_file(path("a")), std::nullopt);
  EXPECT_EQ(read_file(path("c")), "one");
  EXPECT_FALSE(rename_file_no_replace(path("missing"), path("d")));
  fs::create_directories(dir_ / "folder");
  EXPECT_FALSE(rename_file_no_replace(path("folder"), path("e")));  // files only
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(ensure_dir(path("folder")));
  EXPECT_TRUE(ensure_dir(path("new")));
  EXPECT_TRUE(fs::is_directory(dir_ / "new"));
  EXPECT_FALSE(ensure_dir(path("c")));  // a file is in the way
}

TEST_F(WorldFile, WriteReadReplaceDelete) {
  std::string p = path("data");
  EXPECT_EQ(read_file(p), std::nullopt);
  // 11 bytes are 5 + 1 + 5, with a NUL in the middle, so neither writing nor reading may stop at a
  // zero byte.
  ASSERT_TRUE(write_file_atomic(p, std::string("first\0bytes", 11)));
  EXPECT_EQ(read_file(p), std::string("first\0bytes", 11));
  // An empty file reads as "", which must stay distinct from the nullopt of a missing one.
  ASSERT_TRUE(write_file_atomic(p, ""));
  EXPECT_EQ(read_file(p), "");
  ASSERT_TRUE(write_file_atomic(p, "second"));
  EXPECT_EQ(read_file(p), "second");
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_TRUE(delete_file(p));
  EXPECT_FALSE(delete_file(p));
  EXPECT_EQ(read_file(p), std::nullopt);
}

TEST_F(WorldFile, FailedWriteKeepsTheOldFile) {
  EXPECT_FALSE(write_file_atomic(path("missing_dir/file"), "x"));
  // A directory in the way: the rename fails and nothing is left over.
  fs::create_directories(dir_ / "taken");
  EXPECT_FALSE(write_file_atomic(path("taken"), "x"));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // The one entry is the folder "taken" itself; a leftover temporary file would make it 2.
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(read_file(dir_.string()), std::nullopt);  // a folder is not a file
}

TEST_F(WorldFile, ReadersNeverSeeAHalfWrittenFile) {
  std::string p = path("big");
  // Versions of different sizes and contents, big enough to need many write calls.
  std::vector<std::string> versions;
  // Gives 300000 times 'a', 600000 times 'b', 900000 times 'c' and 1200000 times 'd', so a mix or
  // a cut of two versions equals none of them.
  for (int v = 0; v < 4; ++v) versions.emplace_back((v + 1) * 300000, static_cast<char>('a' + v));
  // The file must exist before the reader starts, because a read that answers nullopt counts as
  // bad.
  ASSERT_TRUE(write_file_atomic(p, versions[0]));
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad{0};
  std::thread reader([&] {
    while (!done) {
      auto got = read_file(p);
      ++reads;
      bool known = false;
      for (const auto& v : versions) known = known || (got && *got == v);
      if (!known) ++bad;
    }
  });
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(write_file_atomic(p, versions[i % versions.size()]));
  // Let the reader finish at least a few reads even on a slow machine.
  while (reads < 20) std::this_thread::yield();
  // Must come before the join, since the reader loops until it sees this flag.
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace engine
