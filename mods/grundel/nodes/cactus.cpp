#include "mods/grundel/units.h"

namespace grundel {

void load_node_cactus(engine::Loader&) {}

}  // namespace grundel
