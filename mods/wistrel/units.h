#pragma once
// The units of the bamboo package.
#include "engine/server/loader.h"

namespace wistrel {

void load_mapgen(engine::Loader& l);

}  // namespace wistrel
