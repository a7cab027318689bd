#include "mods/grundel/units.h"

namespace grundel {

void load_item_books(engine::Loader&) {}

}  // namespace grundel
