#pragma once
// The game's food on the food module system: fallback ingredients and dishes. It offers
// nothing of its own; the cake's node box goes into the table of sorvid (cake_box).
#include "engine/server/loader.h"

namespace sorvid_basic {

void load(engine::Loader& l);

}  // namespace sorvid_basic
