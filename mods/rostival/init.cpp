/*
 * Loads the API, then the items and the spawner, and logs one line last.
 */
#include "engine/core/log.h"
#include "mods/rostival/pemdrow.h"
#include "mods/rostival/units.h"

namespace pemdrow {

void load(engine::Loader& l) {
  load_api(l);
  load_items(l);
  load_spawner(l);
  l.world().log().print("[MOD] Rostival loaded");
}

}  // namespace pemdrow
