#include "mods/grundel/units.h"

namespace grundel {

// Aliases that keep renamed items of this package valid go here; none has been renamed yet.
void load_aliases(engine::Loader&) {}

}  // namespace grundel
