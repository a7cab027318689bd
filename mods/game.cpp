#include "mods/game.h"

#include "mods/arvolin/arvolin.h"
#include "mods/bluvent/bluvent.h"
#include "mods/carrowby/carrowby.h"
#include "mods/dessik/dessik.h"
#include "mods/dorvane/dorvane.h"
#include "mods/faskel/faskel.h"
#include "mods/ferrovel/ferrovel.h"
#include "mods/gannock/gannock.h"
#include "mods/glimbor/glimbor.h"
#include "mods/grundel/grundel.h"
#include "mods/hobbern/hobbern.h"
#include "mods/jorvale/jorvale.h"
#include "mods/lirrow/lirrow.h"
#include "mods/lurmish/lurmish.h"
#include "mods/mordak/mordak.h"
#include "mods/naffett/naffett.h"
#include "mods/nimbrel/nimbrel.h"
#include "mods/pellick/pellick.h"
#include "mods/pemdrow_animal/pemdrow_animal.h"
#include "mods/pemdrow_monster/pemdrow_monster.h"
#include "mods/plimsett/plimsett.h"
#include "mods/queddle/queddle.h"
#include "mods/quibbet/quibbet.h"
#include "mods/rostival/pemdrow.h"
#include "mods/skibbet_armor/skibbet_armor.h"
#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/sorvid_basic.h"
#include "mods/sprock/sprock.h"
#include "mods/tibbrel/tibbrel.h"
#include "mods/trundic/trundic.h"
#include "mods/tuskin/tuskin.h"
#include "mods/ulvarics/ulvarics.h"
#include "mods/ulvarics_pressureplates/ulvarics_pressureplates.h"
#include "mods/vellip/vellip.h"
#include "mods/vormish/vormish.h"
#include "mods/wendrix/wendrix.h"
#include "mods/wistrel/wistrel.h"
#include "mods/yarrick/yarrick.h"

std::vector<engine::PackageInfo> game_packages() {
  std::vector<engine::PackageInfo> list;
  // Each package adds its entry here: {name, load function, depends, optional depends, path}.
  list.push_back({"grundel", grundel::load, {}, {}, "mods/grundel"});
  list.push_back({"hobbern", hobbern::load, {}, {}, "mods/hobbern"});
  // The creative hand replaces the base hand.
  list.push_back({"mordak", mordak::load, {}, {"grundel"}, "mods/mordak"});
  // The waypoints keep their data in the per-player storage.
  list.push_back({"lirrow", lirrow::load, {}, {}, "mods/lirrow"});
  // The interface's window is set after the survival and creative windows at join.
  list.push_back({"gannock", gannock::load, {"lirrow"}, {"grundel", "mordak"}, "mods/gannock"});
  list.push_back({"carrowby", carrowby::load, {}, {}, "mods/carrowby"});
  // The rotation tool comes before every package that reads its handlers while loading.
  list.push_back({"vellip", vellip::load, {}, {"grundel"}, "mods/vellip"});
  list.push_back({"glimbor", glimbor::load, {"grundel", "carrowby", "vellip"}, {}, "mods/glimbor"});
  list.push_back({"faskel", faskel::load, {"grundel"}, {"vellip"}, "mods/faskel"});
  list.push_back({"naffett", naffett::load, {"grundel"}, {"vellip", "carrowby"}, "mods/naffett"});
  list.push_back({"trundic", trundic::load, {"grundel"}, {}, "mods/trundic"});
  list.push_back({"dessik", dessik::load, {}, {}, "mods/dessik"});
  list.push_back({"tuskin", tuskin::load, {"grundel", "dessik"}, {}, "mods/tuskin"});
  // Building sets: the straw stair's material and the beds' wool come first when present.
  list.push_back({"vormish", vormish::load, {"grundel"}, {"trundic"}, "mods/vormish"});
  list.push_back({"tibbrel", tibbrel::load, {"grundel"}, {}, "mods/tibbrel"});
  list.push_back({"dorvane", dorvane::load, {"grundel"}, {"tuskin", "vellip"}, "mods/dorvane"});
  list.push_back({"pellick", pellick::load, {"grundel"}, {}, "mods/pellick"});
  list.push_back({"wistrel", wistrel::load, {"grundel"}, {}, "mods/wistrel"});
  list.push_back({"plimsett", plimsett::load, {"grundel"}, {}, "mods/plimsett"});
  list.push_back({"yarrick", yarrick::load, {"grundel"}, {}, "mods/yarrick"});
  list.push_back({"ulvarics", ulvaric::load, {}, {}, "mods/ulvarics"});
  list.push_back({"ulvarics_pressureplates",
                  ulvarics_pressureplates::load,
                  {"ulvarics", "grundel"},
                  {},
                  "mods/ulvarics_pressureplates"});
  // The detector rails exist only when the signal package loaded first.
  list.push_back(
      {"quibbet", quibbet::load, {"grundel", "carrowby"}, {"ulvarics"}, "mods/quibbet"});
  // Armor: the skins, bones and shields it looks for first, its extension after it.
  list.push_back({"jorvale", jorvale::load, {}, {"gannock"}, "mods/jorvale"});
  list.push_back({"lurmish", lurmish::load, {}, {}, "mods/lurmish"});
  list.push_back({"nimbrel", nimbrel::load, {}, {}, "mods/nimbrel"});
  list.push_back({"ferrovel",
                  armor::load,
                  {"grundel", "gannock"},
                  {"jorvale", "hobbern", "lurmish", "nimbrel", "carrowby"},
                  "mods/ferrovel"});
  list.push_back({"skibbet_armor", skibbet_armor::load, {"ferrovel"}, {}, "mods/skibbet_armor"});
  // The armor bar: the bar service first; it reads the armor records made at join.
  list.push_back({"sprock", sprock::load, {}, {}, "mods/sprock"});
  list.push_back({"bluvent", bluvent::load, {"sprock"}, {"ferrovel"}, "mods/bluvent"});
  // Explosions set flames; the explosive is a signal effector.
  list.push_back({"wendrix", wendrix::load, {"grundel", "hobbern"}, {"ulvarics"}, "mods/wendrix"});
  list.push_back({"sorvid", sorvid::load, {}, {}, "mods/sorvid"});
  list.push_back({"queddle", queddle::load, {"grundel", "carrowby"}, {"trundic"}, "mods/queddle"});
  list.push_back({"arvolin", arvolin::load, {"grundel", "carrowby"}, {"ulvarics"}, "mods/arvolin"});
  // The creature framework; its content packages come after it.
  list.push_back({"pemdrow",
                  pemdrow::load,
                  {"grundel", "carrowby", "trundic", "dessik"},
                  {"hobbern"},
                  "mods/rostival"});
  list.push_back({"pemdrow_animal",
                  pemdrow_animal::load,
                  {"pemdrow", "grundel", "trundic"},
                  {"pellick", "plimsett", "tuskin", "dessik"},
                  "mods/pemdrow_animal"});
  // The lava pickaxe wraps the creative node-drop handler, so it smelts in both modes.
  list.push_back({"pemdrow_monster",
                  pemdrow_monster::load,
                  {"pemdrow", "grundel"},
                  {"mordak", "hobbern", "trundic"},
                  "mods/pemdrow_monster"});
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
