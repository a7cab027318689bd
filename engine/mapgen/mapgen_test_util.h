/*
 * Gives generator tests a fixed content set and ways to check the maps they produce. make_registry
 * builds and freezes a registry; buffer_hash and count_of need the registry whose ids fill the
 * buffer, since one turns ids into names and the other a name into an id. A test can thus compare
 * whole maps by one number or count a single node type. Nothing is shared between calls: each
 * make_registry or quiet_log call returns a new object that the caller owns.
 */
#pragma once
// A small registry for generator tests: "t:" nodes behind the mapgen_* aliases.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/map/map_buffer.h"
#include "engine/mapgen/mapgen.h"

namespace engine::mgtest {

inline std::unique_ptr<Registry> make_registry() {
  auto reg = std::make_unique<Registry>();
  // Covers nodes that differ only in name and walkability; those needing a liquid type or a
  // paramtype2 are filled in by hand below.
  auto node = [&](const std::string& name, bool walkable = true) {
    NodeDef d;
    d.walkable = walkable;
    reg->register_node(name, d);
  };
  for (const char* n :
       {"t:stone",        "t:dirt",         "t:grass",      "t:sand",       "t:gravel",
        "t:desert_stone", "t:desert_sand",  "t:snowy_dirt", "t:snowblock",  "t:ice",
        "t:tree",         "t:leaves",       "t:apple",      "t:jungletree", "t:jungleleaves",
        "t:pine_tree",    "t:pine_needles", "t:cactus",     "t:coal",       "t:iron",
        "t:clay",         "t:marker",       "t:marker2"})
    node(n);
  node("t:snow", false);
  node("t:junglegrass", false);
  node("t:papyrus", false);
  node("t:flower", false);
  NodeDef water;
  water.walkable = false;
  water.liquidtype = LiquidType::source;
  reg->register_node("t:water", water);
  NodeDef log;
  log.paramtype2 = StateUse::facedir;
  reg->register_node("t:log", log);
  NodeDef torch;
  torch.walkable = false;
  torch.paramtype2 = StateUse::wallmounted;
  reg->register_node("t:torch", torch);
  // Both water aliases lead to t:water, so river water can't be told from other water in a
  // finished buffer. The ores, t:clay, t:flower, t:log, t:torch and the markers have no alias and
  // are reached by their own names.
  const std::pair<const char*, const char*> aliases[] = {{"mapgen_stone", "t:stone"},
                                                         {"mapgen_dirt", "t:dirt"},
                                                         {"mapgen_dirt_with_grass", "t:grass"},
                                                         {"mapgen_sand", "t:sand"},
                                                         {"mapgen_water_source", "t:water"},
                                                         {"mapgen_river_water_source", "t:water"},
                                                         {"mapgen_gravel", "t:gravel"},
                                                         {"mapgen_desert_stone", "t:desert_stone"},
                                                         {"mapgen_desert_sand", "t:desert_sand"},
                                                         {"mapgen_dirt_with_snow", "t:snowy_dirt"},
                                                         {"mapgen_snowblock", "t:snowblock"},
                                                         {"mapgen_snow", "t:snow"},
                                                         {"mapgen_ice", "t:ice"},
                                                         {"mapgen_tree", "t:tree"},
                                                         {"mapgen_leaves", "t:leaves"},
                                                         {"mapgen_apple", "t:apple"},
                                                         {"mapgen_jungletree", "t:jungletree"},
                                                         {"mapgen_jungleleaves", "t:jungleleaves"},
                                                         {"mapgen_junglegrass", "t:junglegrass"},
                                                         {"mapgen_pine_tree", "t:pine_tree"},
                                                         {"mapgen_pine_needles", "t:pine_needles"},
                                                         {"mapgen_cactus", "t:cactus"},
                                                         {"mapgen_papyrus", "t:papyrus"}};
  for (auto& [from, to] : aliases) reg->register_alias(from, to);
  // Comes after the last registration, so a new node or alias belongs above this line.
  reg->freeze();
  return reg;
}

inline std::unique_ptr<Log> quiet_log() {
  auto log = std::make_unique<Log>();
  log->start_capture(true);
  return log;
}

// FNV-1a over every cell's node name and state byte, in index order.
inline uint64_t buffer_hash(const MapBuffer& buf, const Registry& reg) {
  // Names are hashed instead of ids, so the result doesn't depend on the order of registration.
  // The buffer's dimensions are not mixed in: equal cell sequences hash alike whatever the shape
  // of the box.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (size_t i = 0; i < buf.content().size(); ++i) {
    for (char c : reg.name(buf.content()[i])) mix(uint8_t(c));
    // The zero byte closes the name, keeping its last character apart from the state byte that
    // follows.
    mix(0);
    mix(buf.state()[i]);
  }
  return h;
}

inline size_t count_of(const MapBuffer& buf, const Registry& reg, const std::string& name) {
  // Resolves the name once, so the loop compares plain ids.
  content_t id = reg.id(name);
  size_t n = 0;
  for (content_t c : buf.content()) n += c == id;
  return n;
}

}  // namespace engine::mgtest
