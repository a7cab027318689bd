#pragma once
// The public table of the food module system: food packages register their content in named
// modules, recognise ingredients by the "sorvid_<ingredient>" item groups and take their eat
// action from here.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/defs.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace sorvid {

// A hunger package's eat action: given an amount, the use action of a food.
using EatOffer = std::function<engine::UseFn(int amount)>;

// The package's table, one per world.
struct State {
  std::set<std::string, std::less<>> disabled_modules;
  // "sorvid.disable_fallbacks" as read at load: true, false or unset.
  std::optional<bool> disable_fallbacks;
  bool debug = false;
  double version = 2.3;
  // Only while a module runs: its name and the normal forms of the names it registered.
  std::optional<std::string> _cur_module;
  std::optional<std::set<std::string, std::less<>>> _reg_items;
  // Eat actions offered by hunger packages, by package name.
  std::map<std::string, EatOffer, std::less<>> eat_offers;
  // The cake's node box, set by the food content package.
  std::vector<engine::Aabb> cake_box;
};

void load(engine::Loader& l);

State& state(engine::World& w);

// Runs `fn` as the module `name` unless the module is disabled or, for a fallback module, its
// ingredient is provided already or fallbacks are switched off. Modules do not nest.
void module(engine::Loader& l, const std::string& name,
            const std::function<void(engine::Loader&)>& fn, bool fallback = false);

// Marks another package's item as an ingredient and disables the fallback module of that name.
// A malformed item name stops loading.
void support(engine::Loader& l, const std::vector<std::string>& ingredients,
             const std::vector<std::string>& items);
inline void support(engine::Loader& l, const std::string& ingredient, const std::string& item) {
  support(l, std::vector<std::string>{ingredient}, std::vector<std::string>{item});
}

void disable(engine::World& w, const std::vector<std::string>& modules);
// disable() when the package is present.
void disable_if(engine::World& w, std::string_view package,
                const std::vector<std::string>& modules);

// The eat action for an amount, chosen now among the hunger packages that offered one (only
// those loaded already can have), else the engine's. Empty: no eat action.
engine::UseFn item_eat(engine::World& w, int amount);
// A hunger package offers its eat action, under its own name, while it loads.
void offer_item_eat(engine::Loader& l, EatOffer offer);
// The engine's eat action for an amount.
engine::UseFn engine_eat(int amount);

// Registers a recipe (through the recipe wrapper, like every later registration).
void craft(engine::Loader& l, engine::CraftRecipe r);

// A food that can be registered as a flat item or as a small node.
struct FoodDef {
  std::string description;
  std::string inventory_image;
  engine::Groups groups;
  engine::UseFn on_use;
  std::vector<std::string> tiles;
  std::vector<engine::Aabb> node_box;
};
// A craft item when the setting "sorvid_use_2d" (or, with a package, "sorvid_<package>_use_2d")
// is true, else a node drawn as the node box.
void register_food(engine::Loader& l, const std::string& name, const FoodDef& def,
                   std::string_view package = "");

// The name normal form: no double quotes, no leading colon, the first run without spaces.
std::string strip_name(std::string_view text);

}  // namespace sorvid
