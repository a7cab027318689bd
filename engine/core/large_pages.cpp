#include "engine/core/large_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/sanitizer.h"

namespace engine::large_pages {

namespace {

constexpr const char* kTunable = "glibc.malloc.hugetlb";
// Set before the restart: a system that drops the allocator setting (a program started with
// raised rights) must not start the program again and again.
constexpr const char* kTried = "ENGINE_LARGE_PAGES_TRIED";

}  // namespace

std::optional<std::string> restart_tunables(std::string_view thp_mode, const char* tunables,
                                            bool tried) {
  if (tried) return std::nullopt;
  // "always": the system backs the heap with large pages anyway; "never" or no such file:
  // there are none to ask for.
  if (thp_mode.find("[madvise]") == std::string_view::npos) return std::nullopt;
  std::string out = tunables ? tunables : "";
  // The operator's own choice for it stands.
  if (out.find(kTunable) != std::string::npos) return std::nullopt;
  if (!out.empty()) out += ':';
  out += kTunable;
  out += "=1";
  return out;
}

void restart_if_useful(char** argv) {
#if ENGINE_ADDRESS_SANITIZER || !defined(__linux__) || !defined(__GLIBC__)
  (void)argv;  // the sanitizer's allocator, or another C library: nothing to ask
#else
  std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
  std::stringstream mode;
  mode << f.rdbuf();
  const bool tried = std::getenv(kTried) != nullptr;
  if (tried) unsetenv(kTried);  // started again already: the mark has done its work
  const char* before = std::getenv("GLIBC_TUNABLES");
  const std::string kept = before ? before : "";
  std::optional<std::string> t =
      restart_tunables(mode.str(), before, tried);
  if (!t) return;
  // The program's own path, so that it keeps its name in the process list.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  if (n <= 0 || size_t(n) >= sizeof self) return;  // none, or cut short: not a path to run
  self[n] = '\0';
  setenv(kTried, "1", 1);
  setenv("GLIBC_TUNABLES", t->c_str(), 1);
  execv(self, argv);
  // Not started again: go on as we are, with the environment as it was.
  if (before)
    setenv("GLIBC_TUNABLES", kept.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
  unsetenv(kTried);
#endif
}

}  // namespace engine::large_pages
