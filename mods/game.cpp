#include "mods/game.h"

#include "mods/carrowby/carrowby.h"
#include "mods/grundel/grundel.h"
#include "mods/queddle/queddle.h"
#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/sorvid_basic.h"

std::vector<engine::PackageInfo> game_packages() {
  std::vector<engine::PackageInfo> list;
  // Each package adds its entry here: {name, load function, depends, optional depends, path}.
  list.push_back({"grundel", grundel::load, {}, {}, "mods/grundel"});
  list.push_back({"carrowby", carrowby::load, {}, {}, "mods/carrowby"});
  list.push_back({"sorvid", sorvid::load, {}, {}, "mods/sorvid"});
  list.push_back({"queddle", queddle::load, {"grundel", "carrowby"}, {"trundic"}, "mods/queddle"});
  // The buckets and the creature content come first when present: recipes name the buckets, and
  // the support file and the chicken soup look at the creature content while loading.
  list.push_back({"sorvid_basic",
                  sorvid_basic::load,
                  {"grundel", "sorvid"},
                  {"plimsett", "pemdrow", "pemdrow_animal"},
                  "mods/sorvid_basic"});
  return list;
}

std::string game_source_dir() {
#ifdef GAME_SOURCE_DIR
  return GAME_SOURCE_DIR;
#else
  return "";
#endif
}
