/*
 * Registers the basic ingredients and the recipes that make them from common base items.
 * load_ingredients passes each item and a recipe callback to fallback(), which wraps both in one
 * module, so a skipped module leaves neither item nor recipes behind. Inside the module the item
 * is registered first and its recipes follow. Recipes mostly name other ingredients by their
 * `sorvid_` group, so an item's groups decide where it can be used.
 */
#include <functional>
#include <string>

#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/units.h"

namespace sorvid_basic {

namespace {

// A fallback module named after the ingredient its item supplies.
void fallback(engine::Loader& l, const Food& f,
              const std::function<void(engine::Loader&)>& recipes) {
  // The body holds `f` and `recipes` by reference, and load_ingredients passes temporaries for
  // them, so the body must run before module() returns. The last argument marks the module as a
  // fallback, which the disable_fallbacks setting can turn off.
  sorvid::module(
      l, f.name,
      [&](engine::Loader& m) {
        craftitem(m, f);
        recipes(m);
      },
      true);
}

engine::Groups group(const std::string& ingredient) {
  return {{"sorvid_" + ingredient, 1}};
}

// The four cells beside the centre, with `centre` in the middle.
Rows cross(const std::string& item, const std::string& centre = "") {
  // With no centre given the middle cell stays empty. That gap is all that separates the tomato
  // recipe from the orange one, which fills it with the same sand.
  return {{"", item, ""}, {item, centre, item}, {"", item, ""}};
}

void meat_recipes(engine::Loader& l) {
  cooking(l, out("meat"), "group:sorvid_meat_raw", 30);
  // The animal-materials package brings its own raw meat.
  if (!l.world().package_present("lumbrel")) {
    craftitem(
        l, {"meat_raw", "Raw meat", 1, {{"meat", 1}, {"eatable", 1}, {"sorvid_meat_raw", 1}}, 25});
    // Apple above dirt gives raw meat, while dirt above apple gives a potato, so the row order
    // matters.
    shaped(l, out("meat_raw"), {{"grundel:apple"}, {"grundel:dirt"}});
  } else if (!l.world().package_present("elsket")) {
    // This recipe names the item directly and does not rely on it having the `sorvid_meat_raw`
    // group. It is left out when `elsket` is present.
    cooking(l, out("meat"), "lumbrel:meat_raw", 30);
  }
}

void butter_recipes(engine::Loader& l) {
  const std::string mb = "group:sorvid_milkbucket", milk = "group:sorvid_milk";
  // The pair is listed twice because each entry gives back one bucket, and two are used here.
  shaped(l, out("butter"), {{mb, mb}}, {{mb, bucket_empty}, {mb, bucket_empty}});
  shaped(l, out("butter"), {{milk, mb}}, {{mb, bucket_empty}});
  shaped(l, out("butter"), {{milk, milk}});
}

}  // namespace

// The order of these calls is also the order of the warnings printed when fallbacks are disabled.
void load_ingredients(engine::Loader& l) {
  fallback(l, {"wheat", "Wheat", 0, group("wheat")},
           [](engine::Loader& m) { shaped(m, out("wheat"), {{"grundel:dry_shrub"}}); });
  fallback(l, {"flour", "Flour", 0, group("flour")}, [](engine::Loader& m) {
    shaped(m, out("flour"), {{"group:sorvid_wheat"}, {"group:sorvid_wheat"}});
    shaped(m, out("flour"), {{"grundel:sand"}, {"grundel:sand"}});
  });
  fallback(l, {"potato", "Potato", 0, group("potato")}, [](engine::Loader& m) {
    shaped(m, out("potato"), {{"grundel:dirt"}, {"grundel:apple"}});
  });
  fallback(l, {"orange", "Orange", 0, group("orange")}, [](engine::Loader& m) {
    shaped(m, out("orange"), cross("grundel:desert_sand", "grundel:desert_sand"));
  });
  fallback(l, {"tomato", "Tomato", 0, group("tomato")},
           [](engine::Loader& m) { shaped(m, out("tomato"), cross("grundel:desert_sand")); });
  fallback(l, {"carrot", "Carrot", 3, group("carrot")}, [](engine::Loader& m) {
    shaped(m, out("carrot"), {{"grundel:apple", "grundel:apple", "grundel:apple"}});
  });
  fallback(l, {"milk", "Milk", 1, {{"eatable", 1}, {"sorvid_milk", 1}}, 10}, [](engine::Loader& m) {
    shaped(m, out("milk"), {{"grundel:sand"}, {bucket_water}}, {{bucket_water, bucket_empty}});
  });
  fallback(l, {"egg", "Egg", 0, group("egg")},
           [](engine::Loader& m) { shaped(m, out("egg"), cross("grundel:sand")); });
  fallback(l, {"cocoa", "Cocoa Bean", 0, group("cocoa")},
           [](engine::Loader& m) { shaped(m, out("cocoa"), cross("grundel:apple")); });
  // Venison is in both the meat and the chicken group, so it fits the chicken soup whichever of
  // the two that recipe asks for.
  fallback(l, {"meat", "Venison", 0, {{"sorvid_meat", 1}, {"sorvid_chicken", 1}}}, meat_recipes);
  fallback(l, {"sugar", "Sugar", 0, group("sugar")},
           [](engine::Loader& m) { shaped(m, out("sugar", 20), {{"grundel:papyrus"}}); });
  // Its group is not named after the module, so the module's skip test never finds it.
  fallback(l, {"chocolate_powder", "Chocolate Powder", 0, group("choco_powder")},
           [](engine::Loader& m) {
             const std::string c = "group:sorvid_cocoa";
             shaped(m, out("chocolate_powder", 16), {{c, c, c}, {c, c, c}, {c, c, c}});
           });
  fallback(l, {"pasta", "Pasta", 0, group("pasta")}, [](engine::Loader& m) {
    shapeless(m, out("pasta", 4), {"group:sorvid_flour", "group:sorvid_egg", "group:sorvid_egg"});
  });
  fallback(l, {"bowl", "Bowl", 0, group("bowl")}, [](engine::Loader& m) {
    const std::string c = "grundel:clay_lump";
    shaped(m, out("bowl"), {{c, "", c}, {"", c, ""}});
  });
  fallback(l, {"butter", "Butter", 0, group("butter")}, butter_recipes);
  fallback(l, {"cheese", "Cheese", 4, group("cheese")}, [](engine::Loader& m) {
    shaped(m, out("cheese"), {{"group:sorvid_butter", "group:sorvid_butter"}});
  });
}

}  // namespace sorvid_basic
