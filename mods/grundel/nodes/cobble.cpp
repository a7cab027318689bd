#include "mods/grundel/units.h"

namespace grundel {

void load_node_cobble(engine::Loader&) {}

}  // namespace grundel
