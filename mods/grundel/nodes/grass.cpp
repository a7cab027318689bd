/*
 * Registers jungle grass, dry shrub and two kinds of grass in five stages each. grass_like gives
 * all of them their common shape and behaviour; grass_stage5 and grass_stage add what a stage
 * needs. Stage 5 serves as the item to carry: its on_place calls place_grass_stage, which sets
 * down a random stage, and stages 1 to 4 drop stage 5 again.
 */
#include <string>
#include <utility>

#include "engine/core/random.h"
#include "engine/server/dig_place.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// A low plant one walks through and builds over; it goes when the node below goes.
engine::NodeDef grass_like(const char* description, const std::string& texture,
                           engine::Groups groups) {
  engine::NodeDef d;
  d.description = description;
  d.drawtype = "plantlike";
  d.waving = 1;
  d.tiles = {texture};
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.buildable_to = true;
  d.groups = std::move(groups);
  // Set after the caller's groups are taken over, so these two hold for every plant built here.
  d.groups["snappy"] = 3;
  d.groups["attached_node"] = 1;
  d.node_sounds = node_sound_leaves_defaults();
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // Full width but only 3/16 high, from the cell's floor at -8/16 up to -5/16.
  d.selection_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, -5.0 / 16.0, 0.5}}};
  return d;
}

engine::NodeDef grass_stage5(const char* description, const std::string& base,
                             engine::Groups groups) {
  engine::NodeDef d = grass_like(description, "grundel_" + base + "_5.png", std::move(groups));
  d.inventory_image = "grundel_" + base + "_3.png";
  // The callback outlives this call and so keeps its own copy of the prefix, such as
  // grundel:grass, to which the stage number is added.
  const std::string stages = "grundel:" + base;
  d.on_place = [stages](engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                        const engine::PointedThing& pointed) {
    return place_grass_stage(w, stages, std::move(stack), placer, pointed);
  };
  return d;
}

engine::NodeDef grass_stage(const char* description, const std::string& base, int i,
                            engine::Groups groups) {
  engine::NodeDef d = grass_like(description, "grundel_" + base + "_" + std::to_string(i) + ".png",
                                 std::move(groups));
  d.groups["not_in_creative_inventory"] = 1;
  d.drop.item = "grundel:" + base + "_5";
  return d;
}

}  // namespace

std::optional<engine::ItemStack> place_grass_stage(engine::World& w, const std::string& base,
                                                   engine::ItemStack stack,
                                                   engine::ObjectHandle placer,
                                                   const engine::PointedThing& pointed) {
  const int64_t i = w.random().next_int(1, 5);
  // place_node_item gets a stack of the drawn stage with the same count, and only the count it
  // leaves is carried back. With 10 of grass_5 and a draw of 2, ten grass_2 go in; if nine are
  // left, the result is 9 of grass_5, so the item keeps its kind.
  engine::PlaceReport r =
      engine::place_node_item(w, engine::ItemStack(base + "_" + std::to_string(i), stack.count()),
                              placer, pointed, std::nullopt);
  stack.set_count(r.stack.count());
  return stack;
}

void load_node_grass(engine::Loader& l) {
  engine::NodeDef jungle =
      grass_like("Jungle Grass", "grundel_junglegrass.png", {{"flammable", 2}, {"flora", 1}});
  jungle.visual_scale = 1.3;
  jungle.inventory_image = jungle.wield_image = "grundel_junglegrass.png";
  l.register_node("grundel:junglegrass", std::move(jungle));

  engine::NodeDef shrub =
      grass_like("Dry Shrub", "grundel_dry_shrub.png", {{"flammable", 3}, {"fuel", 2}});
  shrub.inventory_image = shrub.wield_image = "grundel_dry_shrub.png";
  l.register_node("grundel:dry_shrub", std::move(shrub));

  const engine::Groups green{{"flammable", 3}, {"flora", 1}};
  const engine::Groups dry{{"flammable", 3}, {"flora", 1}, {"fuel", 2}};
  l.register_node("grundel:grass_5", grass_stage5("Grass", "grass", green));
  l.register_node("grundel:dry_grass_5", grass_stage5("Dry Grass", "dry_grass", dry));
  // Stage 5 is registered above with its own placing; together with these four, each number
  // place_grass_stage can draw has its node.
  for (int i = 1; i <= 4; ++i) {
    l.register_node("grundel:grass_" + std::to_string(i), grass_stage("Grass", "grass", i, green));
    l.register_node("grundel:dry_grass_" + std::to_string(i),
                    grass_stage("Dry Grass", "dry_grass", i, dry));
  }
}

}  // namespace grundel
