#pragma once
// The units of the creature package, loaded in this order by init.cpp.
#include "engine/server/loader.h"

namespace queddle {

// The two meat items and the recipe that cooks one into the other.
void load_meat(engine::Loader& l);
// The jungle spider and its spawn rule.
void load_spider(engine::Loader& l);

}  // namespace queddle
