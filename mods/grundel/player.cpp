#include "mods/grundel/units.h"

namespace grundel {

void load_player(engine::Loader&) {}

}  // namespace grundel
