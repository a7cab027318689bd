#include "mods/grundel/units.h"

namespace grundel {

void load_node_chests(engine::Loader&) {}

}  // namespace grundel
