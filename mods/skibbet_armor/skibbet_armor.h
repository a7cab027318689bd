#pragma once
// An extension of the armor package whose pieces need a package this game does not have: it
// registers nothing.
#include "engine/server/loader.h"

namespace skibbet_armor {

void load(engine::Loader& l);

}  // namespace skibbet_armor
