/*
 * Registers the package's items by running the item units in fixed order.
 */
#include "mods/grundel/units.h"

namespace grundel {

void load_items(engine::Loader& l) {
  load_item_tools(l);
  load_item_weapons(l);
  load_item_books(l);
  load_item_materials(l);
  load_item_misc(l);
}

}  // namespace grundel
