// The interface's own events: a player's join and the inventory window's submissions.
#include <algorithm>

#include "engine/content/registry.h"
#include "engine/core/strings.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

// Every click walks every item with the search text: it is kept short.
constexpr size_t kSearchMax = 128;
constexpr std::string_view kItemButton = "item_button_";

std::string cut_text(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole chars
  return std::string(text.substr(0, cut));
}

void on_join(engine::World& w, engine::ObjectHandle player) {
  const std::string name = player.player_name();
  PlayerState& ps = player_state(w, name);
  ps.activefilter.clear();
  ps.current_searchbox.clear();
  ps.current_index = 1;
  ps.active_search_direction = "recipe";
  // apply_filter ends by showing the current page: it must be one that exists.
  ps.current_page = "craft";
  make_refill_inventory(w, name);
  apply_filter(w, name, "", "recipe");
}

// A toolbar button: its action, or the page of its name. False when none was pressed.
bool toolbar(engine::World& w, engine::ObjectHandle player, const engine::Fields& fields) {
  for (const ButtonDef& b : state(w).buttons) {
    if (!engine::field(fields, b.name)) continue;
    if (b.action)
      b.action(w, player);
    else
      set_inventory_formspec(w, player.player_name(), b.name);
    return true;
  }
  return false;
}

// "item_button_<dir>_<encoded name>": only a real direction and an item (or a group with a
// member) count; a crafted field naming anything else is passed over.
bool item_button(engine::World& w, const std::string& player, const engine::Fields& fields) {
  for (const auto& [key, value] : fields) {
    if (!engine::starts_with(key, kItemButton)) continue;
    std::string_view rest = std::string_view(key).substr(kItemButton.size());
    size_t sep = rest.find('_');
    if (sep == std::string_view::npos) continue;
    std::string_view dir = rest.substr(0, sep);
    if (dir != "recipe" && dir != "usage") continue;
    std::string item = demangle_for_formspec(rest.substr(sep + 1));
    if (engine::starts_with(item, "group:")) {
      if (!get_group_item(w, std::string_view(item).substr(6)).item) continue;
    } else {
      if (item.empty() || !w.item_def(item)) continue;
      item = w.registry().resolve(item);
    }
    PlayerState& ps = player_state(w, player);
    ps.current_item = std::move(item);
    ps.current_craft_direction = std::string(dir);
    ps.alternate = 1;
    set_inventory_formspec(w, player, "craftguide");
    return true;
  }
  return false;
}

bool pager(engine::World& w, const std::string& player, const engine::Fields& fields) {
  PlayerState& ps = player_state(w, player);
  const int ipp = std::max(1, get_per_player_formspec(w, player).layout.items_per_page);
  const int size = ps.filtered_items_list_size;
  const int start = clamp_index(ps.current_index, ipp, size);
  const int last = clamp_index(size, ipp, size);
  int to = 0;
  if (engine::field(fields, "start_list"))
    to = 1;
  else if (engine::field(fields, "rewind3"))
    to = start - 3 * ipp;
  else if (engine::field(fields, "rewind1"))
    to = start - ipp;
  else if (engine::field(fields, "forward1"))
    to = start + ipp;
  else if (engine::field(fields, "forward3"))
    to = start + 3 * ipp;
  else if (engine::field(fields, "end_list"))
    to = last;
  else
    return false;
  ps.current_index = std::clamp(to, 1, last);
  set_inventory_formspec(w, player, ps.current_page);
  return true;
}

bool search(engine::World& w, const std::string& player, const engine::Fields& fields) {
  if (!engine::field(fields, "searchbutton")) return false;
  const std::string* box = engine::field(fields, "searchbox");
  PlayerState& ps = player_state(w, player);
  ps.current_searchbox = box ? cut_text(*box, kSearchMax) : std::string();
  apply_filter(w, player, ps.current_searchbox, ps.active_search_direction);
  return true;
}

bool alternate(engine::World& w, const std::string& player, const engine::Fields& fields) {
  if (!engine::field(fields, "alternate")) return false;
  PlayerState& ps = player_state(w, player);
  const size_t count = crafts_for(w).of(ps.current_craft_direction, ps.current_item).size();
  ps.alternate = size_t(ps.alternate) >= count ? 1 : ps.alternate + 1;
  set_inventory_formspec(w, player, "craftguide");
  return true;
}

// The inventory window only. Never "handled": every package's handler sees each submission.
bool on_fields(engine::World& w, engine::ObjectHandle player, const std::string& formname,
               const engine::Fields& fields) {
  if (!formname.empty()) return false;
  const std::string name = player.player_name();
  if (!w.player_record(name)) return false;
  // One event per submission, the first of these that it holds.
  (void)(toolbar(w, player, fields) || item_button(w, name, fields) || pager(w, name, fields) ||
         search(w, name, fields) || alternate(w, name, fields));
  return false;
}

}  // namespace

void load_events(engine::Loader& l) {
  l.register_on_joinplayer(on_join);
  l.register_on_player_receive_fields(on_fields);
}

}  // namespace gannock
