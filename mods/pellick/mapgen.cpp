// The package's map generation. Generation places no flowers of this package: they reach
// grass by spreading, so generated worlds stay as the base package makes them.
#include "mods/pellick/units.h"

namespace pellick {

void load_mapgen(engine::Loader&) {}

}  // namespace pellick
