#pragma once
// Shared pieces of the players, client, services and inventory-action tests: a world with
// the fixture package and one package "t" whose load the test writes, and a stone floor
// around the origin that players stand on.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/server/client.h"
#include "engine/server/loader.h"
#include "engine/testing/fixture.h"

namespace engine::ptest {

using Settings = std::vector<std::pair<std::string, std::string>>;

inline PackageInfo package(std::function<void(Loader&)> load) {
  PackageInfo p;
  p.name = "t";
  p.load = [load = std::move(load)](Loader& l) {
    if (load) load(l);
  };
  p.depends = {"test"};
  return p;
}

inline test::TestWorldOptions options(std::function<void(Loader&)> load = {},
                                      Settings settings = {}) {
  test::TestWorldOptions o;
  o.packages = {test::fixture_package(), package(std::move(load))};
  // Few active blocks around players keep the steps of these tests quick.
  o.settings = {{"active_radius", "1"}};
  o.settings.insert(o.settings.end(), settings.begin(), settings.end());
  return o;
}

// Stone at y = 0 from -4 to 4; a player standing on it has its feet at y = 0.5.
inline void floor(test::TestWorld& tw) {
  tw.ensure_area({-16, -16, -16}, {15, 15, 15});
  tw.fill({-4, 0, -4}, {4, 0, 4}, "test:stone");
}

// A joined player on the floor at (0, 0.5, 0), looking along +z.
inline Client player(test::TestWorld& tw, const std::string& name, Vec3 pos = {0, 0.5, 0}) {
  tw.add_player(name, pos);
  return tw.client(name);
}

inline PointedThing node_pointed(Pos under, Pos above) {
  PointedThing pt;
  pt.type = PointedThing::Type::node;
  pt.under = under;
  pt.above = above;
  return pt;
}

}  // namespace engine::ptest
