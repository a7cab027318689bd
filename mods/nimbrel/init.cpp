#include "mods/nimbrel/nimbrel.h"

namespace nimbrel {

void load(engine::Loader&) {}

}  // namespace nimbrel
