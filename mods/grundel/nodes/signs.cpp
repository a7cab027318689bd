#include "mods/grundel/units.h"

namespace grundel {

void load_node_signs(engine::Loader&) {}

}  // namespace grundel
