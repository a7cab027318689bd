/*
 * Loads small made-up packages into fresh worlds and checks what the module system lets through:
 * which items exist, which lines were printed, and which marks and disabled names are left in
 * State. Most tests build a Loaded, whose constructor runs the whole load, so the package
 * functions have finished before the first check. Load order carries much of the meaning and is
 * steered by the dependency lists. Tests that want debug lines switch them on in the hook that
 * runs before the load.
 */
#include "mods/sorvid/sorvid.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "mods/sorvid/test_util.h"

namespace {

using sorvid::test::item;
using sorvid::test::Loaded;
using sorvid::test::user;
using Lines = std::vector<std::string>;

// The rows fix the order of the steps: quotes, one leading colon, then the first run without
// spaces. "::a:b" keeps its second colon because only one is erased.
TEST(SorvidStripName, Table) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases{
      {"\"sorvid:sugar 20\"", "sorvid:sugar"},
      {"sorvid:sugar 20", "sorvid:sugar"},
      {":sorvid:sugar", "sorvid:sugar"},
      {"a:b", "a:b"},
      {"", ""},
      // The colon goes before the spaces are looked at: a colon after a space stays.
      {" :a:b", ":a:b"},
      {"\":\"a:b", "a:b"},  // quotes go first, then one colon
      {"::a:b", ":a:b"},
      {"  a:b   c", "a:b"},
      {"   ", "   "},  // no run without spaces: the text stays
  };
  for (const Case& c : cases) EXPECT_EQ(sorvid::strip_name(c.in), c.out) << '"' << c.in << '"';
}

TEST(SorvidLoad, ReadsTheFallbackSettingAsThreeValued) {
  struct Case {
    const char* value;  // nullptr: not set
    std::optional<bool> read;
  };
  // "maybe" must read as unset, not as false. The optional keeps the two apart, although both let
  // fallbacks run.
  const std::vector<Case> cases{
      {nullptr, std::nullopt}, {"true", true}, {"false", false}, {"maybe", std::nullopt}};
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.value) settings.emplace_back("sorvid.disable_fallbacks", c.value);
    Loaded lw({sorvid::test::package()}, settings);
    ASSERT_TRUE(lw.ok()) << lw.error();
    const sorvid::State& st = sorvid::state(lw.w());
    EXPECT_EQ(st.disable_fallbacks, c.read) << (c.value ? c.value : "unset");
    EXPECT_FALSE(st.debug);
    EXPECT_DOUBLE_EQ(st.version, 2.3);
    // No module ran here, so the marks must be empty from the start; module() takes a filled
    // _cur_module as a sign of nesting.
    EXPECT_FALSE(st._cur_module);
    EXPECT_FALSE(st._reg_items);
  }
}

// ---- modules ----

struct ModuleCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> settings;
  bool debug;
  bool disable_first;    // disable() both modules before they run
  bool provided_before;  // an earlier package's item has the group "sorvid_wheat"
  bool wheat, bread;     // the fallback's item and the dish's item exist
  Lines printed;
};

// Each row runs the fallback module wheat and then the ordinary module bread in one package. bread
// skips the provided and fallback checks, so only the disabled row loses it.
TEST(SorvidModule, FallbackAndDishModulesTable) {
  const std::string reg_line = "[Sorvid Debug] Registering wheat fallback definition";
  const std::string dish_line = "[Sorvid Debug] Module bread";
  const std::string warn_line =
      "Warning: Fallbacks are disabled, and no item for wheat registered!";
  // Worked row: with the setting true and farm:grain in group sorvid_wheat, module() finds the
  // ingredient first and returns before it reaches the warning, so no line is expected. Without
  // farm:grain the same setting prints warn_line even with debug off, since the warning goes
  // straight to the log.
  const std::vector<ModuleCase> cases{
      {"plain", {}, false, false, false, true, true, {}},
      {"debug lines", {}, true, false, false, true, true, {reg_line, dish_line}},
      {"disabled: nothing, dishes included", {}, true, true, false, false, false, {}},
      {"ingredient provided earlier: no fallback, no line",
       {},
       false,
       false,
       true,
       false,
       true,
       {}},
      {"ingredient provided, debug", {}, true, false, true, false, true, {dish_line}},
      {"fallbacks disabled",
       {{"sorvid.disable_fallbacks", "true"}},
       false,
       false,
       false,
       false,
       true,
       {warn_line}},
      {"fallbacks disabled, but provided",
       {{"sorvid.disable_fallbacks", "true"}},
       false,
       false,
       true,
       false,
       true,
       {}},
      {"fallbacks on",
       {{"sorvid.disable_fallbacks", "false"}},
       false,
       false,
       false,
       true,
       true,
       {}},
      {"malformed setting reads as unset",
       {{"sorvid.disable_fallbacks", "yes please"}},
       false,
       false,
       false,
       true,
       true,
       {}},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<engine::PackageInfo> pkgs{sorvid::test::package()};
    std::vector<std::string> deps{"sorvid"};
    if (c.provided_before) {
      pkgs.push_back(user("farm", [](engine::Loader& l) {
        item(l, "farm:grain", {{"sorvid_wheat", 1}});
      }));
      // The dependency puts farm ahead of food. Were food to load first, the group would not be
      // registered yet and the wheat fallback would run.
      deps.push_back("farm");
    }
    pkgs.push_back(user(
        "food",
        [&c](engine::Loader& l) {
          if (c.disable_first) sorvid::disable(l.world(), {"wheat", "bread"});
          sorvid::module(
              l, "wheat",
              [](engine::Loader& l2) {
                item(l2, "food:wheat", {{"sorvid_wheat", 1}});
              },
              true);
          sorvid::module(l, "bread", [](engine::Loader& l2) { item(l2, "food:bread"); });
        },
        deps));
    // debug has to be set in the hook before the load: once the constructor returns, the modules
    // have run and their debug lines are printed or skipped.
    Loaded lw(pkgs, c.settings, [&c](engine::World& w) { sorvid::state(w).debug = c.debug; });
    ASSERT_TRUE(lw.ok()) << lw.error();
    EXPECT_EQ(lw.has("food:wheat"), c.wheat);
    EXPECT_EQ(lw.has("food:bread"), c.bread);
    EXPECT_EQ(lw.printed(), c.printed);
  }
}

// The marks can be seen only from inside the module, so its function copies them out; by the time
// the Loaded is built they are gone.
TEST(SorvidModule, MarksExistOnlyWhileTheModuleRuns) {
  std::optional<std::string> inside;
  std::set<std::string, std::less<>> seen;
  Loaded lw({sorvid::test::package(), user("food", [&](engine::Loader& l) {
               sorvid::module(l, "mix", [&](engine::Loader& l2) {
                 item(l2, "food:a");
                 engine::NodeDef n;
                 // The mark is expected without the leading colon, as other:b, which is the form
                 // strip_name() gives.
                 l2.register_node(":other:b", n);
                 engine::ItemDef t;
                 l2.register_tool("food:knife", t);
                 inside = sorvid::state(l2.world())._cur_module;
                 seen = *sorvid::state(l2.world())._reg_items;
               });
               // With no module running there is no set to note this name in; the load must still
               // succeed.
               item(l, "food:outside");
             })});
  ASSERT_TRUE(lw.ok()) << lw.error();
  EXPECT_EQ(inside, "mix");
  // Every kind is noted under its full name, whatever namespace it was registered into.
  EXPECT_EQ(seen, (std::set<std::string, std::less<>>{"food:a", "other:b", "food:knife"}));
  EXPECT_FALSE(sorvid::state(lw.w())._cur_module);
  EXPECT_FALSE(sorvid::state(lw.w())._reg_items);
}

// _cur_module already holds "outer" when inner asks to start, so module() throws before it looks
// at whether inner is disabled. A nested call therefore stops the load even for a module that
// would have been skipped.
TEST(SorvidModule, ANestedModuleStopsLoadingNamingBoth) {
  Loaded lw({sorvid::test::package(), user("food", [](engine::Loader& l) {
               sorvid::module(l, "outer", [](engine::Loader& l2) {
                 sorvid::module(l2, "inner", [](engine::Loader&) {});
               });
             })});
  EXPECT_FALSE(lw.ok());
  EXPECT_NE(lw.error().find("[Sorvid Error] sorvid.module - module 'inner' started inside "
                            "module 'outer'"),
            std::string::npos)
      << lw.error();
}

// disable() only adds names to a set that module() reads at its start. Module a has already run,
// so naming it leaves food:a in place; b is looked up afterwards and skipped.
TEST(SorvidModule, DisableAfterARunDoesNotUndoIt) {
  Loaded lw({sorvid::test::package(), user("food", [](engine::Loader& l) {
               sorvid::module(l, "a", [](engine::Loader& l2) { item(l2, "food:a"); });
               sorvid::disable(l.world(), {"a", "b"});
               sorvid::module(l, "b", [](engine::Loader& l2) { item(l2, "food:b"); });
             })});
  ASSERT_TRUE(lw.ok()) << lw.error();
  EXPECT_TRUE(lw.has("food:a"));
  EXPECT_FALSE(lw.has("food:b"));
}

TEST(SorvidModule, DisableIfNeedsThePackagePresent) {
  for (bool present : {true, false}) {
    std::vector<engine::PackageInfo> pkgs{sorvid::test::package()};
    // Present but loading later still counts: presence is the package list.
    pkgs.push_back(user("food", [](engine::Loader& l) {
      sorvid::disable_if(l.world(), "farm", {"wheat", "flour"});
    }));
    if (present) pkgs.push_back(user("farm", [](engine::Loader&) {}, {"food"}));
    Loaded lw(pkgs);
    ASSERT_TRUE(lw.ok()) << lw.error();
    EXPECT_EQ(sorvid::state(lw.w()).disabled_modules.size(), present ? 2u : 0u) << present;
  }
}

// ---- support ----

// A package "fruity" with three items, then "food" calling `calls` and running two fallback
// modules, "apple" and "pear", that register "food:apple" and "food:pear".
struct SupportWorld {
  explicit SupportWorld(const std::function<void(engine::Loader&)>& calls, bool debug = false)
      : lw({sorvid::test::package(),
            user("fruity",
                 [](engine::Loader& l) {
                   item(l, "fruity:a", {{"fruit", 1}});
                   item(l, "fruity:b");
                   item(l, "fruity:c");
                 }),
            user("food",
                 [calls](engine::Loader& l) {
                   // Has to come before the modules, since a later support() does not undo a
                   // fallback that has run.
                   calls(l);
                   for (const char* m : {"apple", "pear"})
                     sorvid::module(
                         l, m,
                         [m](engine::Loader& l2) {
                           item(l2, std::string("food:") + m, {{std::string("sorvid_") + m, 1}});
                         },
                         true);
                 },
                 {"sorvid", "fruity"})},
           {}, [debug](engine::World& w) { sorvid::state(w).debug = debug; }) {}
  int group(const std::string& item, const std::string& g) { return lw.w().item_group(item, g); }
  Loaded lw;
};

// "fruity_a" has no colon, and ":fruity:a" has its first at position 0, which leaves no package
// name. support() does not pass names through strip_name(), so the leading colon form is refused
// rather than normalised.
TEST(SorvidSupport, MalformedItemNameStopsLoading) {
  for (const std::string bad : {"fruity_a", ":fruity:a", ""}) {
    SupportWorld sw([bad](engine::Loader& l) { sorvid::support(l, "apple", bad); });
    EXPECT_FALSE(sw.lw.ok()) << bad;
    EXPECT_NE(
        sw.lw.error().find("[Sorvid Error] sorvid.support - error in item name ('" + bad + "')"),
        std::string::npos)
        << sw.lw.error();
  }
}

// An absent package is an ordinary case, so its only trace is a debug line. Both fallbacks still
// run and, with debug on, report themselves after it in module order.
TEST(SorvidSupport, PackageAbsentDisablesNothing) {
  for (bool debug : {false, true}) {
    SupportWorld sw([](engine::Loader& l) { sorvid::support(l, "apple", "ghost:apple"); }, debug);
    ASSERT_TRUE(sw.lw.ok()) << sw.lw.error();
    EXPECT_TRUE(sorvid::state(sw.lw.w()).disabled_modules.empty());
    EXPECT_TRUE(sw.lw.has("food:apple"));
    const Lines want = debug ? Lines{"[Sorvid Debug] Mod 'ghost' is not installed",
                                     "[Sorvid Debug] Registering apple fallback definition",
                                     "[Sorvid Debug] Registering pear fallback definition"}
                             : Lines{};
    EXPECT_EQ(sw.lw.printed(), want);
  }
}

// A missing item in a present package is reported even with debug off, unlike an absent package.
// disable() is not reached, so food:apple comes from the fallback.
TEST(SorvidSupport, MissingItemWarnsAndKeepsTheFallback) {
  SupportWorld sw([](engine::Loader& l) { sorvid::support(l, "apple", "fruity:zzz"); });
  ASSERT_TRUE(sw.lw.ok()) << sw.lw.error();
  EXPECT_EQ(sw.lw.printed(), Lines{"[Sorvid Warning] Item 'fruity:zzz' not found"});
  EXPECT_TRUE(sorvid::state(sw.lw.w()).disabled_modules.empty());
  EXPECT_TRUE(sw.lw.has("food:apple"));
}

// Two ingredients by three items give six overrides, each adding one group. They build on each
// other: fruity:a ends with fruit, sorvid_apple and sorvid_pear, so an override that replaced the
// groups would fail here. disabled_modules still holds just two names, as repeated inserts are
// dropped.
TEST(SorvidSupport, TwoIngredientsByThreeItems) {
  SupportWorld sw([](engine::Loader& l) {
    sorvid::support(l, {"apple", "pear"}, {"fruity:a", "fruity:b", "fruity:c"});
  });
  ASSERT_TRUE(sw.lw.ok()) << sw.lw.error();
  for (const char* it : {"fruity:a", "fruity:b", "fruity:c"})
    for (const char* g : {"sorvid_apple", "sorvid_pear"}) EXPECT_EQ(sw.group(it, g), 1) << it << g;
  EXPECT_EQ(sw.group("fruity:a", "fruit"), 1);  // the item's own groups stay
  EXPECT_EQ(sorvid::state(sw.lw.w()).disabled_modules,
            (std::set<std::string, std::less<>>{"apple", "pear"}));
  EXPECT_FALSE(sw.lw.has("food:apple"));
  EXPECT_FALSE(sw.lw.has("food:pear"));
  EXPECT_TRUE(sw.lw.printed().empty());
}

// ---- the recipe wrapper ----

TEST(SorvidRecipes, OnlyModuleRecipesAreCompared) {
  // Inside mix only food:a is registered. The first two recipes make it, the second matching only
  // once quotes, colon and count are stripped. "food:b 4" is the one reported, and the fuel recipe
  // brings no line.
  Loaded lw({sorvid::test::package(), user("food", [](engine::Loader& l) {
               sorvid::module(l, "mix", [](engine::Loader& l2) {
                 item(l2, "food:a");
                 sorvid::craft(l2, engine::CraftRecipe::shaped("food:a 2", {{"food:b"}}));
                 sorvid::craft(l2, engine::CraftRecipe::shaped("\":food:a 3\"", {{"food:c"}}));
                 sorvid::craft(l2, engine::CraftRecipe::shaped("food:b 4", {{"food:a"}}));
                 sorvid::craft(l2, engine::CraftRecipe::fuel("food:a", 5));
               });
               // Outside a module nothing is compared.
               sorvid::craft(l, engine::CraftRecipe::shaped("food:c", {{"food:a", "food:a"}}));
               // Registered after mix has ended, so food:b is not among the names noted for mix
               // when its recipe is compared.
               item(l, "food:b");
               item(l, "food:c");
             })});
  ASSERT_TRUE(lw.ok()) << lw.error();
  EXPECT_EQ(lw.printed(),
            (Lines{"[Sorvid] (Error) Modules should only define recipes for the items they create!",
                   "Output: food:b in module mix"}));
  const auto& crafts = lw.w().registry().crafts();
  // Four recipes inside the module and one outside make 5, so the reported one was not dropped.
  EXPECT_EQ(crafts.all().size(), 5u);
  // The recipe the module should not have made is registered all the same.
  auto r = crafts.get_craft_result(engine::CraftMethod::normal, 1, {engine::ItemStack("food:a")});
  EXPECT_EQ(r.output.to_string(), "food:b 4");
}

TEST(SorvidRecipes, AnItemRegisteredOutsideTheModuleDoesNotCount) {
  // Registered by a package that loaded even before the wrappers were installed.
  Loaded lw({user("early", [](engine::Loader& l) { item(l, "early:x"); }, {}),
             sorvid::test::package(), user("food", [](engine::Loader& l) {
               sorvid::module(l, "m", [](engine::Loader& l2) {
                 // register_craft() is called directly, without sorvid::craft(), and is compared
                 // all the same: the check sits on the loader, not in that helper.
                 l2.register_craft(engine::CraftRecipe::shaped("early:x", {{"early:x"}}));
               });
             })});
  ASSERT_TRUE(lw.ok()) << lw.error();
  EXPECT_EQ(lw.printed(),
            (Lines{"[Sorvid] (Error) Modules should only define recipes for the items they create!",
                   "Output: early:x in module m"}));
}

// ---- the eat action ----

struct Probe {
  // Carries the action out of the load function, as it is chosen during the load and called only
  // afterwards. Package state is looked up by type, so the test reads back the same object.
  engine::UseFn chosen;
};

// A hunger package that offers an eat action giving back "<package>:ate <amount>".
engine::PackageInfo hunger(const std::string& name, bool offers = true,
                           std::vector<std::string> depends = {"sorvid"}) {
  return user(
      name,
      [name, offers](engine::Loader& l) {
        // The package is then present without an offer. For thessen that differs from being
        // absent: with no other offer the result is no action instead of the engine's.
        if (!offers) return;
        sorvid::offer_item_eat(l, [name](int amount) -> engine::UseFn {
          return [name, amount](engine::World&, engine::ItemStack, engine::ObjectHandle,
                                const engine::PointedThing&) -> std::optional<engine::ItemStack> {
            return engine::ItemStack(name + ":ate", amount);
          };
        });
      },
      std::move(depends));
}

TEST(SorvidItemEat, ChoiceTable) {
  struct Case {
    std::string name;
    std::vector<engine::PackageInfo> before;  // loaded before the caller
    std::vector<engine::PackageInfo> after;   // loaded after it
    std::string want;  // what the chosen action gives back: "engine" heals, "none": no action
  };
  // The rows fix the priorities: gorlin wins over prewell although it is listed second, ombrin's
  // offer counts only when thessen is present, and an offer from a package item_eat() does not ask
  // for is ignored.
  const std::vector<Case> cases{
      {"no hunger package", {}, {}, "engine"},
      {"prewell before the caller", {hunger("prewell")}, {}, "prewell:ate 5"},
      {"prewell after the caller", {}, {hunger("prewell", true, {"sorvid", "food"})}, "engine"},
      {"prewell present, offers none", {hunger("prewell", false)}, {}, "engine"},
      {"gorlin first", {hunger("prewell"), hunger("gorlin")}, {}, "gorlin:ate 5"},
      {"thessen's own", {hunger("thessen"), hunger("ombrin")}, {}, "thessen:ate 5"},
      {"thessen takes ombrin's", {hunger("thessen", false), hunger("ombrin")}, {}, "ombrin:ate 5"},
      {"thessen without any", {hunger("thessen", false)}, {}, "none"},
      {"ombrin alone is not asked", {hunger("ombrin")}, {}, "engine"},
      {"an offer under another name", {hunger("snacker")}, {}, "engine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<engine::PackageInfo> pkgs{sorvid::test::package()};
    std::vector<std::string> food_deps{"sorvid"};
    for (const auto& p : c.before) {
      pkgs.push_back(p);
      // Each earlier package becomes a dependency of food, so its offer is in place when
      // item_eat() chooses. The package in the "after" row depends on food instead and offers too
      // late.
      food_deps.push_back(p.name);
    }
    pkgs.push_back(user(
        "food",
        [](engine::Loader& l) {
          l.world().package_state<Probe>().chosen = sorvid::item_eat(l.world(), 5);
        },
        food_deps));
    for (const auto& p : c.after) pkgs.push_back(p);
    Loaded lw(pkgs);
    ASSERT_TRUE(lw.ok()) << lw.error();
    const engine::UseFn& fn = lw.w().package_state<Probe>().chosen;
    if (c.want == "none") {
      EXPECT_FALSE(fn);
      continue;
    }
    ASSERT_TRUE(fn);
    engine::ObjectHandle sam = lw.tw.add_player("sam");
    // From 10, the engine's action for 5 raises health to 15 and takes one bun of three. An
    // offered action here heals nothing and returns its own stack, so the two cannot be confused.
    sam.set_hp(10);
    auto left = fn(lw.w(), engine::ItemStack("food:bun", 3), sam, {});
    ASSERT_TRUE(left);
    if (c.want == "engine") {
      EXPECT_EQ(left->to_string(), "food:bun 2");
      EXPECT_EQ(sam.get_hp(), 15);
    } else {
      EXPECT_EQ(left->to_string(), c.want);
      EXPECT_EQ(sam.get_hp(), 10);
    }
  }
}

// ---- foods in two forms ----

TEST(SorvidRegisterFood, FlatItemOrNodeTable) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    std::string package;
    bool flat;
    std::string inventory_image;  // of the node form
  };
  // Only "true" selects the flat form. sorvid_food_use_2d is read only if the caller names food as
  // the package. sorvid_2d_inv_image keeps the node form and just gives it the flat picture in the
  // inventory.
  const std::vector<Case> cases{
      {{}, "", false, ""},
      {{{"sorvid_use_2d", "true"}}, "", true, ""},
      {{{"sorvid_use_2d", "false"}}, "", false, ""},
      {{{"sorvid_use_2d", "nonsense"}}, "", false, ""},
      {{{"sorvid_food_use_2d", "true"}}, "food", true, ""},
      {{{"sorvid_food_use_2d", "true"}}, "", false, ""},  // no package given: not asked
      {{{"sorvid_food_use_2d", "true"}}, "other", false, ""},
      {{{"sorvid_2d_inv_image", "true"}}, "", false, "food_pie.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.settings) + " package '" + c.package + "'");
    // Declared before the Loaded because the stored action refers to it and is called after the
    // load.
    bool ate = false;
    Loaded lw(
        {sorvid::test::package(),
         user("food",
              [&](engine::Loader& l) {
                sorvid::FoodDef f;
                f.description = "Pie";
                f.inventory_image = "food_pie.png";
                f.groups = {{"food", 3}};
                f.tiles = {"food_pie_top.png", "food_pie_side.png"};
                f.node_box = {{{-0.25, -0.5, -0.25}, {0.25, 0, 0.25}}};
                f.on_use = [&ate](engine::World&, engine::ItemStack s, engine::ObjectHandle,
                                  const engine::PointedThing&) -> std::optional<engine::ItemStack> {
                  ate = true;
                  return s;
                };
                sorvid::register_food(l, "food:pie", f, c.package);
              })},
        c.settings);
    ASSERT_TRUE(lw.ok()) << lw.error();
    const engine::ItemDef* d = lw.w().item_def("food:pie");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, "Pie");
    EXPECT_EQ(d->groups, (engine::Groups{{"food", 3}}));
    ASSERT_TRUE(d->on_use);
    // The player handle and pointed thing are left empty, as this action ignores them. The point
    // is that on_use survives registration in both forms.
    d->on_use(lw.w(), engine::ItemStack("food:pie"), {}, {});
    EXPECT_TRUE(ate);
    if (c.flat) {
      EXPECT_EQ(d->type, engine::ItemType::craft);
      EXPECT_EQ(d->inventory_image, "food_pie.png");
      continue;
    }
    const engine::NodeDef* n = lw.w().node_def("food:pie");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->drawtype, "nodebox");
    EXPECT_EQ(n->node_box.type, engine::NodeBoxDef::Type::fixed);
    EXPECT_EQ(n->node_box.fixed.size(), 1u);
    EXPECT_EQ(n->tiles, (std::vector<std::string>{"food_pie_top.png", "food_pie_side.png"}));
    // FoodDef has no field for this or for carries_light, so register_food() must supply both
    // itself.
    EXPECT_FALSE(n->walkable);
    EXPECT_TRUE(n->carries_light);
    EXPECT_EQ(n->inventory_image, c.inventory_image);
  }
}

}  // namespace
