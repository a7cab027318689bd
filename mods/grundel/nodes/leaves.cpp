/*
 * Defines tree leaves and registers them. leaves_def builds the shared definition, register_leaves
 * lets a caller change a fresh copy before it is registered, and leaves uses that to give each
 * kind its textures and its sapling drop. The apple leaves take one of two forms, picked from the
 * world's settings once at load. Leaves that keep the shared after_place hook are marked against
 * decay when placed; the apple leaves are not.
 */
#include <utility>

#include "engine/core/settings.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// One of: the sapling in 1 of 20 digs, else the leaves themselves.
engine::DropSpec sapling_or_self(const std::string& sapling, const std::string& self) {
  // At most one item comes out. The sapling, with a chance of 1 in 20, has to stand before the
  // leaves, whose chance of 1 in 1 always hits; in the other order no sapling would ever drop.
  engine::DropTable t;
  t.max_items = 1;
  t.items.push_back({{sapling}, 20, {}, false, -1});
  t.items.push_back({{self}, 1, {}, false, -1});
  engine::DropSpec d;
  d.table = std::move(t);
  return d;
}

const engine::Groups leaves_groups{
    {"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}, {"leaves", 1}, {"fuel", 2}};

void leaves(engine::Loader& l, const char* name, const char* description, const char* texture,
            const char* simple, const char* sapling) {
  const std::string full = std::string("grundel:") + name;
  // The lambda holds references to locals, which works because register_leaves calls it before
  // returning and does not keep it.
  register_leaves(l, full, [&](engine::NodeDef& d) {
    d.description = description;
    d.tiles = {texture};
    d.special_tiles = {simple};
    d.drop = sapling_or_self(std::string("grundel:") + sapling, full);
  });
}

// The apple leaves: with waving leaves drawn by shaders they are leaves with an apple painted
// on; otherwise a mesh holding the apple, kept out of the creative inventory.
void leaves_with_apple(engine::Loader& l) {
  // A setting may be unset, so each is compared with true: unset counts as off and leads to the
  // mesh variant.
  const engine::Settings& s = l.world().settings();
  const bool waving =
      s.get_bool("enable_shaders") == true && s.get_bool("enable_waving_leaves") == true;
  if (waving) {
    register_leaves(l, "grundel:leaves_with_apple", [](engine::NodeDef& d) {
      d.description = "Leaves";
      d.tiles = {"grundel_apple.png^grundel_leaves.png"};
      d.special_tiles = {"grundel_leaves_simple.png"};
      d.drop.item = "grundel:apple";
      // Present but inert: a player's apple leaves stay unmarked and may decay.
      d.after_place = [](engine::World&, engine::Pos, engine::ObjectHandle, engine::ItemStack&,
                         const engine::PointedThing&) { return false; };
    });
    return;
  }
  engine::NodeDef d;
  d.description = "Leaves with Apple";
  d.drawtype = "mesh";
  d.mesh = "leaves_with_apple.obj";
  d.tiles = {"grundel_leaves_with_apple.png^grundel_leaves.png"};
  d.inventory_image = "grundel_leaves.png^grundel_apple.png";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.is_ground_content = false;
  d.drop.item = "grundel:apple";
  // A copy of the shared groups, so the group added below does not reach the other leaves.
  d.groups = leaves_groups;
  d.groups["not_in_creative_inventory"] = 1;
  d.node_sounds = node_sound_leaves_defaults();
  // No after_place is set on this variant, so placed ones stay unmarked here too.
  l.register_node("grundel:leaves_with_apple", std::move(d));
}

}  // namespace

engine::NodeDef leaves_def() {
  engine::NodeDef d;
  d.description = "Leaves";
  // All faces drawn; clients that choose simple leaves draw opaque cubes of the special tile.
  d.drawtype = "allfaces_optional";
  d.waving = 1;
  d.visual_scale = 1.3;
  d.tiles = {"grundel_leaves.png"};
  d.special_tiles = {"grundel_leaves_simple.png"};
  d.carries_light = true;
  d.is_ground_content = false;
  d.groups = leaves_groups;
  d.node_sounds = node_sound_leaves_defaults();
  d.after_place = after_place_leaves;
  return d;
}

void register_leaves(engine::Loader& l, std::string name,
                     const std::function<void(engine::NodeDef&)>& fields) {
  engine::NodeDef d = leaves_def();
  // Runs after the shared fields are set, so the caller's assignments win. An empty function is
  // allowed and registers the shared leaves unchanged.
  if (fields) fields(d);
  l.register_node(std::move(name), std::move(d));
}

void load_node_leaves(engine::Loader& l) {
  leaves(l, "leaves", "Leaves", "grundel_leaves.png", "grundel_leaves_simple.png", "sapling");
  leaves(l, "jungleleaves", "Jungle Leaves", "grundel_jungleleaves.png",
         "grundel_jungleleaves_simple.png", "junglesapling");
  leaves(l, "pine_needles", "Pine Needles", "grundel_pine_needles.png", "grundel_leaves_simple.png",
         "pine_sapling");
  leaves(l, "acacia_leaves", "Acacia Leaves", "grundel_acacia_leaves.png",
         "grundel_leaves_simple.png", "acacia_sapling");
  leaves(l, "birch_leaves", "Birch Leaves", "grundel_birch_leaves.png", "grundel_leaves_simple.png",
         "birch_sapling");
  leaves_with_apple(l);
}

}  // namespace grundel
