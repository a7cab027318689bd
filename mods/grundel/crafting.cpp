#include "mods/grundel/units.h"

namespace grundel {

void load_crafting(engine::Loader&) {}

}  // namespace grundel
