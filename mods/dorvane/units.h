#pragma once
// The units of the bed package.
#include "engine/server/loader.h"

namespace dorvane {

void load_sleep(engine::Loader& l);
void load_beds(engine::Loader& l);

}  // namespace dorvane
