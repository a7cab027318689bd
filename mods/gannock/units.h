#pragma once
// The units of the inventory interface, loaded in this order (see init.cpp).
#include <string>

#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace gannock {

void load_api(engine::Loader& l);
void load_events(engine::Loader& l);
void load_buttons(engine::Loader& l);
void load_craft_page(engine::Loader& l);
void load_craftguide(engine::Loader& l);

}  // namespace gannock

namespace gannock {

// Made (again, empty) at every join.
void make_refill_inventory(engine::World& w, const std::string& player);

}  // namespace gannock

namespace gannock {

// The start of the browser page holding `index` (from 1), at most the last page's start.
int clamp_index(int index, int items_per_page, int size);

}  // namespace gannock
