#include "mods/grundel/units.h"

namespace grundel {

void load_environment(engine::Loader&) {}

}  // namespace grundel
