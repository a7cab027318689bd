/*
 * Registers one wool block for each colour in the dye table, building both the node name and the
 * texture file name from the colour's name, so a new dye needs a matching tuskin_<name>.png.
 */
#include <string>

#include "mods/dessik/dessik.h"
#include "mods/grundel/grundel.h"
#include "mods/tuskin/tuskin.h"

namespace tuskin {

void load(engine::Loader& l) {
  for (const dessik::Colour& c : dessik::colours) {
    engine::NodeDef d;
    d.description = std::string(c.description) + " Wool";
    d.tiles = {std::string("tuskin_") + c.name + ".png"};
    d.is_ground_content = false;
    d.groups = {{"snappy", 2},
                {"choppy", 2},
                {"oddly_breakable_by_hand", 3},
                {"flammable", 3},
                {"wool", 1}};
    d.node_sounds = grundel::node_sound_defaults();
    l.register_node(std::string("tuskin:") + c.name, std::move(d));
  }
}

}  // namespace tuskin
