/*
 * Registers a food as either a flat craft item or a node with a fixed box, depending on settings.
 * Both forms share the description, groups and on_use. Exactly one is registered under the name.
 */
#include <string>

#include "engine/core/settings.h"
#include "mods/sorvid/sorvid.h"

namespace sorvid {

void register_food(engine::Loader& l, const std::string& name, const FoodDef& def,
                   std::string_view package) {
  const engine::Settings& s = l.world().settings();
  // Either setting is enough: for package "abc" the second is "sorvid_abc_use_2d", and an empty
  // package skips it.
  const bool flat =
      s.get_bool("sorvid_use_2d") == true ||
      (!package.empty() && s.get_bool("sorvid_" + std::string(package) + "_use_2d") == true);
  if (flat) {
    engine::ItemDef d;
    d.description = def.description;
    d.inventory_image = def.inventory_image;
    d.groups = def.groups;
    d.on_use = def.on_use;
    l.register_craftitem(name, std::move(d));
    return;
  }
  engine::NodeDef d;
  d.description = def.description;
  d.tiles = def.tiles;
  d.groups = def.groups;
  d.on_use = def.on_use;
  d.drawtype = "nodebox";
  d.node_box.type = engine::NodeBoxDef::Type::fixed;
  d.node_box.fixed = def.node_box;
  d.walkable = false;
  d.carries_light = true;
  if (s.get_bool("sorvid_2d_inv_image") == true) d.inventory_image = def.inventory_image;
  l.register_node(name, std::move(d));
}

}  // namespace sorvid
