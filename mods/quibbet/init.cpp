#include "engine/core/log.h"
#include "mods/grundel/player.h"
#include "mods/quibbet/quibbet.h"
#include "mods/quibbet/units.h"

namespace quibbet {

void load(engine::Loader& l) {
  load_rails(l);
  // The detector rails are signal receptors: without the signal package there are none.
  if (l.world().package_present("ulvarics")) load_detector_rails(l);
  load_cart(l);
  // The player model's table of attached players exists from here on.
  grundel::player_attached(l.world());
  l.world().log().print("[MOD] Quibbet loaded");
}

}  // namespace quibbet
