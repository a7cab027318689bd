#include "mods/grundel/units.h"

namespace grundel {

void load_node_rails(engine::Loader&) {}

}  // namespace grundel
