#pragma once
// Item frames and pedestals: nodes that keep one item in their metadata ("item") and show it
// through a small display entity, which a periodic action brings back when it is lost. The
// package offers nothing to other packages.
#include "engine/server/loader.h"

namespace naffett {

void load(engine::Loader& l);

}  // namespace naffett
