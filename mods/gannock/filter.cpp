// The item browser's list, and two inventory utilities.
#include <cstdio>
#include <map>

#include "engine/content/registry.h"
#include "engine/core/strings.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/index.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

// Compared with the lower-cased filter, so it has to be lower case itself.
constexpr std::string_view kGroupPrefix = "group:";

// A group set to 0 counts as absent. With no groups to ask for the answer is true, so a bare
// "group:" lists all the player may see.
bool has_groups(const CatalogueItem& it, const std::vector<std::string>& groups) {
  for (const std::string& g : groups)
    if (engine::group_of(it.def->groups, g) <= 0) return false;
  return true;
}

}  // namespace

bool apply_filter(engine::World& w, std::string_view player, std::string_view filter,
                  std::string_view direction) {
  // Comes before player_state, which would otherwise make a state for a player who is not here.
  if (!w.player_record(player)) return false;
  const State::Index& idx = index(w);
  const std::string lower = engine::to_lower(filter);
  const bool creative = is_creative(w, player);

  std::vector<std::string> list;
  if (engine::starts_with(lower, kGroupPrefix)) {
    std::vector<std::string> groups;
    for (std::string& g : engine::split(std::string_view(lower).substr(kGroupPrefix.size()), ','))
      if (!g.empty()) groups.push_back(std::move(g));  // blanks are kept: " stone" is no group
    for (const CatalogueItem& it : idx.items)
      if (it.browsable && (creative || it.has_recipe) && has_groups(it, groups))
        list.push_back(it.name);
  } else {
    // Plain substring search: an empty filter is found in every text and so lists everything the
    // player may see.
    for (const CatalogueItem& it : idx.items)
      if (it.browsable && (creative || it.has_recipe) &&
          (it.lower_name.find(lower) != std::string::npos ||
           it.lower_description.find(lower) != std::string::npos))
        list.push_back(it.name);
  }
  // The catalogue is sorted by name, so the list is too.

  PlayerState& ps = player_state(w, player);
  ps.filtered_items_list = std::move(list);
  ps.filtered_items_list_size = int(ps.filtered_items_list.size());
  // An index kept from a longer list could lie past the end of this one.
  ps.current_index = 1;
  ps.activefilter = std::string(filter);
  ps.active_search_direction = direction == "usage" ? "usage" : "recipe";
  // Comes last, so that the window is built from the new list, index and filter.
  set_inventory_formspec(w, player, ps.current_page);
  return true;
}

std::vector<std::string> items_in_group(engine::World& w, std::string_view groups) {
  const std::vector<std::string> names = engine::split(groups, ',');
  const engine::Registry& reg = w.registry();
  std::vector<std::string> out;
  for (const std::string& item : reg.registration_order()) {
    const engine::ItemDef* def = reg.item(item);
    if (!def) continue;
    // Asks only whether the group is present, so a value of 0 counts. Names must match exactly,
    // case included.
    for (const std::string& g : names)
      if (def->groups.count(g)) out.push_back(item);
  }
  return out;
}

void sort_inventory(engine::World& w, engine::Inventory& inv) {
  const engine::Registry& reg = w.registry();
  if (!inv.has_list("main")) return;
  const std::vector<engine::ItemStack> stacks = inv.get_list("main");
  struct Merged {
    engine::ItemStack first;
    long long count = 0;
    int max = 1;
  };
  // Name, then wear, then metadata, byte by byte.
  std::map<std::string, Merged> merged;
  for (const engine::ItemStack& s : stacks) {
    if (s.empty()) continue;
    char wear[8];
    // Zero-padded so that byte order is number order: 500 becomes "00500" and sorts before
    // "12000".
    std::snprintf(wear, sizeof wear, "%05d", s.wear());
    // The space ending the name sorts below letters, which keeps kit:stone ahead of
    // kit:stonebrick.
    std::string key = s.name() + " " + wear + " " + s.meta().serialize();
    auto [it, fresh] = merged.try_emplace(std::move(key));
    if (fresh) {
      it->second.first = s;
      // At least 1, since the split below takes this much off the count on each turn.
      it->second.max = std::max(1, s.stack_max(reg));
    }
    it->second.count += s.count();
  }
  std::vector<engine::ItemStack> out;
  for (const auto& [key, m] : merged) {
    // A count of 103 with a maximum of 99 gives 99 and then 4; 198 gives two full stacks and ends
    // at exactly 0.
    for (long long left = m.count; left > 0; left -= m.max) {
      engine::ItemStack s = m.first;
      s.set_count(int(std::min<long long>(left, m.max)));
      out.push_back(std::move(s));
      if (out.size() > stacks.size()) return;  // would not fit: leave the list as it is
    }
  }
  // Pads with empty stacks, so the list keeps its number of slots.
  out.resize(stacks.size());
  inv.set_list("main", out);
}

}  // namespace gannock
