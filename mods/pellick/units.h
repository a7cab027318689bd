#pragma once
// The units of the flower package, in the order init.cpp loads them.
#include "engine/server/loader.h"

namespace pellick {

void load_mapgen(engine::Loader& l);
void load_aliases(engine::Loader& l);
void load_flowers(engine::Loader& l);
void load_flower_spread(engine::Loader& l);
void load_mushrooms(engine::Loader& l);
void load_waterlily(engine::Loader& l);

}  // namespace pellick
