/*
 * Keeps craft recipes in registration order and answers queries from an index compiled out of them
 * on demand. Changes to the list only mark that index dirty, and the next query rebuilds it before
 * matching. The index names recipes by their position in recipes_, so it must never be read after
 * a change without that rebuild. craft_grid builds on a normal query and commits the reduced grid
 * only when something was made.
 */
#include "engine/content/craft.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/content/craft_match.h"
#include "engine/content/registry.h"

namespace engine {

const char* craft_method_name(CraftMethod m) {
  switch (m) {
    case CraftMethod::normal:
      return "normal";
    case CraftMethod::cooking:
      return "cooking";
    case CraftMethod::fuel:
      return "fuel";
  }
  return "normal";
}

std::optional<CraftMethod> parse_craft_method(std::string_view name) {
  // An empty name counts as normal. Other names must match exactly, and an unknown one gives
  // nullopt rather than a default.
  if (name == "normal" || name.empty()) return CraftMethod::normal;
  if (name == "cooking") return CraftMethod::cooking;
  if (name == "fuel") return CraftMethod::fuel;
  return std::nullopt;
}

CraftMethod CraftRecipe::method() const {
  switch (kind) {
    case CraftKind::cooking:
      return CraftMethod::cooking;
    case CraftKind::fuel:
      return CraftMethod::fuel;
    default:
      return CraftMethod::normal;
  }
}

int CraftRecipe::height() const {
  if (kind != CraftKind::shaped || width <= 0) return 1;
  // Rounds up so that a short last row still counts: 5 items at width 3 give (5 + 2) / 3 = 2 rows.
  return int((items.size() + size_t(width) - 1) / size_t(width));
}

CraftRecipe CraftRecipe::shaped(std::string output,
                                const std::vector<std::vector<std::string>>& rows) {
  CraftRecipe r;
  r.kind = CraftKind::shaped;
  r.output = std::move(output);
  size_t w = 0;
  for (const auto& row : rows) w = std::max(w, row.size());
  r.width = int(w);
  for (const auto& row : rows) {
    // Pads short rows so that cell (x, y) stays at y * width + x: rows of 3 and 1 names become 6
    // items, the last two empty.
    for (size_t x = 0; x < w; ++x) r.items.push_back(x < row.size() ? row[x] : std::string());
  }
  return r;
}

CraftRecipe CraftRecipe::shapeless(std::string output, std::vector<std::string> items) {
  CraftRecipe r;
  r.kind = CraftKind::shapeless;
  r.output = std::move(output);
  r.items = std::move(items);
  return r;
}

CraftRecipe CraftRecipe::cooking(std::string output, std::string input, double cooktime) {
  CraftRecipe r;
  r.kind = CraftKind::cooking;
  r.output = std::move(output);
  r.items = {std::move(input)};
  r.cooktime = cooktime;
  return r;
}

CraftRecipe CraftRecipe::fuel(std::string input, double burntime) {
  CraftRecipe r;
  r.kind = CraftKind::fuel;
  r.items = {std::move(input)};
  r.burntime = burntime;
  return r;
}

CraftRecipe CraftRecipe::toolrepair(double additional_wear) {
  CraftRecipe r;
  r.kind = CraftKind::toolrepair;
  r.additional_wear = additional_wear;
  return r;
}

// ---- registry of recipes ----

CraftRegistry::CraftRegistry(const Registry& reg) : reg_(reg) {}
CraftRegistry::~CraftRegistry() = default;

void CraftRegistry::add(CraftRecipe r) {
  recipes_.push_back(std::move(r));
  dirty_ = true;
}

void CraftRegistry::clear() {
  recipes_.clear();
  dirty_ = true;
}

namespace {

std::string output_name(const Registry& reg, const CraftRecipe& r) {
  return reg.resolve(ItemStack::parse(r.output).name());
}

}  // namespace

int CraftRegistry::remove_by_output(std::string_view output, CraftMethod method) {
  const std::string target = reg_.resolve(ItemStack::parse(output).name());
  // Fuel recipes have no output name, so an empty target could compare equal to all of them and
  // remove them together.
  if (target.empty()) return 0;
  const size_t before = recipes_.size();
  std::erase_if(recipes_, [&](const CraftRecipe& r) {
    return r.method() == method && output_name(reg_, r) == target;
  });
  const int removed = int(before - recipes_.size());
  if (removed) dirty_ = true;
  return removed;
}

void CraftRegistry::rebuild() const {
  // The Index object is created once and refilled by later rebuilds. Const queries come through
  // here, so the first one after a change writes index_ and dirty_.
  if (!index_) index_ = std::make_unique<Index>();
  index_->build(reg_, recipes_);
  dirty_ = false;
}

CraftResult CraftRegistry::get_craft_result(CraftMethod method, int width,
                                            const std::vector<ItemStack>& items) const {
  if (dirty_ || !index_) rebuild();
  return index_->match(reg_, recipes_, method, width, items);
}

std::vector<const CraftRecipe*> CraftRegistry::get_all_recipes(std::string_view output) const {
  if (dirty_ || !index_) rebuild();
  std::vector<const CraftRecipe*> out;
  // Only the alias is resolved here, the text is not parsed as an item string. The pointers refer
  // into recipes_ and last until the list changes.
  for (uint32_t i : index_->by_output(reg_.resolve(output))) out.push_back(&recipes_[i]);
  return out;
}

std::optional<CraftOutput> craft_grid(const Registry& reg, std::vector<ItemStack>& grid,
                                      int width) {
  CraftResult r = reg.crafts().get_craft_result(CraftMethod::normal, width, grid);
  // This test comes before the move below, so a failed craft leaves the caller's grid as it was.
  if (!r.matched() || r.output.empty()) return std::nullopt;
  grid = std::move(r.decremented_grid);
  return CraftOutput{std::move(r.output), std::move(r.replacements)};
}

}  // namespace engine
