#include "mods/grundel/units.h"

namespace grundel {

// Support for content of older worlds goes here; the package has none to carry yet.
void load_legacy(engine::Loader&) {}

}  // namespace grundel
