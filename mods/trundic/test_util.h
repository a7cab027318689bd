#pragma once
// Test helpers for the crop package: its package entries and a playing world with it.
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "mods/dessik/dessik.h"
#include "mods/grundel/play_test_util.h"
#include "mods/trundic/trundic.h"
#include "mods/tuskin/tuskin.h"

namespace trundic::test {

inline engine::PackageInfo package() {
  return {"trundic", trundic::load, {"grundel"}, {}, "mods/trundic"};
}
inline engine::PackageInfo dessik_package() {
  return {"dessik", dessik::load, {}, {}, "mods/dessik"};
}
inline engine::PackageInfo tuskin_package() {
  return {"tuskin", tuskin::load, {"grundel", "dessik"}, {}, "mods/tuskin"};
}

// The base package, this one and `extra` after it, few active blocks.
inline engine::test::TestWorldOptions play_options(std::vector<engine::PackageInfo> extra = {}) {
  std::vector<engine::PackageInfo> all{package()};
  for (auto& p : extra) all.push_back(std::move(p));
  return grundel::test::play_options(std::move(all));
}

}  // namespace trundic::test
