/*
 * Compiles recipes into lookup lists and finds the one that a grid satisfies. Building resolves
 * names, trims shaped patterns and files each usable recipe under a single key that any matching
 * grid must contain, or in a separate list when the key would be a group. Matching reads the grid
 * once, tests only the lists its items lead to, and keeps the best candidate whatever the order of
 * the lists. The winner's ingredients are then taken from a copy of the grid. Recipes that fail to
 * compile are left out of matching, but stay listed by output if that name resolves.
 */
#include "engine/content/craft_match.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/content/registry.h"

namespace engine {

using namespace craft_detail;

namespace {

constexpr std::string_view kGroupPrefix = "group:";
// One more than 65535, the highest wear a repaired tool is given below.
constexpr int kFullWear = 65536;

// Resolves an ingredient as written; false when it names an item nothing registers or a
// built-in content ("air" is no item, so such a recipe never matches).
bool compile_ingredient(const Registry& reg, std::string_view text, Ingredient& out) {
  // Empty text succeeds and leaves the ingredient empty, which stands for a cell that must hold
  // nothing.
  out = {};
  if (text.empty()) return true;
  if (text.substr(0, kGroupPrefix.size()) == kGroupPrefix) {
    std::string_view rest = text.substr(kGroupPrefix.size());
    // "group:a,b" yields the groups a and b. An empty part, as in "group:a,,b" or "group:a,",
    // rejects the whole ingredient, and so does "group:" alone.
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view g = rest.substr(0, comma);
      if (g.empty()) return false;
      out.groups.emplace_back(g);
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
      if (rest.empty()) return false;
    }
    return !out.groups.empty();
  }
  const ItemDef* def = reg.item(text);
  if (!def || is_builtin_content(def->name)) return false;
  // Stores the definition's own name, not the text as written, because grid cells are named the
  // same way and are compared by plain equality.
  out.name = def->name;
  return !out.name.empty();
}

// The output stack with its name resolved; nullopt when it names no registered item.
std::optional<ItemStack> compile_output(const Registry& reg, std::string_view text) {
  ItemStack s = ItemStack::parse(text);
  if (s.empty()) return std::nullopt;
  const ItemDef* def = reg.item(s.name());
  if (!def || def->name.empty()) return std::nullopt;
  s.set_name(def->name);
  return s;
}

void add_key(NameIndex& idx, std::string_view key, uint32_t v) {
  auto it = idx.find(key);
  if (it == idx.end()) it = idx.emplace(std::string(key), std::vector<uint32_t>{}).first;
  it->second.push_back(v);
}

const std::vector<uint32_t>* lookup(const NameIndex& idx, std::string_view key) {
  auto it = idx.find(key);
  return it == idx.end() ? nullptr : &it->second;
}

// Cuts the pattern down to the box around its filled cells, so it can match anywhere in a larger
// grid. At width 3 with only items 4 and 7 filled, the box is x 1..1 and y 1..2, which gives a
// pattern 1 wide and 2 high.
bool compile_shaped(const Registry& reg, const CraftRecipe& r, Compiled& c) {
  if (r.width <= 0 || r.items.empty()) return false;
  const int w = r.width, h = r.height();
  // The box starts inside out, so x1 is still -1 afterwards when no cell was filled.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int i = 0; i < int(r.items.size()); ++i) {
    if (r.items[size_t(i)].empty()) continue;
    x0 = std::min(x0, i % w), x1 = std::max(x1, i % w);
    y0 = std::min(y0, i / w), y1 = std::max(y1, i / w);
  }
  if (x1 < 0) return false;
  c.w = x1 - x0 + 1;
  c.h = y1 - y0 + 1;
  c.cells.resize(size_t(c.w * c.h));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      size_t i = size_t(y * w + x);
      Ingredient& ing = c.cells[size_t((y - y0) * c.w + (x - x0))];
      // The last row may be short, and positions past the end stay empty. One ingredient that does
      // not resolve rejects the whole recipe.
      if (i < r.items.size() && !compile_ingredient(reg, r.items[i], ing)) return false;
      if (!ing.empty()) ++c.count;
      c.has_groups |= ing.is_group();
    }
  }
  return true;
}

// Drops empty entries, so position carries no meaning here and cells[0] exists whenever this
// succeeds.
bool compile_list(const Registry& reg, const CraftRecipe& r, Compiled& c) {
  for (const auto& text : r.items) {
    if (text.empty()) continue;
    Ingredient ing;
    if (!compile_ingredient(reg, text, ing)) return false;
    c.has_groups |= ing.is_group();
    c.cells.push_back(std::move(ing));
  }
  c.count = int(c.cells.size());
  return c.count > 0;
}

// Kuhn's augmenting paths: can every ingredient take a cell of its own?
bool assign(const std::vector<Ingredient>& ings, const std::vector<const Cell*>& cells, size_t i,
            std::vector<char>& seen, std::vector<int>& owner) {
  for (size_t j = 0; j < cells.size(); ++j) {
    if (seen[j] || !ings[i].matches(*cells[j])) continue;
    // Marked before the recursion, so one search visits a cell at most once and has to end.
    seen[j] = 1;
    // Takes a free cell, or one whose owner can move. If ingredient 0 fits cells 0 and 1 and holds
    // cell 0, and ingredient 1 fits only cell 0, the recursive call moves ingredient 0 to cell 1
    // and frees cell 0.
    if (owner[j] < 0 || assign(ings, cells, size_t(owner[j]), seen, owner)) {
      owner[j] = int(i);
      return true;
    }
  }
  return false;
}

bool shapeless_matches(const Compiled& c, const std::vector<const Cell*>& cells) {
  // With equal counts, giving each ingredient its own cell also leaves no grid item unused.
  if (int(cells.size()) != c.count) return false;
  std::vector<int> owner(cells.size(), -1);
  std::vector<char> seen(cells.size());
  for (size_t i = 0; i < c.cells.size(); ++i) {
    // The visited marks belong to one search, while owner carries the assignments made so far from
    // one ingredient to the next.
    std::fill(seen.begin(), seen.end(), 0);
    if (!assign(c.cells, cells, i, seen, owner)) return false;
  }
  return true;
}

// The grid as the matchers see it. Cell names are views, so the items and the registry must
// outlive it, and filled points into cells, which must not be resized once filled is built.
struct Grid {
  std::vector<Cell> cells;
  std::vector<const Cell*> filled;  // non-empty cells in grid order
  int width = 0;
  int x0 = 0, y0 = 0, w = 0, h = 0;  // bounding box of the filled cells
};

Grid read_grid(const Registry& reg, int width, const std::vector<ItemStack>& items) {
  Grid g;
  // Without a usable width the items are treated as one row.
  g.width = width > 0 ? width : std::max(1, int(items.size()));
  g.cells.resize(items.size());
  int x0 = g.width, x1 = -1, y0 = int(items.size()), y1 = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].empty()) continue;
    const ItemDef* def = reg.item(items[i].name());
    // An unregistered item keeps its own name and a null definition. It still counts as filled,
    // but no ingredient accepts it, so it blocks a match.
    g.cells[i] = {def ? std::string_view(def->name) : std::string_view(items[i].name()), def};
    const int x = int(i) % g.width, y = int(i) / g.width;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  for (auto& c : g.cells)
    if (!c.empty()) g.filled.push_back(&c);
  if (x1 >= 0) {
    g.x0 = x0, g.y0 = y0;
    g.w = x1 - x0 + 1, g.h = y1 - y0 + 1;
  }
  return g;
}

bool shaped_matches(const Compiled& c, const Grid& g) {
  // Comparing the count and box size first rejects most shapes cheaply, and makes the cell-by-cell
  // walk below line up.
  if (c.count != int(g.filled.size()) || c.w != g.w || c.h != g.h) return false;
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      const Ingredient& ing = c.cells[size_t(y * c.w + x)];
      // Shifts the pattern to the corner of the grid's box: in a grid 3 wide with the corner at
      // (1, 1), pattern cell (0, 1) reads index (1 + 1) * 3 + 1 + 0 = 7.
      const size_t gi = size_t((g.y0 + y) * g.width + g.x0 + x);
      const Cell empty_cell;
      const Cell& cell = gi < g.cells.size() ? g.cells[gi] : empty_cell;
      if (ing.empty() != cell.empty()) return false;
      if (!ing.empty() && !ing.matches(cell)) return false;
    }
  }
  return true;
}

// Plain recipes before those with groups, then the earliest registered.
bool better(const Compiled& a, const Compiled* best) {
  if (!best) return true;
  if (a.has_groups != best->has_groups) return !a.has_groups;
  return a.recipe < best->recipe;
}

void consider(const std::vector<Compiled>& compiled, const std::vector<uint32_t>* list,
              const Compiled*& best, const auto& test) {
  if (!list) return;
  for (uint32_t i : *list) {
    const Compiled& c = compiled[i];
    // The cheap ranking comes first, so the full test runs only for a recipe that would replace
    // the current best.
    if (better(c, best) && test(c)) best = &c;
  }
}

// Takes one item from every filled cell and places the replacements.
void consume(const Compiled& c, const Grid& g, const std::vector<ItemStack>& items,
             CraftResult& out) {
  out.decremented_grid = items;
  std::vector<char> replaced(items.size(), 0);
  std::vector<const ItemStack*> given(items.size(), nullptr);
  for (const auto& [key, stack] : c.replacements) {
    for (size_t i = 0; i < g.cells.size(); ++i) {
      // A pair uses up the first matching cell not yet taken by an earlier pair, so returning two
      // containers needs two pairs.
      if (replaced[i] || g.cells[i].empty() || !key.matches(g.cells[i])) continue;
      replaced[i] = 1;
      given[i] = &stack;
      break;
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].empty()) continue;
    ItemStack& slot = out.decremented_grid[i];
    slot.take(1);
    if (!given[i]) continue;
    // From a stack of 1 the slot is now free and receives the replacement. From a stack of 5 there
    // are 4 left, so the replacement is handed out separately.
    if (slot.empty())
      slot = *given[i];
    else
      out.replacements.push_back(*given[i]);
  }
}

}  // namespace

bool Ingredient::matches(const Cell& c) const {
  if (!c.def) return false;
  if (groups.empty()) return c.name == name;
  // The item needs a value above zero in every listed group; zero or less counts as not being a
  // member.
  for (const auto& g : groups)
    if (group_of(c.def->groups, g) <= 0) return false;
  return true;
}

void CraftRegistry::Index::build(const Registry& reg, const std::vector<CraftRecipe>& recipes) {
  *this = Index{};
  for (uint32_t ri = 0; ri < recipes.size(); ++ri) {
    const CraftRecipe& r = recipes[ri];
    Compiled c;
    c.recipe = ri;
    c.kind = r.kind;
    if (r.kind != CraftKind::fuel && r.kind != CraftKind::toolrepair) {
      std::string out = reg.resolve(ItemStack::parse(r.output).name());
      // Filed before the ingredients are compiled, so listings by output also show recipes that
      // can never match.
      if (!out.empty()) add_key(outputs, out, ri);
      auto o = compile_output(reg, r.output);
      if (!o) continue;
      c.output = *o;
    }
    bool ok = false;
    switch (r.kind) {
      case CraftKind::shaped:
        ok = compile_shaped(reg, r, c);
        break;
      case CraftKind::shapeless:
        ok = compile_list(reg, r, c);
        break;
      case CraftKind::cooking:
      case CraftKind::fuel:
        // Exactly one ingredient is required because matching looks at cells[0] alone.
        ok = compile_list(reg, r, c) && c.count == 1;
        c.time = r.kind == CraftKind::cooking ? r.cooktime : r.burntime;
        break;
      case CraftKind::toolrepair:
        ok = true;
        c.additional_wear = r.additional_wear;
        c.has_groups = true;  // the most general recipe: tried after every other
        break;
    }
    if (!ok) continue;
    for (const auto& [key, value] : r.replacements) {
      Ingredient k;
      ItemStack v = ItemStack::parse(value);
      // An unusable replacement is dropped on its own and the recipe stays.
      if (v.empty() || !compile_ingredient(reg, key, k) || k.empty()) continue;
      if (const ItemDef* d = reg.item(v.name())) v.set_name(d->name);
      c.replacements.emplace_back(std::move(k), std::move(v));
    }
    // Lists hold positions in compiled, not in recipes. If recipe 0 was skipped, recipe 1 gets
    // position 0 here and keeps 1 in c.recipe.
    const auto ci = uint32_t(compiled.size());
    switch (r.kind) {
      case CraftKind::shaped: {
        // Never null after the loop, since a pattern without filled cells did not compile. In row
        // order this cell lines up with the first filled cell of a matching grid, which is why it
        // serves as the key.
        const Ingredient* first = nullptr;
        for (const auto& ing : c.cells)
          if (!ing.empty()) {
            first = &ing;
            break;
          }
        if (first->is_group())
          shaped_group_first.push_back(ci);
        else
          add_key(shaped_first, first->name, ci);
        break;
      }
      case CraftKind::shapeless: {
        // Any plain ingredient would do as the key, as a matching grid must contain it; taking the
        // smallest name files the recipe once. The pointer refers into c.cells, so it has to be
        // used before c is moved below.
        const std::string* key = nullptr;
        for (const auto& ing : c.cells)
          if (!ing.is_group() && (!key || ing.name < *key)) key = &ing.name;
        if (key)
          add_key(shapeless_key, *key, ci);
        else
          shapeless_groups_only.push_back(ci);
        break;
      }
      case CraftKind::toolrepair:
        toolrepair.push_back(ci);
        break;
      case CraftKind::cooking:
      case CraftKind::fuel: {
        auto& by_name = r.kind == CraftKind::cooking ? cooking_by_name : fuel_by_name;
        auto& groups = r.kind == CraftKind::cooking ? cooking_groups : fuel_groups;
        if (c.cells[0].is_group())
          groups.push_back(ci);
        else
          add_key(by_name, c.cells[0].name, ci);
        break;
      }
    }
    compiled.push_back(std::move(c));
  }
}

const std::vector<uint32_t>& CraftRegistry::Index::by_output(std::string_view name) const {
  const auto* v = lookup(outputs, name);
  return v ? *v : none_;
}

CraftResult CraftRegistry::Index::match(const Registry& reg,
                                        const std::vector<CraftRecipe>& recipes, CraftMethod method,
                                        int width, const std::vector<ItemStack>& items) const {
  CraftResult out;
  const Grid g = read_grid(reg, width, items);
  if (g.filled.empty()) return out;
  const Compiled* best = nullptr;
  std::optional<ItemStack> repaired;

  if (method == CraftMethod::normal) {
    auto shaped = [&](const Compiled& c) { return shaped_matches(c, g); };
    consider(compiled, lookup(shaped_first, g.filled.front()->name), best, shaped);
    consider(compiled, &shaped_group_first, best, shaped);
    auto shapeless = [&](const Compiled& c) { return shapeless_matches(c, g.filled); };
    for (size_t i = 0; i < g.filled.size(); ++i) {
      const std::string_view n = g.filled[i]->name;
      bool seen = false;
      // A name seen in an earlier cell is skipped, so a grid full of one item walks its list once.
      for (size_t j = 0; j < i && !seen; ++j) seen = g.filled[j]->name == n;
      if (!seen) consider(compiled, lookup(shapeless_key, n), best, shapeless);
    }
    consider(compiled, &shapeless_groups_only, best, shapeless);
    // Repair is tried only when no recipe matched and exactly two cells are filled, which also
    // ensures that both sa and sb get set below.
    if (!best && !toolrepair.empty() && g.filled.size() == 2) {
      const Cell& a = *g.filled[0];
      const Cell& b = *g.filled[1];
      const ItemStack* sa = nullptr;
      const ItemStack* sb = nullptr;
      for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) continue;
        (sa ? sb : sa) = &items[i];
      }
      if (a.def && b.def && a.name == b.name && a.def->type == ItemType::tool && sa->wear() > 0 &&
          sb->wear() > 0) {
        // With several repair recipes, the first registered one decides the additional wear.
        best = &compiled[toolrepair.front()];
        // Adds up what is left of both tools. Wears of 40000 and 50000 leave 25536 + 15536 =
        // 41072, so the result has wear 24464, or 23153 with an additional wear of -0.02.
        const int remaining = (kFullWear - sa->wear()) + (kFullWear - sb->wear());
        // A negative additional wear is a bonus: it takes wear off the combined tool.
        const long long wear =
            kFullWear - remaining + std::llround(best->additional_wear * kFullWear);
        // Two lightly worn tools can add up to more than a whole one: wears of 10000 each give
        // -45536, which is clamped to 0.
        repaired = ItemStack(std::string(a.name), 1, int(std::clamp<long long>(wear, 0, 65535)));
      }
    }
  } else {
    // Cooking and fuel accept one filled cell only, though its stack may be larger than one.
    if (g.filled.size() != 1) return out;
    const bool cooking = method == CraftMethod::cooking;
    auto one = [&](const Compiled& c) { return c.cells[0].matches(*g.filled[0]); };
    consider(compiled, lookup(cooking ? cooking_by_name : fuel_by_name, g.filled[0]->name), best,
             one);
    consider(compiled, cooking ? &cooking_groups : &fuel_groups, best, one);
  }
  if (!best) return out;
  // Points into the caller's recipe list, so it is valid only while that list is unchanged.
  out.recipe = &recipes[best->recipe];
  out.output = repaired ? *repaired : best->output;
  out.time = best->time;
  consume(*best, g, items, out);
  return out;
}

}  // namespace engine
