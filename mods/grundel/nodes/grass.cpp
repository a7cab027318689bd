#include "mods/grundel/units.h"

namespace grundel {

void load_node_grass(engine::Loader&) {}

}  // namespace grundel
