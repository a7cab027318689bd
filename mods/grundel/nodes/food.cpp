#include "mods/grundel/units.h"

namespace grundel {

void load_node_food(engine::Loader&) {}

}  // namespace grundel
