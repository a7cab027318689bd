#include "mods/grundel/units.h"

namespace grundel {

void load_gui(engine::Loader&) {}

}  // namespace grundel
