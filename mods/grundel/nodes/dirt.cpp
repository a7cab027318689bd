#include "mods/grundel/units.h"

namespace grundel {

void load_node_dirt(engine::Loader&) {}

}  // namespace grundel
