#pragma once
// The interface's index of recipes and items, built once the registries are frozen (every
// query before that builds a fresh one, so nothing registered later is missed).
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/defs.h"
#include "mods/gannock/gannock.h"

namespace gannock {

// A registered item as the browser filters it.
struct CatalogueItem {
  std::string name;
  std::string lower_name, lower_description;
  const engine::ItemDef* def = nullptr;
  bool browsable = false;   // a description and not hidden from the creative inventory
  bool has_recipe = false;  // crafts_for holds a recipe for it
};

struct State::Index {
  CraftsFor crafts;
  std::vector<CatalogueItem> items;  // sorted by name, byte by byte
  // group name -> members (group value above 0), sorted by name
  std::map<std::string, std::vector<std::string>, std::less<>> members;
  bool final = false;  // built after the registries froze

  // The members of every group of a "a,b" list (sorted by name), at most `limit` of them.
  std::vector<std::string> members_of(std::string_view groups,
                                      size_t limit = std::string::npos) const;
};

// The index of the world, built when missing or made before the registries froze.
const State::Index& index(engine::World& w);

}  // namespace gannock
