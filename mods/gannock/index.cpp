/*
 * Builds one index per world of items, group members and recipes, and answers lookups from it. The
 * catalogue is filled and sorted first, because the group lists are taken from it and the recipe
 * pass expands group ingredients through those lists. The recipe pass then files each displayable
 * recipe under its output and under everything it can take. `index` keeps the result in the
 * world's state but replaces it on every call until one was built from a frozen registry, so
 * before that a reference into the index must not be held across another call.
 */
#include "mods/gannock/index.h"

#include <algorithm>
#include <memory>
#include <set>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/strings.h"
#include "engine/inventory/itemstack.h"

namespace gannock {

namespace {

constexpr std::string_view kGroupPrefix = "group:";

std::vector<std::string> group_list(std::string_view groups) {
  std::vector<std::string> out;
  for (std::string& g : engine::split(groups, ','))
    if (!g.empty()) out.push_back(std::move(g));
  return out;
}

void build_catalogue(const engine::Registry& reg, State::Index& idx) {
  for (const std::string& name : reg.registration_order()) {
    const engine::ItemDef* def = reg.item(name);
    if (!def) continue;
    CatalogueItem it;
    it.name = name;
    it.lower_name = engine::to_lower(name);
    it.lower_description = engine::to_lower(def->description);
    it.def = def;
    it.browsable = !def->description.empty() &&
                   engine::group_of(def->groups, "not_in_creative_inventory") == 0;
    idx.items.push_back(std::move(it));
  }
  // `members_of` uses a binary search on the group lists, so this order must be in place before
  // they are filled.
  std::sort(idx.items.begin(), idx.items.end(),
            [](const CatalogueItem& a, const CatalogueItem& b) { return a.name < b.name; });
  // Walking the sorted items keeps every member list sorted.
  for (const CatalogueItem& it : idx.items)
    for (const auto& [group, value] : it.def->groups)
      if (value > 0) idx.members[group].push_back(it.name);
}

void build_recipes(const engine::Registry& reg, State::Index& idx) {
  for (const engine::CraftRecipe& r : reg.crafts().all()) {
    Recipe rec;
    switch (r.kind) {
      case engine::CraftKind::shaped:
        rec.type = "normal";
        rec.width = r.width;
        break;
      case engine::CraftKind::shapeless:
        rec.type = "normal";
        // Both craft grid kinds share the type "normal"; width 0 sets the shapeless ones apart.
        rec.width = 0;
        break;
      case engine::CraftKind::cooking:
        rec.type = "cooking";
        rec.width = 1;
        break;
      default:
        continue;  // fuel and tool repair make nothing to show
    }
    rec.output = r.output;
    rec.items.reserve(r.items.size());
    for (const std::string& item : r.items)
      rec.items.push_back(
          item.empty() || engine::starts_with(item, kGroupPrefix) ? item : reg.resolve(item));

    // Each item is listed once per recipe, however many cells name it.
    std::set<std::string, std::less<>> takes;
    // A group ingredient is entered under its own text and under each item that fits it, so usage
    // can be looked up by either. For "group:a,b" the text after the prefix is "a,b", which
    // matches only items in both groups.
    for (const std::string& item : rec.items) {
      if (item.empty()) continue;
      takes.insert(item);
      if (engine::starts_with(item, kGroupPrefix))
        for (const std::string& m : idx.members_of(item.substr(kGroupPrefix.size())))
          takes.insert(m);
    }
    // Usage lists get copies here, because the recipe itself is moved away just below.
    for (const std::string& t : takes) idx.crafts.usage[t].push_back(rec);

    // The output is reduced to its resolved item name, so the count plays no part in the key.
    // Without a name the recipe stays findable by usage only.
    std::string out = reg.resolve(engine::ItemStack::parse(r.output).name());
    if (!out.empty()) idx.crafts.recipe[out].push_back(std::move(rec));
  }
  for (CatalogueItem& it : idx.items) it.has_recipe = idx.crafts.recipe.count(it.name) > 0;
}

}  // namespace

// Walks the first group's sorted list and keeps the names found in all the others, so the result
// is sorted too. With a = {x, y} and b = {y, z}, "a,b" gives {y}. An empty list or an unknown
// group gives nothing.
std::vector<std::string> State::Index::members_of(std::string_view groups, size_t limit) const {
  std::vector<std::string> names = group_list(groups);
  if (names.empty()) return {};
  auto first = members.find(names[0]);
  if (first == members.end()) return {};
  std::vector<std::string> out;
  for (const std::string& m : first->second) {
    if (out.size() >= limit) break;
    bool all = true;
    for (size_t i = 1; i < names.size() && all; ++i) {
      auto other = members.find(names[i]);
      all = other != members.end() &&
            std::binary_search(other->second.begin(), other->second.end(), m);
    }
    if (all) out.push_back(m);
  }
  return out;
}

const State::Index& index(engine::World& w) {
  State& st = state(w);
  if (!st.index || !st.index->final) {
    auto idx = std::make_shared<State::Index>();
    build_catalogue(w.registry(), *idx);
    build_recipes(w.registry(), *idx);
    idx->final = w.registry().frozen();
    st.index = std::move(idx);
  }
  return *st.index;
}

// Any direction other than "usage" reads the recipe map. An item without an entry gets the empty
// list `none`, so callers need no null check.
const std::vector<Recipe>& CraftsFor::of(std::string_view direction, std::string_view item) const {
  const RecipeMap& m = direction == "usage" ? usage : recipe;
  auto it = m.find(item);
  return it == m.end() ? none : it->second;
}

const CraftsFor& crafts_for(engine::World& w) {
  return index(w).crafts;
}

}  // namespace gannock
