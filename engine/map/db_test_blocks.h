#pragma once
// Blocks for persistence tests whose whole content follows from one version number, so that a
// loaded block can be checked for being exactly one of the versions that were saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/map/block.h"

namespace engine::testutil {

inline void register_test_nodes(Registry& reg) {
  for (const char* name : {"test:stone", "test:dirt", "test:chest"}) {
    NodeDef d;
    reg.register_node(name, d);
  }
}

// Nodes, one metadata entry, a timer and a saved object, all derived from `version`.
inline void fill_version(MapBlock& b, const Registry& reg, int version) {
  content_t a = reg.id("test:stone"), c = reg.id("test:dirt");
  for (uint16_t i = 0; i < BLOCK_VOLUME; ++i)
    b.set_node(i, Node{(i + version) % 3 == 0 ? a : c, 0, uint8_t((i * 7 + version) & 0xff)});
  b.meta_mut().clear();
  b.meta_mut()[uint16_t(version % BLOCK_VOLUME)].set_string("version", std::to_string(version));
  b.timers_mut().clear();
  b.timers_mut()[7] = NodeTimer{double(version), 0.5};
  b.objects_mut().assign(1,
                   StaticObject{"test:thing", Vec3(1, 2, version), "v" + std::to_string(version)});
  b.mark_modified(MOD_NODE | MOD_META | MOD_TIMER | MOD_OBJECTS);
}

// The version a block was filled with, or -1 when it is not exactly one filled version.
inline int version_of(const MapBlock& b, const Registry& reg) {
  if (b.meta().size() != 1) return -1;
  int v = std::atoi(b.meta().begin()->second.get_string("version").c_str());
  if (v <= 0) return -1;
  content_t a = reg.id("test:stone"), c = reg.id("test:dirt");
  for (uint16_t i = 0; i < BLOCK_VOLUME; ++i) {
    Node want{(i + v) % 3 == 0 ? a : c, 0, uint8_t((i * 7 + v) & 0xff)};
    const Node& n = b.node(i);
    if (n.content != want.content || n.state != want.state) return -1;
  }
  if (b.meta().begin()->first != v % BLOCK_VOLUME) return -1;
  auto t = b.timers().find(7);
  if (b.timers().size() != 1 || t == b.timers().end() || t->second != NodeTimer{double(v), 0.5})
    return -1;
  if (b.objects() !=
      std::vector<StaticObject>{{"test:thing", Vec3(1, 2, v), "v" + std::to_string(v)}})
    return -1;
  return v;
}

}  // namespace engine::testutil
