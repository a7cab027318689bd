#include "mods/grundel/units.h"

namespace grundel {

void load_node_planks(engine::Loader&) {}

}  // namespace grundel
