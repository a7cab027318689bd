/*
 * Checks how bytes become lines, both from fixed text through feed_all() and from real pipes
 * through pump(). The fixed-text readers get descriptor -1, which is never polled because pump()
 * is not called on them.
 */
#include "app/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/console.h"

namespace app {
namespace {

std::vector<std::string> drain(LineReader& r) {
  std::vector<std::string> out;
  while (r.has_line()) out.push_back(r.pop());
  return out;
}

TEST(LineReader, FeedAllSplitsLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},           {"a", {"a"}}, {"a\n", {"a"}}, {"a\nb\r\n\nc", {"a", "b", "", "c"}},
      {"\n\n", {"", ""}},
  };
  for (const Case& c : cases) {
    LineReader r(-1);
    r.feed_all(c.text);
    EXPECT_TRUE(r.at_eof());
    EXPECT_EQ(drain(r), c.lines) << c.text;
    EXPECT_TRUE(r.at_end());
  }
}

TEST(LineReader, PipeDeliversPartsAsTheyArrive) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  LineReader r(fds[0]);
  r.pump(0);  // nothing there yet: returns at once
  EXPECT_FALSE(r.has_line());
  EXPECT_FALSE(r.at_eof());
  // The write stops in the middle of a line, so "sec" must wait in the reader until the next write
  // completes it as "second".
  ASSERT_EQ(::write(fds[1], "first\nsec", 9), 9);
  r.pump(1000);
  EXPECT_EQ(drain(r), std::vector<std::string>{"first"});
  ASSERT_EQ(::write(fds[1], "ond\nlast", 8), 8);
  ::close(fds[1]);
  while (!r.at_eof()) r.pump(1000);
  // "last" has no newline; the closed write end is what turns it into a line.
  EXPECT_EQ(drain(r), (std::vector<std::string>{"second", "last"}));
  EXPECT_TRUE(r.at_end());
  ::close(fds[0]);
}

TEST(LineReader, EndlessLineIsCutNotHeldForever) {
  LineReader r(-1);
  r.feed_all(std::string(CONSOLE_LINE_MAX * 3, 'x') + "\nnext\n");
  std::vector<std::string> lines = drain(r);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_GT(lines[0].size(), CONSOLE_LINE_MAX);  // still refused by the console as too long
  // Characters are added while the size is at most the limit, so a cut line ends up exactly one
  // over it.
  EXPECT_LE(lines[0].size(), CONSOLE_LINE_MAX + 1);
  EXPECT_EQ(lines[1], "next");
}

TEST(LineReader, ClosedDescriptorEndsInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  LineReader r(fds[0]);
  r.pump(1000);
  EXPECT_TRUE(r.at_end());
  ::close(fds[0]);
}

}  // namespace
}  // namespace app
