/*
 * Runs the loaders of the interface's units in turn on one Loader.
 */
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

void load(engine::Loader& l) {
  load_api(l);
  load_events(l);
  load_buttons(l);
  load_craft_page(l);
  load_craftguide(l);
  load_waypoints(l);
}

}  // namespace gannock
