#include "mods/grundel/units.h"

namespace grundel {

void load_item_misc(engine::Loader&) {}

}  // namespace grundel
