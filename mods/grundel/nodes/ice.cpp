#include "mods/grundel/units.h"

namespace grundel {

void load_node_ice(engine::Loader&) {}

}  // namespace grundel
