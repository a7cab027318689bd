#include "mods/grundel/units.h"

namespace grundel {

void load_node_logs(engine::Loader&) {}

}  // namespace grundel
