#pragma once
// Test and benchmark helpers for the explosives package: its package entry and a world with the
// base game, fire, dropped items and explosives switched on.
#include <string>
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/test_util.h"
#include "mods/hobbern/hobbern.h"
#include "mods/wendrix/wendrix.h"

namespace wendrix::test {

inline engine::PackageInfo package() {
  return {"wendrix", wendrix::load, {"grundel", "hobbern"}, {"ulvarics"}, "mods/wendrix"};
}
inline engine::PackageInfo hobbern_package() {
  return {"hobbern", hobbern::load, {}, {}, "mods/hobbern"};
}
inline engine::PackageInfo carrowby_package() {
  return {"carrowby", carrowby::load, {}, {}, "mods/carrowby"};
}

// `enable_tnt` true unless the settings name it; `extra` packages load after the explosives.
inline engine::test::TestWorldOptions world_options(
    std::vector<std::pair<std::string, std::string>> settings = {},
    std::vector<engine::PackageInfo> extra = {}) {
  bool given = false;
  for (const auto& [k, v] : settings) given |= k == "enable_tnt";
  if (!given) settings.emplace_back("enable_tnt", "true");
  settings.emplace_back("active_radius", "1");
  std::vector<engine::PackageInfo> pkgs = {hobbern_package(), carrowby_package(), package()};
  for (auto& p : extra) pkgs.push_back(std::move(p));
  return grundel::test::world_options(std::move(pkgs), std::move(settings));
}

}  // namespace wendrix::test
