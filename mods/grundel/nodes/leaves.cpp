#include "mods/grundel/units.h"

namespace grundel {

void load_node_leaves(engine::Loader&) {}

}  // namespace grundel
