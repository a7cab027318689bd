// Flour, bread, the old name of cotton, and the crop recipes.
#include "engine/content/craft.h"
#include "mods/trundic/trundic.h"
#include "mods/trundic/units.h"

namespace trundic {

void load_misc(engine::Loader& l) {
  engine::ItemDef flour;
  flour.type = engine::ItemType::craft;
  flour.description = "Flour";
  flour.inventory_image = "trundic_flour.png";
  l.register_craftitem("trundic:flour", std::move(flour));

  engine::ItemDef bread;
  bread.type = engine::ItemType::craft;
  bread.description = "Bread";
  bread.inventory_image = "trundic_bread.png";
  bread.on_use = [](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
                    const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    // Gives 5 health and uses up one loaf: eaten at 18 of 20 health it ends at 20, and a stack of
    // 2 comes back as 1.
    return w.eat(5, "", std::move(stack), user);
  };
  l.register_craftitem("trundic:bread", std::move(bread));

  l.register_alias("trundic:string", "trundic:cotton");

  const std::string wheat = "trundic:wheat", cotton = "trundic:cotton";
  l.register_craft(engine::CraftRecipe::shapeless("trundic:flour", {wheat, wheat, wheat, wheat}));
  l.register_craft(engine::CraftRecipe::cooking("trundic:bread", "trundic:flour", 15));
  // The output is another package's item, named only by string; this package's entry in
  // test_util.h does not list that package as a dependency.
  l.register_craft(
      engine::CraftRecipe::shaped("tuskin:white", {{cotton, cotton}, {cotton, cotton}}));
  l.register_craft(engine::CraftRecipe::shaped(
      "trundic:straw 3", {{wheat, wheat, wheat}, {wheat, wheat, wheat}, {wheat, wheat, wheat}}));
  // Turning straw back loses nothing: nine wheat make 3 straw, and 3 straw at 3 wheat each make
  // nine wheat again.
  l.register_craft(engine::CraftRecipe::shaped("trundic:wheat 3", {{"trundic:straw"}}));
}

}  // namespace trundic
