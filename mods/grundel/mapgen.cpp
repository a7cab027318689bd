#include "mods/grundel/units.h"

namespace grundel {

void load_mapgen(engine::Loader&) {}

}  // namespace grundel
