#pragma once
// Shared helpers of the simulation tests: a package built from a lambda, and blocks made
// loaded (air) without keeping them active.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/map/map.h"
#include "engine/server/loader.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace engine::simtest {

// The package "simtest" (after the fixture's "test") running `fn` at load.
inline PackageInfo package(std::function<void(Loader&)> fn) {
  return {"simtest", std::move(fn), {"test"}, {}, ""};
}

inline test::TestWorldOptions options(std::function<void(Loader&)> fn, uint64_t seed = 42) {
  test::TestWorldOptions o;
  o.packages = {test::fixture_package(), package(std::move(fn))};
  o.seed = seed;
  return o;
}

// Loaded air blocks for the box that are not kept loaded (so only an activation makes them
// active).
inline void make_blocks(World& w, Pos a, Pos b) {
  Map& map = *w.impl().map;
  NodeBox box = make_box(a, b);
  Pos lo = block_of(box.min), hi = block_of(box.max);
  for (int32_t z = lo.z; z <= hi.z; ++z)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t x = lo.x; x <= hi.x; ++x) map.create_block({x, y, z}, Node{CONTENT_AIR, 0, 0});
}

}  // namespace engine::simtest
