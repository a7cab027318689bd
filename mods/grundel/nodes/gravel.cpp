#include "mods/grundel/units.h"

namespace grundel {

void load_node_gravel(engine::Loader&) {}

}  // namespace grundel
