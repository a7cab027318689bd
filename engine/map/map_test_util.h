#pragma once
// A registry with a few test nodes and a map over it, for the map's own tests.
#include <memory>

#include "engine/content/registry.h"
#include "engine/map/map.h"

namespace engine::maptest {

struct TestNodes {
  content_t stone, glass, torch, lamp, dirt, leaves, tree, water;
};

inline TestNodes register_test_nodes(Registry& reg) {
  NodeDef stone;
  stone.groups["cracky"] = 3;
  reg.register_node("test:stone", stone);
  NodeDef glass;  // lets everything through
  glass.carries_light = glass.sunlight_propagates = true;
  reg.register_node("test:glass", glass);
  NodeDef torch;
  torch.carries_light = true;
  torch.walkable = false;
  torch.light_source = 14;
  reg.register_node("test:torch", torch);
  NodeDef lamp;  // opaque, but glows
  lamp.light_source = 10;
  reg.register_node("test:lamp", lamp);
  NodeDef dirt;
  dirt.groups["soil"] = 1;
  reg.register_node("test:dirt", dirt);
  NodeDef leaves;  // light passes, but sunlight is weakened
  leaves.carries_light = true;
  leaves.groups["leaves"] = 1;
  leaves.groups["flammable"] = 2;
  reg.register_node("test:leaves", leaves);
  NodeDef tree;
  tree.groups["tree"] = 1;
  tree.groups["flammable"] = 2;
  reg.register_node("test:tree", tree);
  NodeDef water;
  water.carries_light = true;
  water.walkable = false;
  water.liquidtype = LiquidType::source;
  reg.register_node("test:water", water);
  return {reg.id("test:stone"), reg.id("test:glass"),  reg.id("test:torch"), reg.id("test:lamp"),
          reg.id("test:dirt"),  reg.id("test:leaves"), reg.id("test:tree"),  reg.id("test:water")};
}

// A registry with the test nodes and a map whose feature table knows them.
struct MapFixture {
  Registry reg;
  TestNodes n = register_test_nodes(reg);
  Map map{reg};
  MapFixture() { map.refresh_features(); }

  // Makes the blocks from block position a to b, filled with `fill` (light 0).
  void make_blocks(Pos a, Pos b, content_t fill) {
    for (int32_t z = a.z; z <= b.z; ++z)
      for (int32_t y = a.y; y <= b.y; ++y)
        for (int32_t x = a.x; x <= b.x; ++x) {
          MapBlock* blk = map.create_block({x, y, z}, Node{fill, 0, 0});
          blk->clear_modified();
        }
  }
  // Writes a node without running light (map set-up).
  void put(Pos p, content_t c, uint8_t state = 0) {
    MapBlock* b = map.get_block(block_of(p));
    b->set_node(local_index(p), Node{c, b->node(local_index(p)).light, state});
  }
  content_t at(Pos p) const { return map.get_node_or_ignore(p).content; }
};

}  // namespace engine::maptest
