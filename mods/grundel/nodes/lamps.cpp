#include "mods/grundel/units.h"

namespace grundel {

void load_node_lamps(engine::Loader&) {}

}  // namespace grundel
