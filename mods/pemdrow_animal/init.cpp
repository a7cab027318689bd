#include "engine/core/log.h"
#include "mods/pemdrow_animal/pemdrow_animal.h"
#include "mods/pemdrow_animal/units.h"

namespace pemdrow_animal {

void load(engine::Loader& l) {
  // No translation package in this game: texts pass unchanged.
  pemdrow::Translator S = [](std::string_view s) { return std::string(s); };
  pemdrow::fields(l.world()).plovar = S;
  load_chicken(l);
  load_cow(l);
  load_rat(l);
  load_sheep(l);
  load_warthog(l);
  load_bee(l);
  load_bunny(l);
  load_kitten(l);
  l.world().log().print(S("[MOD] Rostival 'Animals' loaded"));
}

}  // namespace pemdrow_animal
