#pragma once
// Shared set-up of the map benchmarks: a registry with a few nodes, a map over it and a
// deterministic terrain. Each benchmark times its subject and a floor (the least any
// implementation must do) in the same run and reports their ratio as a counter.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/content/registry.h"
#include "engine/map/map.h"

namespace mapbench {

using namespace engine;
using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Nodes {
  content_t stone, dirt, grass, torch, glass, ore;
};

struct BenchMap {
  Registry reg;
  Nodes n;
  std::unique_ptr<Map> map;

  BenchMap() {
    NodeDef solid;
    reg.register_node("bench:stone", solid);
    reg.register_node("bench:dirt", solid);
    reg.register_node("bench:grass", solid);
    reg.register_node("bench:ore", solid);
    NodeDef torch;
    torch.carries_light = true;
    torch.walkable = false;
    torch.light_source = 14;
    reg.register_node("bench:torch", torch);
    NodeDef glass;
    glass.carries_light = glass.sunlight_propagates = true;
    reg.register_node("bench:glass", glass);
    for (int k = 0; k < 40; ++k) reg.register_node("bench:filler" + std::to_string(k), solid);
    n = {reg.id("bench:stone"), reg.id("bench:dirt"),  reg.id("bench:grass"),
         reg.id("bench:torch"), reg.id("bench:glass"), reg.id("bench:ore")};
    map = std::make_unique<Map>(reg);
    map->refresh_features();
  }

  // Rolling ground around height 40 with dirt and grass on stone, a few ores, air above.
  content_t terrain_at(Pos p) const {
    double h = 40 + 6 * std::sin(p.x * 0.07) + 5 * std::cos(p.z * 0.05 + p.x * 0.02);
    int top = int(std::floor(h));
    if (p.y > top) return CONTENT_AIR;
    if (p.y == top) return n.grass;
    if (p.y > top - 3) return n.dirt;
    uint32_t hsh = uint32_t(p.x * 73856093) ^ uint32_t(p.y * 19349663) ^ uint32_t(p.z * 83492791);
    return hsh % 97 == 0 ? n.ore : n.stone;
  }

  // Makes the blocks from block position a to b filled with the terrain (light 0).
  void fill_terrain(Pos a, Pos b) {
    for (int32_t bz = a.z; bz <= b.z; ++bz)
      for (int32_t by = a.y; by <= b.y; ++by)
        for (int32_t bx = a.x; bx <= b.x; ++bx) {
          MapBlock* blk = map->create_block({bx, by, bz}, Node{CONTENT_AIR, 0, 0});
          Node* nodes = blk->nodes_mut();
          for (uint16_t i = 0; i < BLOCK_VOLUME; ++i)
            nodes[i] = Node{terrain_at(blk->origin() + local_pos(i)), 0, 0};
          blk->recount_contents();
        }
  }
};

}  // namespace mapbench
