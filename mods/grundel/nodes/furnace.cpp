#include "mods/grundel/units.h"

namespace grundel {

void load_node_furnace(engine::Loader&) {}

}  // namespace grundel
