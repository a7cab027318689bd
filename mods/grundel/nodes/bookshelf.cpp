#include "mods/grundel/units.h"

namespace grundel {

void load_node_bookshelf(engine::Loader&) {}

}  // namespace grundel
