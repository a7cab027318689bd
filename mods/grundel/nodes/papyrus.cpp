#include "mods/grundel/units.h"

namespace grundel {

void load_node_papyrus(engine::Loader&) {}

}  // namespace grundel
