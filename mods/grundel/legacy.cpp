#include "mods/grundel/units.h"

namespace grundel {

void load_legacy(engine::Loader&) {}

}  // namespace grundel
