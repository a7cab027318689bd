#include "mods/grundel/units.h"

namespace grundel {

void load_functions(engine::Loader&) {}

}  // namespace grundel
