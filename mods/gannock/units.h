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
