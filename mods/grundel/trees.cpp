#include "mods/grundel/units.h"

namespace grundel {

void load_trees(engine::Loader&) {}

}  // namespace grundel
