#pragma once
// Hoppers: two nodes that collect dropped items from their funnel and, once a second, pull one
// item from the container above and push one into the container below (the hopper) or in front
// of their spout (the side hopper). The package offers nothing to other packages.
#include "engine/server/loader.h"

namespace glimbor {

void load(engine::Loader& l);

}  // namespace glimbor
