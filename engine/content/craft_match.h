#pragma once
// The recipe index behind CraftRegistry: recipes compiled with aliases resolved and keyed so
// that a query looks at a handful of candidates. Internal to the content module.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/content/craft.h"

namespace engine {

struct ItemDef;

namespace craft_detail {

// One grid cell as the matcher sees it: the registered name and its def (null: no match).
struct Cell {
  std::string_view name;
  const ItemDef* def = nullptr;
  bool empty() const { return name.empty(); }
};

struct Ingredient {
  std::string name;                 // a registered item name
  std::vector<std::string> groups;  // "group:a,b": every group above 0
  bool empty() const { return name.empty() && groups.empty(); }
  bool is_group() const { return !groups.empty(); }
  bool matches(const Cell& c) const;
};

struct Compiled {
  uint32_t recipe = 0;  // index into the raw recipes (also the registration order)
  CraftKind kind = CraftKind::shaped;
  int w = 0, h = 0;               // shaped: the trimmed shape
  std::vector<Ingredient> cells;  // shaped: w*h row-major; others: the ingredients
  int count = 0;                  // non-empty ingredients
  bool has_groups = false;
  ItemStack output;
  double time = 0;
  double additional_wear = 0;
  std::vector<std::pair<Ingredient, ItemStack>> replacements;
};

struct Hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameIndex = std::unordered_map<std::string, std::vector<uint32_t>, Hash, std::equal_to<>>;

}  // namespace craft_detail

struct CraftRegistry::Index {
  std::vector<craft_detail::Compiled> compiled;
  craft_detail::NameIndex shaped_first;  // by the first cell of the trimmed shape
  std::vector<uint32_t> shaped_group_first;
  craft_detail::NameIndex shapeless_key;  // by the smallest plain ingredient name
  std::vector<uint32_t> shapeless_groups_only;
  std::vector<uint32_t> toolrepair;
  craft_detail::NameIndex cooking_by_name, fuel_by_name;
  std::vector<uint32_t> cooking_groups, fuel_groups;
  craft_detail::NameIndex outputs;  // output name -> raw recipe indices, in order

  void build(const Registry& reg, const std::vector<CraftRecipe>& recipes);
  CraftResult match(const Registry& reg, const std::vector<CraftRecipe>& recipes,
                    CraftMethod method, int width, const std::vector<ItemStack>& items) const;
  const std::vector<uint32_t>& by_output(std::string_view name) const;

 private:
  std::vector<uint32_t> none_;
};

}  // namespace engine
