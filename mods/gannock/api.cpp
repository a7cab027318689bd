// The interface's registry, per-player state and small services.
#include <algorithm>

#include "engine/core/settings.h"
#include "engine/server/players.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/index.h"
#include "mods/gannock/units.h"

namespace gannock {

// Returns the text unchanged as an owned string, so a caller can join it with + or keep it.
std::string gettext(std::string_view text) {
  return std::string(text);
}

State& state(engine::World& w) {
  return w.package_state<State>();
}

// Looks the name up first and builds a string key just for a new one. Even a read adds an empty
// entry, so the result can be used for a name that never joined.
PlayerState& player_state(engine::World& w, std::string_view player) {
  auto& players = state(w).players;
  auto it = players.find(player);
  if (it == players.end()) it = players.emplace(std::string(player), PlayerState{}).first;
  return it->second;
}

void register_page(engine::Loader& l, std::string name, PageDef def) {
  state(l.world()).pages[std::move(name)] = std::move(def);
}

// A known name is overwritten where it stands: registering one, two, one leaves the order one,
// two, with the last definition in front.
void register_button(engine::Loader& l, std::string name, ButtonDef def) {
  // Copied, not moved: the search below still compares against name.
  def.name = name;
  auto& buttons = state(l.world()).buttons;
  auto same = std::find_if(buttons.begin(), buttons.end(),
                           [&](const ButtonDef& b) { return b.name == name; });
  if (same != buttons.end())
    *same = std::move(def);
  else
    buttons.push_back(std::move(def));
}

bool is_creative(engine::World& w, std::string_view player) {
  return w.is_creative(player) || w.has_privilege(player, "creative");
}

// Works on its own copy of the options and fills just what is unset: width 2 with height 0 becomes
// 2 by 3.
CraftType craft_type_defaults(std::string_view type, CraftType options) {
  if (options.description.empty()) options.description = std::string(type);
  if (options.width < 1) options.width = 3;
  if (options.height < 1) options.height = 3;
  return options;
}

GroupItem get_group_item(engine::World& w, std::string_view group) {
  // Two tell whether it is the only one.
  std::vector<std::string> members = index(w).members_of(group, 2);
  GroupItem g;
  if (!members.empty()) g.item = members.front();
  g.sole = members.size() == 1;
  return g;
}

// The record is checked before player_state, which would otherwise add an entry for an unknown
// name.
bool set_home(engine::World& w, std::string_view player, engine::Vec3 pos) {
  if (!w.player_record(player)) return false;
  player_state(w, player).home_pos = pos;
  return true;
}

// Needs a valid player object, since it moves it; set_home gets by with a player record.
bool go_home(engine::World& w, std::string_view player) {
  engine::ObjectHandle h = w.player(player);
  if (!h.valid()) return false;
  const std::optional<engine::Vec3>& home = player_state(w, player).home_pos;
  if (!home) return false;
  h.set_pos(*home);
  return true;
}

std::string refill_inventory_name(std::string_view player) {
  return std::string(player) + "refill";
}

void load_api(engine::Loader& l) {
  State& st = state(l.world());
  st.lite_mode = l.world().settings().get_bool("gannock_lite").value_or(false);

  CraftType normal;
  normal.description = gettext("Crafting");
  normal.icon = "qz_craftgrid_icon.png";
  normal.uses_crafting_grid = true;
  // A shaped recipe keeps its own shape; a shapeless one is drawn in the smallest square
  // that holds its items.
  normal.dynamic_display_size = [](const Recipe& r) -> std::pair<int, int> {
    // At least 1, so an empty recipe still gets a 1 by 1 display.
    int n = std::max<int>(1, int(r.items.size()));
    int wdt = r.width > 0 ? r.width : n <= 1 ? 1 : n <= 4 ? 2 : 3;
    // Rounds the row count up: five shapeless items are 3 wide, and (5 + 2) / 3 gives 2 rows.
    return {wdt, (n + wdt - 1) / wdt};
  };
  normal.get_shaped_craft_width = [](const Recipe& r) {
    if (r.width > 0) return r.width;
    int n = int(r.items.size());
    return n <= 1 ? 1 : n <= 4 ? 2 : 3;
  };
  st.registered_craft_types["normal"] = std::move(normal);

  CraftType cooking;
  cooking.description = gettext("Cooking");
  cooking.icon = "qz_furnace_icon.png";
  cooking.width = 1;
  cooking.height = 1;
  st.registered_craft_types["cooking"] = std::move(cooking);
}

}  // namespace gannock
