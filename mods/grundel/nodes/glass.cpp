#include "mods/grundel/units.h"

namespace grundel {

void load_node_glass(engine::Loader&) {}

}  // namespace grundel
