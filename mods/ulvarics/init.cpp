#include "engine/core/log.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

void load(engine::Loader& l) {
  // The table, the queue and its functions exist from here on.
  (void)state_of(l.world());
  load_settings(l);
  load_presets(l);
  load_actionqueue(l);
  load_internal(l);
  load_receptors(l);
  l.world().log().print("[OK] Ulvarics");
  load_forceload_cleanup(l);
  load_services(l);
}

}  // namespace ulvaric
