#include "mods/grundel/units.h"

namespace grundel {

void load_node_latter(engine::Loader&) {}

}  // namespace grundel
