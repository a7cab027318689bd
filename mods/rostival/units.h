#pragma once
// The units of the creature framework, loaded in this order by init.cpp, and what they share.
#include "engine/server/loader.h"

namespace pemdrow {

// The creature API: the package's fields and the flavour marker.
void load_api(engine::Loader& l);
// The framework items and their recipes.
void load_items(engine::Loader& l);
// The spawner: nothing to register of its own; spawn rules come with the content.
void load_spawner(engine::Loader& l);

}  // namespace pemdrow
