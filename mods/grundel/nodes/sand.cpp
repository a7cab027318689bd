#include "mods/grundel/units.h"

namespace grundel {

void load_node_sand(engine::Loader&) {}

}  // namespace grundel
