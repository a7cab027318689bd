#include <string>

#include "engine/content/craft.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "mods/sorvid/sorvid.h"

namespace sorvid {

namespace {

// Every item, node and tool registered while a module runs is noted, whatever its kind.
void note_registration(engine::World& w, std::string name, engine::ItemDef* item,
                       engine::NodeDef* node, const engine::ItemRegNext& next) {
  State& st = state(w);
  if (st._cur_module && st._reg_items) st._reg_items->insert(strip_name(name));
  next(std::move(name), item, node);
}

// A module should only make recipes for what it registers itself; the recipe is kept anyway.
void check_recipe(engine::World& w, engine::CraftRecipe& r, const engine::RecipeRegNext& next) {
  State& st = state(w);
  if (st._cur_module && st._reg_items && !r.output.empty()) {
    const std::string out = strip_name(r.output);
    if (st._reg_items->count(out) == 0) {
      w.log().print(
          "[Sorvid] (Error) Modules should only define recipes for the items they create!");
      w.log().print("Output: " + out + " in module " + *st._cur_module);
    }
  }
  next(r);
}

}  // namespace

State& state(engine::World& w) {
  return w.package_state<State>();
}

void load(engine::Loader& l) {
  engine::World& w = l.world();
  State& st = state(w);
  st.disable_fallbacks = w.settings().get_bool("sorvid.disable_fallbacks");
  l.wrap_item_registration([&w](std::string name, engine::ItemDef* item, engine::NodeDef* node,
                                const engine::ItemRegNext& next) {
    note_registration(w, std::move(name), item, node, next);
  });
  l.wrap_recipe_registration([&w](engine::CraftRecipe& r, const engine::RecipeRegNext& next) {
    check_recipe(w, r, next);
  });
}

}  // namespace sorvid
