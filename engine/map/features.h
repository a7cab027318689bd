#pragma once
// A dense per-content table of the node properties the map's hot paths need (light, walking,
// liquids), built once from the registry so that light and searches never look up definitions.
#include <cstdint>
#include <vector>

#include "engine/content/defs.h"
#include "engine/content/node.h"

namespace engine {

class Registry;

// Light bits of a content: the low four bits hold its light source level.
inline constexpr uint8_t LIGHT_SOURCE_MASK = 0x0f;
inline constexpr uint8_t LIGHT_PASSES = 0x10;  // the cell keeps light and spreads it on
inline constexpr uint8_t SUN_PASSES = 0x20;    // sunlight falls through without loss
inline constexpr int LIGHT_SUN = 15;
inline constexpr int LIGHT_MAX_SOURCE = 14;

struct ContentFeatures {
  uint8_t light_source = 0;
  bool carries_light = false;
  bool sunlight_propagates = false;
  bool walkable = true;
  bool pointable = true;
  bool buildable_to = false;
  bool floodable = false;
  LiquidType liquidtype = LiquidType::none;
  // Light bits derived from the above (see light.h for how they are used).
  uint8_t light_bits = 0;
};

ContentFeatures features_of(const NodeDef& def);

class FeatureTable {
 public:
  FeatureTable();
  // Rebuilds the table for every content id the registry knows.
  void build(const Registry& reg);
  // Sets one entry (tests and contents interned after the build); grows the table.
  void set(content_t c, const ContentFeatures& f);

  // Dense: ids past the table answer the fallback of an unknown content (opaque, walkable).
  const ContentFeatures& operator[](content_t c) const {
    return c < table_.size() ? table_[c] : fallback_;
  }
  uint8_t light_bits(content_t c) const { return c < bits_.size() ? bits_[c] : uint8_t(0); }
  size_t size() const { return table_.size(); }

 private:
  std::vector<ContentFeatures> table_;
  std::vector<uint8_t> bits_;
  ContentFeatures fallback_;
};

}  // namespace engine
