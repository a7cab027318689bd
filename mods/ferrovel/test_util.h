#pragma once
// Test helpers for the armor package: a world with it and the packages it works with, a kit of
// odd items, and ways to wear pieces and read what the player got.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/server/client.h"
#include "engine/server/players.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/ferrovel/ferrovel.h"
#include "mods/gannock/gannock.h"
#include "mods/grundel/grundel.h"
#include "mods/hobbern/hobbern.h"
#include "mods/jorvale/jorvale.h"
#include "mods/lirrow/lirrow.h"
#include "mods/lurmish/lurmish.h"
#include "mods/nimbrel/nimbrel.h"

namespace armor::test {

// Items no real piece is: two elements at once, physics, fire protection, no description.
inline void kit(engine::Loader& l) {
  auto tool = [&](const std::string& name, std::string description, engine::Groups g) {
    engine::ItemDef d;
    d.description = std::move(description);
    d.groups = std::move(g);
    l.register_tool(name, std::move(d));
  };
  tool("kit:helm_cuirass", "Helm Cuirass", {{"armor_head", 5}, {"armor_torso", 5}});
  tool("kit:springboots", "Spring Boots",
       {{"armor_feet", 4}, {"physics_jump", 1}, {"physics_speed", 2}, {"physics_gravity", 1}});
  tool("kit:fire2", "Fire Cap", {{"armor_head", 1}, {"armor_fire", 2}});
  tool("kit:fire3", "Fire Cap", {{"armor_head", 1}, {"armor_fire", 3}});
  tool("kit:fire5", "Fire Cap", {{"armor_head", 1}, {"armor_fire", 5}});
  tool("kit:plain", "", {{"armor_head", 5}, {"armor_use", 40000}});
  tool("kit:healer", "Healer", {{"armor_head", 5}, {"armor_heal", 100}});
}

inline std::vector<engine::PackageInfo> packages(bool with_bones = true) {
  std::vector<engine::PackageInfo> p = {
      {"kit", kit, {}, {}, ""},
      {"grundel", grundel::load, {}, {}, "mods/grundel"},
      {"hobbern", hobbern::load, {}, {}, "mods/hobbern"},
      {"lirrow", lirrow::load, {}, {}, "mods/lirrow"},
      {"gannock", gannock::load, {"lirrow"}, {"grundel"}, "mods/gannock"},
      {"carrowby", carrowby::load, {}, {}, "mods/carrowby"},
      {"jorvale", jorvale::load, {}, {"gannock"}, "mods/jorvale"},
      {"nimbrel", nimbrel::load, {}, {}, "mods/nimbrel"},
  };
  if (with_bones) p.push_back({"lurmish", lurmish::load, {}, {}, "mods/lurmish"});
  p.push_back({"ferrovel",
               armor::load,
               {"grundel", "gannock"},
               {"jorvale", "hobbern", "lurmish", "nimbrel", "carrowby"},
               "mods/ferrovel"});
  return p;
}

struct Options {
  std::vector<std::pair<std::string, std::string>> settings{};
  std::string package_conf{};  // "armor.conf" of the package folder ("" : none)
  std::string world_conf{};    // "armor.conf" of the world folder ("" : none)
  bool with_bones = true;
  std::string mapgen = "void";
  // Skin description files of the skin package (id -> content); with any, the skin package's
  // folder is a test folder holding only these.
  std::vector<std::pair<std::string, std::string>> skin_files{};
  bool skin_folder = false;  // a test skin folder even without files
};

class ArmorWorld {
 public:
  explicit ArmorWorld(Options o = {}) : tw_(make_options(o)) {
    tw_.w().log().start_capture();
    if (!o.package_conf.empty()) {
      std::filesystem::create_directories(conf_root_ + "/mods/ferrovel");
      std::ofstream(conf_root_ + "/mods/ferrovel/armor.conf") << o.package_conf;
    }
    if (!o.skin_files.empty() || o.skin_folder) {
      std::filesystem::create_directories(conf_root_ + "/mods/jorvale/meta");
      for (const auto& [id, text] : o.skin_files)
        std::ofstream(conf_root_ + "/mods/jorvale/meta/" + id + ".txt") << text;
    }
    if (!o.world_conf.empty()) std::ofstream(tw_.dir() + "/armor.conf") << o.world_conf;
    tw_.server().start();
  }
  ~ArmorWorld() {
    std::error_code ec;
    std::filesystem::remove_all(conf_root_, ec);
  }

  engine::World& w() { return tw_.w(); }
  engine::test::TestWorld& tw() { return tw_; }
  State& st() { return state(w()); }
  engine::ObjectHandle join(const std::string& name, engine::Vec3 pos = {0, 1, 0}) {
    return tw_.add_player(name, pos);
  }
  engine::Inventory& inv(const std::string& name) { return w().player_record(name)->inventory; }
  engine::Inventory* mirror(const std::string& name) {
    return w().inventory(engine::InvLocation::of_detached(mirror_name(name)));
  }
  // Puts the stacks into both armor lists (slot i gets items[i]) and recomputes.
  void wear(const std::string& name, const std::vector<std::string>& items) {
    for (int i = 0; i < 6; ++i) {
      engine::ItemStack s =
          i < int(items.size()) ? engine::ItemStack::parse(items[i]) : engine::ItemStack();
      inv(name).set_stack("armor", i, s);
      if (mirror(name)) mirror(name)->set_stack("armor", i, s);
    }
    set_player_armor(w(), w().player(name));
  }
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (const auto& e : w().log().captured())
      if (e.level == engine::LogLevel::error) out.push_back(e.text);
    return out;
  }
  std::vector<std::string> list_strings(engine::Inventory& inv, const std::string& list) {
    std::vector<std::string> out;
    for (const auto& s : inv.get_list(list)) out.push_back(s.to_string());
    return out;
  }

 private:
  engine::test::TestWorldOptions make_options(const Options& o) {
    engine::test::TestWorldOptions t;
    t.packages = packages(o.with_bones);
    t.settings = o.settings;
    t.mapgen = o.mapgen;
    t.start = false;
    t.package_roots = {conf_root_};
    return t;
  }
  std::string conf_root_ = engine::test::unique_temp_dir("armor-conf");
  engine::test::TestWorld tw_;
};

}  // namespace armor::test
