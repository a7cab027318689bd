#include "mods/grundel/units.h"

namespace grundel {

void load_node_torch(engine::Loader&) {}

}  // namespace grundel
