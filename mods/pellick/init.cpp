/*
 * Registers the package's content through one loader, unit by unit, with the aliases ahead of the
 * nodes they point to.
 */
#include <string>

#include "mods/pellick/pellick.h"
#include "mods/pellick/units.h"

namespace pellick {

void load_aliases(engine::Loader& l) {
  // The rose row, for example, makes "pellick:flower_rose" stand for "pellick:rose".
  for (const FlowerRow& r : datas)
    l.register_alias("pellick:flower_" + r.name, "pellick:" + r.name);
  l.register_alias("pellick:mushroom_fertile_brown", "pellick:mushroom_brown");
  l.register_alias("pellick:mushroom_fertile_red", "pellick:mushroom_red");
}

void load(engine::Loader& l) {
  load_mapgen(l);
  load_aliases(l);
  load_flowers(l);
  load_flower_spread(l);
  load_mushrooms(l);
  load_waterlily(l);
}

}  // namespace pellick
