#include "mods/ferrovel/ferrovel.h"

namespace armor {

void load(engine::Loader& l) {
  // The settings files are looked for in the folder of this name.
  state(l.world()).settings.ARMOR_MOD_NAME = "ferrovel";
  load_settings(l);
  load_armor(l);
  load_inventory(l);
  load_pieces(l);
}

}  // namespace armor
