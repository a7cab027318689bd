#include "mods/grundel/units.h"

namespace grundel {

void load_node_sounds(engine::Loader&) {}

}  // namespace grundel
