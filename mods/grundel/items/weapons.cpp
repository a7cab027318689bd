#include "mods/grundel/units.h"

namespace grundel {

void load_item_weapons(engine::Loader&) {}

}  // namespace grundel
