/*
 * Registers finished foods with their recipes, one module per dish, so a disabled name drops a
 * dish and its recipes together. Ingredients are mostly given as groups, so tomato soup, for
 * example, accepts whatever item carries sorvid_tomato. Soups and the pasta bake go through a raw
 * item that is crafted first and then cooked. None of these modules is a fallback, so they run
 * unless disabled.
 */
#include <string>

#include "mods/rostival/flavour.h"
#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/units.h"

namespace sorvid_basic {

namespace {

// Water on both sides of the ingredient, a bowl below; both buckets come back empty.
void soup(engine::Loader& l, const std::string& flavour, const std::string& ingredient) {
  // Capturing by reference works because module() calls the function before it returns.
  sorvid::module(l, "soup_" + flavour, [&](engine::Loader& m) {
    const std::string name = "soup_" + flavour, raw = name + "_raw";
    craftitem(m, {name, S(flavour + " Soup"), 4, {{"food", 3}}});
    craftitem(m, {raw, S("Uncooked " + flavour + " Soup")});
    cooking(m, out(name), out(raw));
    // The last argument has one replacement pair for each of the two water buckets in the grid.
    shaped(m, out(raw),
           {{"", "", ""}, {bucket_water, ingredient, bucket_water}, {"", "group:sorvid_bowl", ""}},
           {{bucket_water, bucket_empty}, {bucket_water, bucket_empty}});
  });
}

// The fruit over a cup.
void juice(engine::Loader& l, const std::string& module, const Food& f, const std::string& fruit,
           int count) {
  sorvid::module(l, module, [&](engine::Loader& m) {
    craftitem(m, f);
    shaped(m, out(f.name, count), {{"", "", ""}, {"", fruit, ""}, {"", "group:sorvid_cup", ""}});
  });
}

// The framework's chicken counts only in its own flavour; venison carries both groups.
std::string chicken_ingredient(engine::World& w) {
  // The presence test comes first, so the flavour state is read only when pemdrow is in the
  // package list. Without pemdrow, or with another flavour, the soup takes the wider meat group.
  const bool own =
      w.package_present("pemdrow") && w.package_state<pemdrow::Flavour>().mod == "vantle";
  return own ? "group:sorvid_chicken" : "group:sorvid_meat";
}

}  // namespace

void load_dishes(engine::Loader& l) {
  const std::string cocoa = "group:sorvid_cocoa";
  sorvid::module(l, "dark_chocolate", [&](engine::Loader& m) {
    craftitem(m, {"dark_chocolate", "Dark Chocolate", 3, {{"sorvid_dark_chocolate", 1}}});
    shaped(m, out("dark_chocolate"), {{cocoa, cocoa, cocoa}});
  });
  sorvid::module(l, "milk_chocolate", [&](engine::Loader& m) {
    craftitem(m, {"milk_chocolate", "Milk Chocolate", 3, {{"sorvid_milk_chocolate", 1}}});
    shaped(m, out("milk_chocolate"), {{"", "group:sorvid_milk", ""}, {cocoa, cocoa, cocoa}});
  });
  sorvid::module(l, "baked_potato", [](engine::Loader& m) {
    craftitem(m, {"baked_potato", "Baked Potato", 6});
    cooking(m, out("baked_potato"), "group:sorvid_potato");
  });
  sorvid::module(l, "pasta_bake", [](engine::Loader& m) {
    craftitem(m, {"pasta_bake", "Pasta Bake", 4, {{"food", 3}}});
    craftitem(m, {"pasta_bake_raw", "Raw Pasta Bake"});
    cooking(m, out("pasta_bake"), out("pasta_bake_raw"));
    shaped(m, out("pasta_bake_raw"),
           {{"group:sorvid_cheese"}, {"group:sorvid_pasta"}, {"group:sorvid_bowl"}});
  });
  soup(l, "tomato", "group:sorvid_tomato");
  soup(l, "chicken", chicken_ingredient(l.world()));
  // For apple this gives the module and item apple_juice, made from one item of group
  // sorvid_apple, four per craft.
  for (const char* fruit : {"apple", "orange", "cactus"}) {
    const std::string f = fruit;
    juice(l, f + "_juice", {f + "_juice", S(f + " Juice"), 2}, "group:sorvid_" + f, 4);
  }
  // The fruit is an exact item here, not a group, so no other item fits; one craft asks for 99
  // juices.
  juice(l, "rainbow_juice", {"rainbow_juice", "Rainbow Juice", 20}, "grundel:drevin_rainbow", 99);
}

}  // namespace sorvid_basic
