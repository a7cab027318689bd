#pragma once
// Craft recipes and their matcher. A recipe is kept as written (for listings); matching uses
// an index built from it, with aliases resolved, rebuilt lazily after any change.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/inventory/itemstack.h"

namespace engine {

class Registry;

enum class CraftMethod { normal, cooking, fuel };
enum class CraftKind { shaped, shapeless, toolrepair, cooking, fuel };

// "normal", "cooking", "fuel" (the names listings and packages use).
const char* craft_method_name(CraftMethod m);
std::optional<CraftMethod> parse_craft_method(std::string_view name);

struct CraftRecipe {
  CraftKind kind = CraftKind::shaped;
  std::string output;  // an item string; empty for fuel and tool repair
  // Shaped: the grid width, items row-major with "" for empty cells. Shapeless, cooking and
  // fuel: 0, items are the ingredients (one for cooking and fuel). Tool repair: 0, no items.
  int width = 0;
  // Item names, "group:a,b" (an item with every listed group) or "".
  std::vector<std::string> items;
  // (ingredient name or "group:x", item string given back); each pair applies to one cell.
  std::vector<std::pair<std::string, std::string>> replacements;
  double cooktime = 3;         // cooking
  double burntime = 1;         // fuel
  double additional_wear = 0;  // tool repair: a fraction of full wear (-0.02 is a 2 % bonus)

  CraftMethod method() const;
  int height() const;  // rows of a shaped recipe, 1 for the others

  // Shaped from rows; the width is that of the longest row, shorter rows end in empty cells.
  static CraftRecipe shaped(std::string output, const std::vector<std::vector<std::string>>& rows);
  static CraftRecipe shapeless(std::string output, std::vector<std::string> items);
  static CraftRecipe cooking(std::string output, std::string input, double cooktime = 3);
  static CraftRecipe fuel(std::string input, double burntime);
  static CraftRecipe toolrepair(double additional_wear);
};

struct CraftResult {
  ItemStack output;  // empty when nothing matches
  double time = 0;   // cook time, burn time, or 0 for the normal method
  // The grid after one set of ingredients is taken; a replacement takes the place of the
  // ingredient when that cell became empty.
  std::vector<ItemStack> decremented_grid;
  // Replacements that found their cell still occupied: they go to the player (or are thrown).
  std::vector<ItemStack> replacements;
  const CraftRecipe* recipe = nullptr;  // the matched recipe (valid until the next change)
  bool matched() const { return recipe != nullptr; }
};

class CraftRegistry {
 public:
  explicit CraftRegistry(const Registry& reg);
  ~CraftRegistry();
  CraftRegistry(const CraftRegistry&) = delete;
  CraftRegistry& operator=(const CraftRegistry&) = delete;

  void add(CraftRecipe r);
  // Removes the recipes of that method whose output has this item name (aliases resolved);
  // answers how many.
  int remove_by_output(std::string_view output, CraftMethod method = CraftMethod::normal);
  void clear();

  // The recipe matching a grid `width` cells wide (items row-major). Normal: shaped,
  // shapeless and tool repair. Cooking and fuel: the one non-empty item of the grid.
  CraftResult get_craft_result(CraftMethod method, int width,
                               const std::vector<ItemStack>& items) const;
  // Every recipe whose output is that item (aliases resolved), in registration order.
  std::vector<const CraftRecipe*> get_all_recipes(std::string_view output) const;
  const std::vector<CraftRecipe>& all() const { return recipes_; }

  // Names or aliases changed: the index is rebuilt before the next query.
  void invalidate() { dirty_ = true; }

 private:
  struct Index;
  void rebuild() const;

  const Registry& reg_;
  std::vector<CraftRecipe> recipes_;
  mutable std::unique_ptr<Index> index_;
  mutable bool dirty_ = true;
};

struct CraftOutput {
  ItemStack output;
  std::vector<ItemStack> replacements;  // to give to the player or throw
};

// Player crafting: takes one set of ingredients out of `grid` (width cells wide) and answers
// the result; nothing changes and nothing is answered when the grid matches no recipe.
std::optional<CraftOutput> craft_grid(const Registry& reg, std::vector<ItemStack>& grid, int width);

}  // namespace engine
