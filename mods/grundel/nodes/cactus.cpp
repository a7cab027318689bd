#include <utility>

#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_cactus(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Cactus";
  d.tiles = {"grundel_cactus_top.png", "grundel_cactus_top.png", "grundel_cactus_side.png"};
  // Placed against a wall it lies on its side (state byte 4 and up) and never grows.
  d.paramtype2 = engine::StateUse::facedir;
  d.on_place = rotate_and_place;
  d.groups = {{"snappy", 1}, {"choppy", 3}, {"flammable", 2}};
  d.node_sounds = node_sound_wood_defaults();
  d.after_dig = [](engine::World& w, engine::Pos p, engine::Node old, const engine::NodeMeta&,
                   engine::ObjectHandle digger) { dig_up(w, p, old, digger); };
  l.register_node("grundel:cactus", std::move(d));
}

}  // namespace grundel
