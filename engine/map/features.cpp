#include "engine/map/features.h"

#include <algorithm>

#include "engine/content/registry.h"

namespace engine {

ContentFeatures features_of(const NodeDef& def) {
  ContentFeatures f;
  f.light_source = uint8_t(std::clamp(def.light_source, 0, LIGHT_MAX_SOURCE));
  f.carries_light = def.carries_light;
  f.sunlight_propagates = def.sunlight_propagates;
  f.walkable = def.walkable;
  f.pointable = def.pointable;
  f.buildable_to = def.buildable_to;
  f.floodable = def.floodable;
  f.liquidtype = def.liquidtype;
  // A node that passes sunlight necessarily holds light in its cell.
  f.light_bits = f.light_source;
  if (f.carries_light || f.sunlight_propagates) f.light_bits |= LIGHT_PASSES;
  if (f.sunlight_propagates) f.light_bits |= SUN_PASSES;
  return f;
}

FeatureTable::FeatureTable() {
  // Before the first build: air passes everything, ignore and unknown are opaque.
  ContentFeatures air;
  air.carries_light = air.sunlight_propagates = true;
  air.walkable = air.pointable = false;
  air.buildable_to = air.floodable = true;
  air.light_bits = LIGHT_PASSES | SUN_PASSES;
  set(CONTENT_AIR, air);
  set(CONTENT_IGNORE, fallback_);
  set(CONTENT_UNKNOWN, fallback_);
}

void FeatureTable::build(const Registry& reg) {
  size_t n = reg.node_count();
  table_.assign(n, fallback_);
  bits_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    table_[i] = features_of(reg.node(content_t(i)));
    bits_[i] = table_[i].light_bits;
  }
  // "ignore" stands for cells outside the loaded map: never lit, never passed.
  if (n > CONTENT_IGNORE) {
    table_[CONTENT_IGNORE].light_bits = 0;
    bits_[CONTENT_IGNORE] = 0;
  }
}

void FeatureTable::set(content_t c, const ContentFeatures& f) {
  if (c >= table_.size()) {
    table_.resize(size_t(c) + 1, fallback_);
    bits_.resize(size_t(c) + 1, 0);
  }
  table_[c] = f;
  bits_[c] = f.light_bits;
}

}  // namespace engine
