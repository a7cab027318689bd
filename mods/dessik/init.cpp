/*
 * Registers one dye craft item for each entry of the colour table, deriving its item name, image
 * name and colour group from the entry's name.
 */
#include <string>

#include "mods/dessik/dessik.h"

namespace dessik {

void load(engine::Loader& l) {
  for (const Colour& c : colours) {
    engine::ItemDef d;
    d.type = engine::ItemType::craft;
    d.description = std::string(c.description) + " Dye";
    d.inventory_image = std::string("dessik_") + c.name + ".png";
    d.groups = {{"dye", 1}, {std::string("color_") + c.name, 1}};
    l.register_craftitem(std::string("dessik:") + c.name, std::move(d));
  }
}

}  // namespace dessik
