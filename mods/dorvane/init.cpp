/*
 * Sets up the leave handler for sleepers, then both beds.
 */
#include "mods/dorvane/dorvane.h"
#include "mods/dorvane/units.h"

namespace dorvane {

void load(engine::Loader& l) {
  load_sleep(l);
  load_beds(l);
}

}  // namespace dorvane
