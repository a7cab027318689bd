/*
 * Splits the torch into one item for the hand and two nodes for the world. Placing the item turns
 * the pointed face into a wall-mounted direction, picks the floor or wall node from it, and lets
 * the engine place that node under a borrowed name. Both nodes come from torch_node and drop the
 * hand item again, so players carry a single kind of torch.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/facing.h"
#include "engine/server/dig_place.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/liquid_def.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

constexpr double sixteenth = 1.0 / 16.0;
const engine::Vec3 torch_wield_scale{1, 1, 1 + sixteenth};

engine::Aabb box(double x1, double y1, double z1, double x2, double y2, double z2) {
  return {{x1, y1, z1}, {x2, y2, z2}};
}

// Placing the torch item: a floor or a wall torch, never one hanging from a ceiling. The hand
// keeps torch items whatever the placement did, and an empty hand stays empty.
std::optional<engine::ItemStack> place_torch(engine::World& w, engine::ItemStack stack,
                                             engine::ObjectHandle placer,
                                             const engine::PointedThing& pointed) {
  // With no node pointed at there is no face to attach to, so no stack is returned at all.
  if (pointed.type != engine::PointedThing::Type::node) return std::nullopt;
  // The vector runs from the torch's cell to its support. With the floor below it is (0,-1,0),
  // which gives 1; 0 is the ceiling, and the other values are walls.
  const int facing = engine::dir_to_wallmounted(engine::Vec3(pointed.under - pointed.above));
  if (facing == 0) return stack;
  // The item is a craft item and not a node, so the stack takes a node's name for the placement
  // call.
  stack.set_name(facing == 1 ? "grundel:torch_floor" : "grundel:torch_wall");
  // The facing is passed along so that the placed state agrees with the node chosen above.
  engine::ItemStack left =
      engine::place_node_item(w, std::move(stack), placer, pointed, uint8_t(facing)).stack;
  // Undoes the borrowed name; without it the player would be left holding floor or wall nodes,
  // which do not stack with torches.
  left.set_name("grundel:torch");
  return left;
}

// Holds what both forms share; the mesh and the selection box are the parts that differ by
// argument.
engine::NodeDef torch_node(const char* mesh, engine::NodeBoxDef selection) {
  engine::NodeDef d;
  d.drawtype = "mesh";
  d.mesh = mesh;
  d.tiles = {"grundel_torch_on_floor_animated.png"};
  d.extras.set("tile_animations",
               std::vector<TileAnimation>{
                   {false, "grundel_torch_on_floor_animated.png", 16, 16, 3.3, true}});
  d.inventory_image = d.wield_image = "grundel_torch.png";
  d.wield_scale = torch_wield_scale;
  // One step below the maximum light level.
  d.light_source = LIGHT_MAX - 1;
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.paramtype2 = engine::StateUse::wallmounted;
  d.drop.item = "grundel:torch";
  d.groups = {{"choppy", 2},
              {"dig_immediate", 3},
              {"flammable", 1},
              {"attached_node", 1},
              {"not_in_creative_inventory", 1},
              {"torch", 1}};
  d.selection_box = std::move(selection);
  return d;
}

}  // namespace

void load_node_torch(engine::Loader& l) {
  engine::ItemDef item;
  item.type = engine::ItemType::craft;
  item.description = "Torch";
  item.inventory_image = item.wield_image = "grundel_torch.png";
  item.wield_scale = torch_wield_scale;
  item.liquids_pointable = false;
  item.groups = {{"fuel", 3}};
  item.on_place = place_torch;
  l.register_craftitem("grundel:torch", std::move(item));

  // On a wall the floor torch keeps the engine's default box.
  engine::NodeBoxDef floor_box;
  floor_box.type = engine::NodeBoxDef::Type::wallmounted;
  // Two sixteenths wide and ten high, from -0.5 up to 0.125; the ceiling box below is the same
  // shape mirrored in y.
  floor_box.wall_bottom = {box(-sixteenth, -0.5, -sixteenth, sixteenth, 2 * sixteenth, sixteenth)};
  floor_box.wall_top = {box(-sixteenth, -2 * sixteenth, -sixteenth, sixteenth, 0.5, sixteenth)};
  engine::NodeDef floor = torch_node("torch_floor.obj", std::move(floor_box));
  floor.description = "Torch";
  l.register_node("grundel:torch_floor", std::move(floor));

  engine::NodeBoxDef wall_box;
  wall_box.type = engine::NodeBoxDef::Type::wallmounted;
  wall_box.wall_bottom = {box(-0.1, -0.5, -0.1, 0.1, 0.1, 0.1)};
  wall_box.wall_top = {box(-0.1, -0.1, -0.1, 0.1, 0.5, 0.1)};
  // Reaches 0.3 out from the wall, from x -0.5 to -0.2, and is 0.6 high, as the mounted torch
  // needs its own side box.
  wall_box.wall_side = {box(-0.5, -0.3, -0.1, -0.2, 0.3, 0.1)};
  l.register_node("grundel:torch_wall", torch_node("torch_wall.obj", std::move(wall_box)));
}

}  // namespace grundel
