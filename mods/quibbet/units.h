#pragma once
// The package's units, loaded by init.cpp in this order.
#include "engine/server/loader.h"

namespace quibbet {

void load_rails(engine::Loader& l);
void load_detector_rails(engine::Loader& l);
void load_cart(engine::Loader& l);

}  // namespace quibbet
