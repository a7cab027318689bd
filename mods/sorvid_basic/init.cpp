/*
 * Holds the helpers through which the food units register items and recipes, and the load() that
 * runs those units. Recipes all go through sorvid::craft. load() fills the shared cake_box before
 * any unit runs, then marks supported items ahead of the ingredients, dishes and cakes.
 */
#include <string>

#include "engine/core/log.h"
#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/sorvid_basic.h"
#include "mods/sorvid_basic/units.h"

namespace sorvid_basic {

void craftitem(engine::Loader& l, const Food& f) {
  engine::ItemDef d;
  d.description = S(f.description);
  d.inventory_image = "sorvid_" + f.name + ".png";
  d.groups = f.groups;
  d.stack_max = f.stack_max;
  // An `eat` of 0 leaves on_use unset, so the item cannot be eaten.
  if (f.eat > 0) d.on_use = sorvid::item_eat(l.world(), f.eat);
  // The leading colon allows a name whose prefix is not that of the loading package.
  l.register_craftitem(":sorvid:" + f.name, std::move(d));
}

std::string out(std::string_view name, int count) {
  std::string s = "sorvid:" + std::string(name);
  // out("sugar", 20) gives "sorvid:sugar 20", while a count of 1 gives the bare name.
  if (count > 1) s += " " + std::to_string(count);
  return s;
}

void shaped(engine::Loader& l, const std::string& output, const Rows& rows,
            Replacements replacements) {
  engine::CraftRecipe r = engine::CraftRecipe::shaped(output, rows);
  r.replacements = std::move(replacements);
  sorvid::craft(l, std::move(r));
}

void shapeless(engine::Loader& l, const std::string& output, std::vector<std::string> items) {
  sorvid::craft(l, engine::CraftRecipe::shapeless(output, std::move(items)));
}

void cooking(engine::Loader& l, const std::string& output, const std::string& input) {
  sorvid::craft(l, engine::CraftRecipe::cooking(output, input));
}

void cooking(engine::Loader& l, const std::string& output, const std::string& input,
             double cooktime) {
  sorvid::craft(l, engine::CraftRecipe::cooking(output, input, cooktime));
}

void load(engine::Loader& l) {
  l.world().log().print("Sorvid Mod - Version 2.3");
  sorvid::state(l.world()).cake_box = {
      {{-0.25, -0.5, -0.29688}, {0.25, -0.25, 0.312502}},
      {{-0.309375, -0.5, -0.25}, {0.309375, -0.25, 0.25}},
      {{-0.25, -0.25, -0.25}, {0.25, -0.2, 0.25}},
  };
  load_support(l);
  load_ingredients(l);
  load_dishes(l);
  load_cakes(l);
}

}  // namespace sorvid_basic
