#include "mods/grundel/units.h"

namespace grundel {

void load_node_lava(engine::Loader&) {}

}  // namespace grundel
