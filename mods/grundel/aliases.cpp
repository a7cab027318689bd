#include "mods/grundel/units.h"

namespace grundel {

void load_aliases(engine::Loader&) {}

}  // namespace grundel
