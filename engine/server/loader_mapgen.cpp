// The Loader's map-generation registrations: biomes, ores and decorations of the world's
// map generator (map-generated callbacks are kept with the other callbacks).
#include "engine/mapgen/mapgen.h"
#include "engine/server/loader.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {
Mapgen& open_mapgen(World& w, std::string_view what) {
  if (!w.impl().loading) throw LoadError(std::string(what) + " after load");
  return w.mapgen();
}
}  // namespace

void Loader::register_biome(BiomeDef def) {
  if (def.name.empty()) throw LoadError("a biome needs a name");
  open_mapgen(world_, "biome '" + def.name + "' registered").register_biome(std::move(def));
}

void Loader::register_ore(OreDef def) {
  if (def.ore.empty()) throw LoadError("an ore needs an ore node");
  open_mapgen(world_, "ore '" + def.ore + "' registered").register_ore(std::move(def));
}

void Loader::register_decoration(DecorationDef def) {
  open_mapgen(world_, "decoration registered").register_decoration(std::move(def));
}

void Loader::clear_registered_biomes() {
  open_mapgen(world_, "biomes cleared").clear_biomes();
}
void Loader::clear_registered_decorations() {
  open_mapgen(world_, "decorations cleared").clear_decorations();
}
void Loader::clear_registered_ores() {
  open_mapgen(world_, "ores cleared").clear_ores();
}

}  // namespace engine
