#pragma once
// The skin package: the skins a player may wear (their ids are texture base names), each
// player's choice, and a page of the inventory interface to choose one. Its descriptions
// (meta/<id>.txt in this folder) are read by the armor package into `meta`.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace jorvale {

void load(engine::Loader& l);

// Skin types; only model skins are worn on the armor model.
struct Types {
  int MODEL = 1;
  int SPRITE = 2;
};
inline constexpr Types type{};

struct SkinMeta {
  std::string name;
  std::string author;
  std::optional<std::string> description;
  std::optional<std::string> license;
  bool operator==(const SkinMeta&) const = default;
};

struct State {
  std::map<std::string, std::string, std::less<>> jorvale;  // player -> skin id
  std::vector<std::string> list;                            // skin ids
  std::map<std::string, int, std::less<>> types;            // skin id -> type
  std::map<std::string, SkinMeta, std::less<>> meta;        // skin id -> description
  std::string modpath;
};
State& state(engine::World& w);

// The per-player choice (the table `jorvale`).
std::map<std::string, std::string, std::less<>>& skins(engine::World& w);
// The skin's type; 0 for an id that is not in the list.
int get_type(engine::World& w, std::string_view id);
const std::vector<std::string>& list(engine::World& w);
std::map<std::string, SkinMeta, std::less<>>& meta(engine::World& w);
const std::string& modpath(engine::World& w);
// The chooser page's apply buttons: this prefix and the skin's place in the list, from 1.
inline constexpr const char* apply_prefix = "skins_set_";

}  // namespace jorvale
