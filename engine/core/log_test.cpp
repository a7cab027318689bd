/*
 * Exercises the log through its public calls: the in-memory capture, the print channel, callback
 * sinks and the file output. The logs are local to their tests, so no level, sink or captured
 * entry carries over from one test to another. Where entries are logged outside a quiet capture,
 * standard error is silenced first, so the deliberate errors don't clutter the test output.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/worldfile.h"

namespace engine {
namespace {

TEST(Log, CaptureKeepsLevelsAndOneLinePerEntry) {
  Log log;
  log.start_capture();
  log.error("bad\nthing");
  log.warning("w");
  log.action("player digs");
  log.info("i");
  log.verbose("v");
  log.log(LogLevel::action, "tab\there");
  // The doubled backslashes stand for a backslash and a letter: a real newline or tab must come
  // back as two visible characters.
  std::vector<LogEntry> want = {
      {LogLevel::error, "bad\\nthing"},  {LogLevel::warning, "w"},
      {LogLevel::action, "player digs"}, {LogLevel::info, "i"},
      {LogLevel::verbose, "v"},          {LogLevel::action, "tab\\there"}};
  EXPECT_EQ(log.captured(), want);
  EXPECT_TRUE(log.captured_contains(LogLevel::action, "digs"));
  // "digs" was captured, but at the action level, so the level has to take part in the match.
  EXPECT_FALSE(log.captured_contains(LogLevel::error, "digs"));
  log.clear_capture();
  EXPECT_TRUE(log.captured().empty());
  log.stop_capture();
  // The quiet capture has ended, so without this the next error would reach standard error.
  log.set_stderr_level(std::nullopt);
  log.error("not kept");
  EXPECT_TRUE(log.captured().empty());
}

TEST(Log, PrintIsASeparateChannel) {
  Log log;
  log.start_capture();
  log.print("Loaded 5 packages");
  log.action("a");
  EXPECT_EQ(log.printed(), std::vector<std::string>{"Loaded 5 packages"});
  EXPECT_EQ(log.captured().size(), 1u);
}

TEST(Log, SinksGetEveryEntryUntilRemoved) {
  Log log;
  log.set_stderr_level(std::nullopt);
  std::vector<std::pair<LogLevel, std::string>> got;
  auto id = log.add_sink([&](LogLevel l, std::string_view line) { got.emplace_back(l, line); });
  // A sink that adds another sink while running must not upset the others.
  Log::SinkId late = 0;
  auto adder = log.add_sink([&](LogLevel, std::string_view) {
    // The check on late limits this to one added sink, and the call happens while an entry is
    // still being delivered.
    if (!late) late = log.add_sink([](LogLevel, std::string_view) {});
  });
  log.action("one\ntwo");
  log.verbose("quiet");
  log.remove_sink(id);
  log.remove_sink(adder);
  log.error("after");
  // Two entries, not three: the sink was removed before "after" was logged.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(LogLevel::action, std::string("one\\ntwo")));
  EXPECT_EQ(got[1].first, LogLevel::verbose);
  EXPECT_NE(late, 0u);
}

TEST(Log, FileGetsTimestampedLinesUpToItsLevel) {
  auto path =
      (std::filesystem::temp_directory_path() / ("log_test_" + std::to_string(::getpid()) + ".txt"))
          .string();
  {
    Log log;
    log.set_stderr_level(std::nullopt);
    ASSERT_TRUE(log.open_file(path, LogLevel::action));
    log.action("placed\nnode");
    log.info("too detailed");
    log.error("broke");
  }
  auto text = read_file(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(text);
  // The search starts at the colon because the timestamp before it varies.
  EXPECT_NE(text->find(": ACTION: placed\\nnode\n"), std::string::npos) << *text;
  EXPECT_NE(text->find(": ERROR: broke\n"), std::string::npos) << *text;
  EXPECT_EQ(text->find("too detailed"), std::string::npos) << *text;
  // One newline per kept entry shows that the one inside "placed\nnode" didn't split its line.
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 2);
  Log log;
  EXPECT_FALSE(log.open_file("/nonexistent-dir/x/log.txt"));
}

TEST(Log, LevelNames) {
  for (LogLevel l :
       {LogLevel::error, LogLevel::warning, LogLevel::action, LogLevel::info, LogLevel::verbose}) {
    EXPECT_EQ(parse_log_level(log_level_name(l)), l);
  }
  EXPECT_EQ(parse_log_level("action"), LogLevel::action);
  EXPECT_EQ(parse_log_level("loud"), std::nullopt);
}

}  // namespace
}  // namespace engine
