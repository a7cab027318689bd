#include "mods/grundel/units.h"

namespace grundel {

void load_node_bricks(engine::Loader&) {}

}  // namespace grundel
