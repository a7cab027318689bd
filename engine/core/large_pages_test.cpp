/*
 * Checks when a restart is worth making and which allocator settings it would use. It calls just
 * the deciding function, which works from its arguments, so the test neither reads the system's
 * mode file nor restarts anything.
 */
#include "engine/core/large_pages.h"

#include <gtest/gtest.h>

namespace engine::large_pages {
namespace {

TEST(LargePages, RestartOnlyWhenItChangesSomething) {
  struct Case {
    const char* what;
    std::string_view mode;
    const char* tunables;
    bool tried;
    std::optional<std::string> want;
  };
  // Each row that expects nullopt spoils one condition and leaves the others favourable, so a
  // failure points at the check that broke. The mode texts end in a newline, as the system's file
  // does.
  const Case cases[] = {
      {"on request, nothing set", "always [madvise] never\n", nullptr, false,
       "glibc.malloc.hugetlb=1"},
      {"other settings kept", "always [madvise] never\n", "glibc.malloc.arena_max=2", false,
       "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"empty setting", "always [madvise] never\n", "", false, "glibc.malloc.hugetlb=1"},
      {"operator's choice stands", "always [madvise] never\n", "glibc.malloc.hugetlb=0", false,
       std::nullopt},
      {"always: given anyway", "[always] madvise never\n", nullptr, false, std::nullopt},
      {"never: none to ask for", "always madvise [never]\n", nullptr, false, std::nullopt},
      {"no mode file", "", nullptr, false, std::nullopt},
      {"already started again", "always [madvise] never\n", nullptr, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(restart_tunables(c.mode, c.tunables, c.tried), c.want) << c.what;
}

}  // namespace
}  // namespace engine::large_pages
