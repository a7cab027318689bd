/*
 * Registers the apple, a plantlike node that can be eaten from the hand and belongs to the leaf
 * decay groups. load_node_food builds the definition and hooks two behaviours to it: on_use passes
 * the stack to World::eat, and after_place writes state 1 over an apple that a player has set
 * down.
 */
#include <utility>

#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

bool after_place_apple(engine::World& w, engine::Pos p, engine::ObjectHandle placer,
                       engine::ItemStack&, const engine::PointedThing&) {
  // Only a player's apple is marked; one placed by anything else decays like a grown one.
  if (placer.is_player()) w.set_node(p, "grundel:apple", 1);
  return false;
}

void load_node_food(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Apple";
  d.drawtype = "plantlike";
  d.visual_scale = 1.0;
  d.tiles = {"grundel_apple.png"};
  d.inventory_image = "grundel_apple.png";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.is_ground_content = false;
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // The box is 0.4 wide and reaches from the cell's floor at -0.5 up to its middle at 0.
  d.selection_box.fixed = {{{-0.2, -0.5, -0.2}, {0.2, 0, 0.2}}};
  d.groups = {{"fleshy", 3},
              {"dig_immediate", 3},
              {"flammable", 2},
              {"leafdecay", 3},
              {"leafdecay_drop", 1}};
  d.node_sounds = node_sound_leaves_defaults();
  d.on_use = [](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
                const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    return w.eat(2, "", std::move(stack), user);
  };
  d.after_place = after_place_apple;
  l.register_node("grundel:apple", std::move(d));
}

}  // namespace grundel
