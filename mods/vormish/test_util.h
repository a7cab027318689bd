#pragma once
// Test helpers for the stair and slab package: its package entries and a playing world with it.
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "mods/grundel/play_test_util.h"
#include "mods/trundic/test_util.h"
#include "mods/vormish/vormish.h"

namespace vormish::test {

inline engine::PackageInfo package() {
  return {"vormish", vormish::load, {"grundel"}, {"trundic"}, "mods/vormish"};
}

// The base package, the crops (straw), this one and `extra` after it.
inline engine::test::TestWorldOptions play_options(
    std::vector<engine::PackageInfo> extra = {},
    std::vector<std::pair<std::string, std::string>> settings = {}) {
  std::vector<engine::PackageInfo> all{trundic::test::package(), package()};
  for (auto& p : extra) all.push_back(std::move(p));
  engine::test::TestWorldOptions o = grundel::test::play_options(std::move(all));
  for (auto& s : settings) o.settings.push_back(std::move(s));
  return o;
}

}  // namespace vormish::test
