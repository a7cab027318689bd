/*
 * Settles the replacement setting, then loads the replacing rule and the materials.
 */
#include "mods/vormish/units.h"
#include "mods/vormish/vormish.h"

namespace vormish {

void load(engine::Loader& l) {
  replace_old_nodes(l);
  load_replace(l);
  load_materials(l);
}

}  // namespace vormish
