#pragma once
#include "engine/server/loader.h"

namespace mordak {

// The shared trash, the join and window handlers.
void load_inventory(engine::Loader& l);

}  // namespace mordak
