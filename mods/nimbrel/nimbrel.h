#pragma once
// The shield package: present, so that the armor level takes its shield share off, but it
// registers nothing and adds no element to the armor's element list.
#include "engine/server/loader.h"

namespace nimbrel {

void load(engine::Loader& l);

}  // namespace nimbrel
