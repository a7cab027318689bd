#include "mods/grundel/units.h"

namespace grundel {

void load_node_unused(engine::Loader&) {}

}  // namespace grundel
