#pragma once
// Test helpers for beds: the packages they stand on.
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "mods/dorvane/dorvane.h"
#include "mods/grundel/play_test_util.h"
#include "mods/trundic/test_util.h"
#include "mods/vellip/vellip.h"

namespace dorvane::test {

inline engine::PackageInfo package() {
  return {"dorvane", dorvane::load, {"grundel"}, {"tuskin", "vellip"}, "mods/dorvane"};
}

// The base package, the wool, the rotation tool, the beds and `extra` after them.
inline engine::test::TestWorldOptions play_options(std::vector<engine::PackageInfo> extra = {}) {
  std::vector<engine::PackageInfo> all{trundic::test::dessik_package(),
                                       trundic::test::tuskin_package(),
                                       {"vellip", vellip::load, {}, {"grundel"}, "mods/vellip"},
                                       package()};
  for (auto& p : extra) all.push_back(std::move(p));
  return grundel::test::play_options(std::move(all));
}

}  // namespace dorvane::test
