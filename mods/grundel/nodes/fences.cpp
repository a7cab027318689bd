#include "mods/grundel/units.h"

namespace grundel {

void load_node_fences(engine::Loader&) {}

}  // namespace grundel
