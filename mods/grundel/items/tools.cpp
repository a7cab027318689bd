#include "mods/grundel/units.h"

namespace grundel {

void load_item_tools(engine::Loader&) {}

}  // namespace grundel
