#pragma once
// Test helpers for the food content: its entries as the game lists them, stand-ins for the
// packages it names (buckets, the creature framework) and worlds made of them.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "mods/game.h"
#include "mods/rostival/flavour.h"
#include "mods/sorvid/test_util.h"

namespace sorvid_basic::test {

// The game's own entry of that package (its dependencies included).
inline engine::PackageInfo game_entry(const std::string& name) {
  for (engine::PackageInfo& p : game_packages())
    if (p.name == name) return p;
  return {};
}

inline bool has_package(const std::vector<engine::PackageInfo>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const engine::PackageInfo& p) { return p.name == name; });
}

// The three bucket names the recipes use, as plain items.
inline engine::PackageInfo plimsett_stand_in() {
  return sorvid::test::user(
      "plimsett",
      [](engine::Loader& l) {
        for (const char* n :
             {"plimsett:bucket_empty", "plimsett:bucket_water", "plimsett:bucket_lava"})
          sorvid::test::item(l, n);
      },
      {});
}

// The creature framework as far as the food reads it: its flavour marker.
inline engine::PackageInfo pemdrow_stand_in(std::string flavour) {
  return sorvid::test::user(
      "pemdrow",
      [flavour](engine::Loader& l) { l.world().package_state<pemdrow::Flavour>().mod = flavour; },
      {});
}

// The base package, the food system and its content, plus `extra`.
inline std::vector<engine::PackageInfo> food_packages(std::vector<engine::PackageInfo> extra = {}) {
  std::vector<engine::PackageInfo> list{game_entry("grundel"), game_entry("sorvid"),
                                        game_entry("sorvid_basic")};
  for (auto& p : extra) list.push_back(std::move(p));
  return list;
}

// The whole game, with the bucket stand-in while the game has no buckets of its own.
inline std::vector<engine::PackageInfo> game_with_buckets() {
  std::vector<engine::PackageInfo> list = game_packages();
  if (!has_package(list, "plimsett")) list.push_back(plimsett_stand_in());
  return list;
}

}  // namespace sorvid_basic::test
