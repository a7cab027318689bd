#include "mods/grundel/units.h"

namespace grundel {

void load_node_ores(engine::Loader&) {}

}  // namespace grundel
