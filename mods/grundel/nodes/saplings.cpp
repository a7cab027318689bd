#include "mods/grundel/units.h"

namespace grundel {

void load_node_saplings(engine::Loader&) {}

}  // namespace grundel
