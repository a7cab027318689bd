/*
 * Registers the tree trunks and decides how a trunk lies when it is placed. trunk gives each node
 * rotate_and_place as its on_place hook; that asks rotating_facing for the state and passes it on
 * to the engine's placement.
 */
#include <utility>

#include "engine/core/facing.h"
#include "engine/server/dig_place.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

void trunk(engine::Loader& l, const char* name, const char* description, bool fuel) {
  const std::string base = std::string("grundel_") + name;
  engine::NodeDef d;
  d.description = description;
  // Top, bottom and one side texture; the last tile given also covers the remaining sides.
  d.tiles = {base + "_top.png", base + "_top.png", base + ".png"};
  d.paramtype2 = engine::StateUse::facedir;
  d.is_ground_content = false;
  d.groups = {{"tree", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}};
  // Without fuel the group is left out and reads as 0, as for birch.
  if (fuel) d.groups["fuel"] = 32;
  d.node_sounds = node_sound_wood_defaults();
  d.on_place = rotate_and_place;
  l.register_node(std::string("grundel:") + name, std::move(d));
}

}  // namespace

uint8_t rotating_facing(const engine::PointedThing& pointed, engine::ObjectHandle placer) {
  if (pointed.type != engine::PointedThing::Type::node) return 0;
  // The normal of the pointed face, leading from the node pointed at to the cell in front.
  const engine::Pos n = pointed.above - pointed.under;
  // The axis the node's top points to: 0 y+, 1 z+, 2 z-, 3 x+, 4 x-.
  int axis = 0;
  if (n.x > 0)
    axis = 3;
  else if (n.x < 0)
    axis = 4;
  else if (n.z > 0)
    axis = 1;
  else if (n.z < 0)
    axis = 2;
  // The state is the axis times 4 plus a turn of 0 to 3. On walls the turn stays 0, so a face
  // towards +x gives 3 * 4 = 12.
  if (axis != 0) return uint8_t(axis * 4);
  // Only upright nodes need the placer, for their turn; without one the turn is 0.
  if (!placer.valid()) return 0;
  const engine::Vec3 look =
      placer.is_player() ? placer.get_look_dir() : engine::yaw_to_dir(placer.get_yaw());
  return uint8_t(engine::dir_to_facedir(look));
}

std::optional<engine::ItemStack> rotate_and_place(engine::World& w, engine::ItemStack stack,
                                                  engine::ObjectHandle placer,
                                                  const engine::PointedThing& pointed) {
  return engine::place_node_item(w, std::move(stack), placer, pointed,
                                 rotating_facing(pointed, placer))
      .stack;
}

void load_node_logs(engine::Loader& l) {
  trunk(l, "tree", "Tree", true);
  trunk(l, "jungletree", "Jungle Tree", true);
  trunk(l, "pine_tree", "Pine Tree", true);
  trunk(l, "acacia_tree", "Acacia Tree", true);
  trunk(l, "birch_tree", "Birch Tree", false);
}

}  // namespace grundel
