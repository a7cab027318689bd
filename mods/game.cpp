#include "mods/game.h"

#include "mods/carrowby/carrowby.h"
#include "mods/dessik/dessik.h"
#include "mods/grundel/grundel.h"
#include "mods/pellick/pellick.h"
#include "mods/plimsett/plimsett.h"
#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/sorvid_basic.h"
#include "mods/trundic/trundic.h"
#include "mods/tuskin/tuskin.h"
#include "mods/wistrel/wistrel.h"
#include "mods/yarrick/yarrick.h"

std::vector<engine::PackageInfo> game_packages() {
  std::vector<engine::PackageInfo> list;
  // Each package adds its entry here: {name, load function, depends, optional depends, path}.
  list.push_back({"grundel", grundel::load, {}, {}, "mods/grundel"});
  list.push_back({"carrowby", carrowby::load, {}, {}, "mods/carrowby"});
  list.push_back({"trundic", trundic::load, {"grundel"}, {}, "mods/trundic"});
  list.push_back({"dessik", dessik::load, {}, {}, "mods/dessik"});
  list.push_back({"tuskin", tuskin::load, {"grundel", "dessik"}, {}, "mods/tuskin"});
  list.push_back({"pellick", pellick::load, {"grundel"}, {}, "mods/pellick"});
  list.push_back({"wistrel", wistrel::load, {"grundel"}, {}, "mods/wistrel"});
  list.push_back({"plimsett", plimsett::load, {"grundel"}, {}, "mods/plimsett"});
  list.push_back({"yarrick", yarrick::load, {"grundel"}, {}, "mods/yarrick"});
  list.push_back({"sorvid", sorvid::load, {}, {}, "mods/sorvid"});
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
