#include "mods/grundel/units.h"

namespace grundel {

void load_item_materials(engine::Loader&) {}

}  // namespace grundel
