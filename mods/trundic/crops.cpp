// The game's crops: wheat and cotton from seeds, potatoes from potatoes.
#include "mods/trundic/trundic.h"
#include "mods/trundic/units.h"

namespace trundic {

// Fills one PlantDef per crop and hands each to register_plant, wheat first, then cotton, then the
// potato. Growth works from these numbers: a stage whose rank has reached steps is ripe, and a
// lower one advances while its light lies between minlight and maxlight, both included.
void load_crops(engine::Loader& l) {
  PlantDef wheat;
  wheat.description = "Wheat seed";
  wheat.inventory_image = "trundic_wheat_seed.png";
  wheat.steps = 8;
  wheat.minlight = 13;
  wheat.maxlight = grundel::LIGHT_MAX;
  wheat.fertility = {"grassland"};
  register_plant(l, "trundic:wheat", std::move(wheat));

  PlantDef cotton;
  cotton.description = "Cotton seed";
  cotton.inventory_image = "trundic_cotton_seed.png";
  cotton.steps = 8;
  cotton.minlight = 13;
  cotton.maxlight = grundel::LIGHT_MAX;
  cotton.fertility = {"grassland", "desert"};
  register_plant(l, "trundic:cotton", std::move(cotton));

  PlantDef potato;
  potato.description = "Potato";
  potato.inventory_image = "trundic_potato.png";
  potato.steps = 3;
  potato.minlight = 13;
  potato.maxlight = grundel::LIGHT_MAX;
  potato.fertility = {"grassland"};
  // Without a seed, grow_node skips its sprouting branch for this crop, so the potato's action
  // leaves seeds of other crops alone.
  potato.has_seed = false;
  potato.on_use = [](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
                     const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    return w.eat(1, "", std::move(stack), user);
  };
  register_plant(l, "trundic:potato", std::move(potato));
}

}  // namespace trundic
