#pragma once
// The starter item: a new player gets a steel pickaxe when the setting `yarrick` is on.
#include "engine/server/loader.h"

namespace yarrick {

void load(engine::Loader& l);

}  // namespace yarrick
