// Skins: the list (the default skin and every "meta/<id>.txt" of this folder whose id is a
// plain texture name), the choice per player and the chooser page.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/strings.h"
#include "engine/core/window.h"
#include "mods/gannock/gannock.h"
#include "mods/jorvale/jorvale.h"

namespace jorvale {

namespace {

constexpr const char* kDefault = "character";
// The limit includes the default skin.
constexpr size_t kSkinsMax = 256;

// Ids become texture names: letters, digits and "_" only.
bool plain_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Builds the list with the default first and the rest sorted, because the order in which a
// directory is read is unspecified and the page's buttons refer to skins by position. A missing
// folder leaves the default alone.
std::vector<std::string> find_skins(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> ids{kDefault};
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir + "/meta", ec)) return ids;
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir + "/meta", ec)) {
    const fs::path p = e.path();
    if (p.extension() != ".txt") continue;
    const std::string id = p.stem().string();
    // The default is already in the list, so a description file for it must not add it twice.
    if (plain_id(id) && id != kDefault) found.push_back(id);
  }
  std::sort(found.begin(), found.end());
  for (auto& id : found)
    if (ids.size() < kSkinsMax) ids.push_back(std::move(id));
  return ids;
}

gannock::PageResult skins_page(engine::World& w, const std::string& player,
                               const gannock::Layout& lay) {
  State& st = state(w);
  engine::Window f;
  f.label({0, lay.form_header_y}, "Skins");
  const auto chosen = st.jorvale.find(player);
  const std::string current = chosen == st.jorvale.end() ? kDefault : chosen->second;
  // The page shows at most the first 16 skins, four to a row. Index 5 lands in the second column
  // of the second row, and its button carries the number 6.
  for (size_t i = 0; i < st.list.size() && i < 16; ++i) {
    const std::string& id = st.list[i];
    auto m = st.meta.find(id);
    // Falls back to the id when there is no description or its name is empty.
    std::string label = m != st.meta.end() && !m->second.name.empty() ? m->second.name : id;
    if (id == current) label += " *";
    f.button({double(i % 4) * 3, lay.formspec_y + double(i / 4) * 0.8}, {3, 0.8},
             apply_prefix + std::to_string(i + 1), label);
  }
  return {f.str()};
}

bool on_fields(engine::World& w, engine::ObjectHandle player, const std::string& formname,
               const engine::Fields& fields) {
  if (!formname.empty()) return false;
  const std::string name = player.player_name();
  if (name.empty() || !w.player_record(name)) return false;
  State& st = state(w);
  for (const auto& [key, value] : fields) {
    if (!engine::starts_with(key, apply_prefix)) continue;
    auto n =
        engine::parse_number(std::string_view(key).substr(std::string_view(apply_prefix).size()));
    // Guards the index below, since the number comes from the field name a client sends. With
    // three skins 1 to 3 pass, while 0, 4 and 2.5 are skipped; a NaN fails the last comparison, as
    // it never equals itself.
    if (!n || *n < 1 || *n > double(st.list.size()) || *n != std::floor(*n)) continue;
    // Stores the id rather than the number, so the choice doesn't depend on list positions later.
    st.jorvale[name] = st.list[size_t(*n) - 1];
    // Rebuilds the page so that the star moves to the new choice. The first valid button ends the
    // loop.
    if (w.package_present("gannock")) gannock::set_inventory_formspec(w, name, "skins");
    break;
  }
  return false;
}

}  // namespace

State& state(engine::World& w) {
  return w.package_state<State>();
}
std::map<std::string, std::string, std::less<>>& skins(engine::World& w) {
  return state(w).jorvale;
}
int get_type(engine::World& w, std::string_view id) {
  // Uses find, so asking for an unknown id doesn't add it to the table.
  auto it = state(w).types.find(id);
  return it == state(w).types.end() ? 0 : it->second;
}
const std::vector<std::string>& list(engine::World& w) {
  return state(w).list;
}
std::map<std::string, SkinMeta, std::less<>>& meta(engine::World& w) {
  return state(w).meta;
}
const std::string& modpath(engine::World& w) {
  return state(w).modpath;
}

void load(engine::Loader& l) {
  engine::World& w = l.world();
  State& st = state(w);
  // The path has to be set first, as the search for skins reads it, and the types are then filled
  // from the list found.
  st.modpath = w.package_path(l.package_name());
  st.list = find_skins(st.modpath);
  for (const std::string& id : st.list) st.types[id] = type.MODEL;
  // Without this package there is no chooser page, but the list and the types are still filled.
  if (w.package_present("gannock")) {
    gannock::register_button(l, "skins", {.image = "jorvale_button.png"});
    gannock::register_page(l, "skins", {skins_page});
  }
  l.register_on_player_receive_fields(on_fields);
}

}  // namespace jorvale
