#pragma once
// The units of the crop package, loaded in this order by init.cpp, and helpers they share.
#include "engine/content/registry.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace trundic {

void load_nodes(engine::Loader& l);
void load_hoes(engine::Loader& l);
void load_crops(engine::Loader& l);
void load_misc(engine::Loader& l);

// A node of a registered type: neither "ignore" nor an unknown saved name.
inline bool registered(const engine::World& w, engine::Node n) {
  return n.content != engine::CONTENT_IGNORE && !w.registry().is_unknown(n.content);
}

// The setting `creative_mode` reads true.
bool creative(engine::World& w);

struct Crop;
// The periodic growth action of a crop.
void register_growth(engine::Loader& l, const Crop& crop);

}  // namespace trundic
