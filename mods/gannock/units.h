#pragma once
// The units of the inventory interface, loaded in this order (see init.cpp).
#include <cmath>
#include <string>

#include "engine/core/window.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace gannock {

void load_api(engine::Loader& l);
void load_events(engine::Loader& l);
void load_buttons(engine::Loader& l);
void load_craft_page(engine::Loader& l);
void load_craftguide(engine::Loader& l);
void load_waypoints(engine::Loader& l);

}  // namespace gannock

namespace gannock {

// Made (again, empty) at every join.
void make_refill_inventory(engine::World& w, const std::string& player);

}  // namespace gannock

namespace gannock {

// The start of the browser page holding `index` (from 1), at most the last page's start.
int clamp_index(int index, int items_per_page, int size);

}  // namespace gannock

namespace gannock {

// The window handlers of the craft guide's buttons.
void load_craftguide_actions(engine::Loader& l);

}  // namespace gannock

namespace gannock {

// A place in the window rounded to a thousandth, so that sums of offsets stay short numbers
// ("1.95", not "1.9500000000000002").
inline engine::WindowXY xy(double x, double y) {
  return {std::round(x * 1000) / 1000, std::round(y * 1000) / 1000};
}

}  // namespace gannock
