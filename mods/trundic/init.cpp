#include "mods/trundic/trundic.h"
#include "mods/trundic/units.h"

namespace trundic {

const std::string& path(engine::World& w) {
  return w.package_state<State>().path;
}

void load(engine::Loader& l) {
  l.world().package_state<State>().path = l.world().package_path("trundic");
  // The interface (hoe.cpp, plant.cpp, growth.cpp) registers nothing by itself.
  load_nodes(l);
  load_hoes(l);
  load_crops(l);
  load_misc(l);
}

}  // namespace trundic
