#include "mods/grundel/units.h"

namespace grundel {

void load_node_snow(engine::Loader&) {}

}  // namespace grundel
