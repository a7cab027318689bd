#include "mods/grundel/units.h"

namespace grundel {

void load_node_stone(engine::Loader&) {}

}  // namespace grundel
