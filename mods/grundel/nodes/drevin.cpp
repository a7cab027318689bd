#include "mods/grundel/units.h"

namespace grundel {

void load_node_drevin(engine::Loader&) {}

}  // namespace grundel
