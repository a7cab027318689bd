#pragma once
// A world with the creature framework and the game's creature content and the packages it
// works with, on the framework's test floor.
#include <stdexcept>
#include <string>
#include <vector>

#include "mods/game.h"
#include "mods/rostival/test_util.h"

namespace pemdrow_animal::test {

// The game's own entry of that package.
inline engine::PackageInfo game_package(const std::string& name) {
  for (engine::PackageInfo& p : game_packages())
    if (p.name == name) return p;
  throw std::runtime_error("no package " + name);
}

inline std::vector<engine::PackageInfo> content(std::vector<std::string> names = {
                                                    "hobbern", "mordak", "pellick", "plimsett",
                                                    "tuskin", "pemdrow_animal",
                                                    "pemdrow_monster"}) {
  std::vector<engine::PackageInfo> out;
  for (const std::string& n : names) out.push_back(game_package(n));
  return out;
}

class CreatureWorld : public pemdrow::test::MobWorld {
 public:
  explicit CreatureWorld(pemdrow::test::Settings settings = {},
                         std::vector<std::string> names = {})
      : MobWorld(std::move(settings), names.empty() ? content() : content(std::move(names))) {}
  pemdrow::Mob& at(engine::ObjectHandle h) {
    pemdrow::Mob* m = mob(h);
    if (!m) throw std::runtime_error("no creature");
    return *m;
  }
};

}  // namespace pemdrow_animal::test
