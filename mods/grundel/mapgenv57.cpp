#include "mods/grundel/units.h"

namespace grundel {

void load_mapgenv57(engine::Loader&) {}

}  // namespace grundel
