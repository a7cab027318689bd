/*
 * Checks the crop package's items from the outside: crafting and cooking results, registered
 * definitions, eating, and a crop registered by a second package. Each test builds its own world,
 * and the registry is filled by the time the constructor returns, so the recipe and name checks
 * only query it. Eating goes through a joined player's client instead. The last test hooks its own
 * load callback into the world's loading and then calls grow by hand, so it waits for no timer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/client.h"
#include "mods/dessik/dessik.h"
#include "mods/trundic/test_util.h"
#include "mods/trundic/trundic.h"

namespace {

// Dessik comes before tuskin because tuskin lists it as a dependency; the wool recipe and the
// colour checks need both.
engine::test::TestWorldOptions options() {
  return trundic::test::play_options(
      {trundic::test::dessik_package(), trundic::test::tuskin_package()});
}

TEST(CropItems, Recipes) {
  engine::test::TestWorld tw(options());
  const engine::Registry& reg = tw.w().registry();
  // Reads the grid row by row at the given width. An empty string stands for an empty cell, and a
  // grid that matches no recipe gives an output that prints as "".
  auto craft = [&](const std::vector<std::string>& grid, int width) {
    std::vector<engine::ItemStack> items;
    for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
    return reg.crafts().get_craft_result(engine::CraftMethod::normal, width, items).output;
  };
  const std::string W = "trundic:wheat", C = "trundic:cotton";
  struct Case {
    std::vector<std::string> grid;
    int width;
    const char* output;
  };
  // The scattered wheat shows that flour ignores positions, the old cotton name in two corners
  // that aliases match in recipes, and the lone straw in the middle cell that a small shape may
  // lie anywhere in the grid.
  const std::vector<Case> cases{
      {{W, "", W, "", W, "", W, "", ""}, 3, "trundic:flour"},
      {{W, W, W, "", "", "", "", "", ""}, 3, ""},  // three are not enough
      {{C, C, C, C}, 2, "tuskin:white"},
      {{"trundic:string", C, C, "trundic:string"}, 2, "tuskin:white"},
      {{W, W, W, W, W, W, W, W, W}, 3, "trundic:straw 3"},
      {{"", "", "", "", "trundic:straw", "", "", "", ""}, 3, "trundic:wheat 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(craft(c.grid, c.width).to_string(), c.output);

  auto bread = reg.crafts().get_craft_result(engine::CraftMethod::cooking, 1,
                                             {engine::ItemStack("trundic:flour")});
  EXPECT_EQ(bread.output.to_string(), "trundic:bread");
  EXPECT_DOUBLE_EQ(bread.time, 15);

  // Every recipe names registered items only.
  for (const engine::CraftRecipe& r : reg.crafts().all()) {
    const engine::ItemStack out = engine::ItemStack::parse(r.output);
    // Recipes with an empty output are passed over. For the others the count is dropped before the
    // lookup, so "trundic:straw 3" is looked up as trundic:straw.
    if (!out.empty()) {
      EXPECT_NE(reg.item(out.name()), nullptr) << r.output;
    }
  }
}

TEST(CropItems, NamesDescriptionsAndTheAlias) {
  engine::test::TestWorld tw(options());
  const engine::Registry& reg = tw.w().registry();
  struct Row {
    const char* name;
    engine::ItemType type;
    const char* description;
    const char* image;
  };
  // Wheat and cotton have a seed node beside a harvest craft item, while the potato is one craft
  // item that is both planted and harvested.
  for (const Row& r : {
           Row{"trundic:seed_wheat", engine::ItemType::node, "Wheat seed",
               "trundic_wheat_seed.png"},
           Row{"trundic:seed_cotton", engine::ItemType::node, "Cotton seed",
               "trundic_cotton_seed.png"},
           Row{"trundic:wheat", engine::ItemType::craft, "Wheat", "trundic_wheat.png"},
           Row{"trundic:cotton", engine::ItemType::craft, "Cotton", "trundic_cotton.png"},
           Row{"trundic:potato", engine::ItemType::craft, "Potato", "trundic_potato.png"},
           Row{"trundic:flour", engine::ItemType::craft, "Flour", "trundic_flour.png"},
           Row{"trundic:bread", engine::ItemType::craft, "Bread", "trundic_bread.png"},
       }) {
    SCOPED_TRACE(r.name);
    const engine::ItemDef* d = reg.item(r.name);
    // Ends the test here if the item is missing, since the next checks dereference the pointer.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, r.type);
    EXPECT_EQ(d->description, r.description);
    EXPECT_EQ(d->inventory_image, r.image);
  }
  EXPECT_EQ(reg.resolve("trundic:string"), "trundic:cotton");
  EXPECT_EQ(reg.group("trundic:potato", "seed"), 1);
  EXPECT_EQ(reg.group("trundic:seed_cotton", "desert"), 1);
  // A stage carries its crop's name as a group, rated with the stage number.
  EXPECT_EQ(reg.group("trundic:wheat_3", "wheat"), 3);
  // Stages are numbered without gaps from 1, so having cotton_8 but no cotton_9 means exactly
  // eight.
  EXPECT_NE(reg.node("trundic:cotton_8"), nullptr);
  EXPECT_EQ(reg.node("trundic:cotton_9"), nullptr);
  EXPECT_EQ(reg.node("trundic:potato_4"), nullptr);
  // Every colour's wool and dye.
  for (const dessik::Colour& c : dessik::colours) {
    EXPECT_EQ(reg.group(std::string("tuskin:") + c.name, "wool"), 1) << c.name;
    EXPECT_NE(reg.item(std::string("dessik:") + c.name), nullptr) << c.name;
  }
}

TEST(CropItems, EatingBreadAndPotatoes) {
  grundel::test::Play play(options());
  engine::ObjectHandle sam = play.join("sam");
  struct Case {
    const char* item;
    int hp_before, hp_after;
  };
  // Bread gives 5 health and a potato 1; the last case would reach 23 and stops at the maximum of
  // 20.
  for (const Case& c : {Case{"trundic:bread", 10, 15}, Case{"trundic:potato", 10, 11},
                        Case{"trundic:bread", 18, 20}}) {
    SCOPED_TRACE(c.item);
    sam.set_hp(c.hp_before);
    // Two items, so that the count of 1 left afterwards shows that exactly one was eaten.
    play.give("sam", 0, std::string(c.item) + " 2");
    ASSERT_TRUE(play.client("sam").use(engine::PointedThing{}));
    EXPECT_EQ(sam.get_hp(), c.hp_after);
    EXPECT_EQ(play.inv("sam").get_stack("main", 0).count(), 1);
  }
}

// A crop of another package, the way other packages register theirs.
TEST(CropRegistration, AnotherPackagesCropAndMissingSteps) {
  // Declared before the world because the load callback, which runs while the world is built,
  // writes to them by reference.
  std::optional<trundic::PlantNames> bean, nothing;
  engine::test::TestWorld tw(trundic::test::play_options(
      {{"beans",
        [&](engine::Loader& l) {
          trundic::PlantDef d;
          d.steps = 2;
          d.fertility = {"grassland"};
          bean = trundic::register_plant(l, "beans:bean", d);
          // A default PlantDef has no steps, so the call returns nothing before it registers any
          // item; the lookups of beans:pea below rely on that.
          nothing = trundic::register_plant(l, "beans:pea", trundic::PlantDef{});
        },
        {"trundic"},
        {},
        ""}}));
  ASSERT_TRUE(bean.has_value());
  EXPECT_EQ(bean->seed, "beans:seed_bean");
  EXPECT_EQ(bean->harvest, "beans:bean");
  EXPECT_FALSE(nothing.has_value());
  const engine::Registry& reg = tw.w().registry();
  // The definition above set neither description nor image, so these are PlantDef's defaults
  // passed through to the seed.
  EXPECT_EQ(reg.item("beans:seed_bean")->description, "Seed");
  EXPECT_EQ(reg.item("beans:seed_bean")->inventory_image, "unknown_item.png");
  EXPECT_NE(reg.node("beans:bean_2"), nullptr);
  EXPECT_EQ(reg.item("beans:pea"), nullptr);
  EXPECT_EQ(reg.item("beans:seed_pea"), nullptr);

  // Its seed sprouts in the wheat's action too.
  tw.set({0, 0, 0}, "trundic:soil");
  tw.set({0, 1, 0}, "beans:seed_bean", 1);
  // Wheat's crop is passed in, yet the cell becomes beans:bean_1: a seed turns into the first
  // stage of its own crop.
  trundic::grow(tw.w(), {0, 1, 0}, *trundic::find_crop(tw.w(), "trundic:wheat"));
  EXPECT_EQ(tw.name_at({0, 1, 0}), "beans:bean_1");
}

}  // namespace
