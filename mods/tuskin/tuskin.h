#pragma once
// The wool package: one wool block "tuskin:<colour>" (group `wool`) per colour of the dyes.
#include "engine/server/loader.h"

namespace tuskin {

void load(engine::Loader& l);

}  // namespace tuskin
