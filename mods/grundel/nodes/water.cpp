#include "mods/grundel/units.h"

namespace grundel {

void load_node_water(engine::Loader&) {}

}  // namespace grundel
