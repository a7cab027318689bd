#include "mods/grundel/units.h"

namespace grundel {

void load_mapgenv6(engine::Loader&) {}

}  // namespace grundel
