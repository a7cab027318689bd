// The two mushrooms and their spread into dark corners by day.
#include <utility>

#include "engine/server/abm.h"
#include "mods/grundel/grundel.h"
#include "mods/pellick/pellick.h"
#include "mods/pellick/units.h"

namespace pellick {

namespace {

using engine::Pos;

const Pos up{0, 1, 0};
const std::vector<std::string> air{"air"};

void register_mushroom(engine::Loader& l, const char* name, const char* description,
                       int eat_value) {
  engine::NodeDef d;
  d.description = description;
  d.drawtype = "plantlike";
  const std::string texture = std::string("pellick_") + name + ".png";
  d.tiles = {texture};
  d.inventory_image = d.wield_image = texture;
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.buildable_to = true;
  // Without the flora group, a mushroom neither triggers the flower spread nor counts towards its
  // crowd limit.
  d.groups = {{"snappy", 3}, {"flammable", 3}, {"attached_node", 1}, {"mushroom", 1}};
  d.node_sounds = grundel::node_sound_leaves_defaults();
  // The value is captured by copy, because the callback runs long after this function has
  // returned.
  d.on_use = [eat_value](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
                         const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    return w.eat(eat_value, "", std::move(stack), user);
  };
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // The box covers the lower half of the cell, 0.6 wide.
  d.selection_box.fixed = {{{-0.3, -0.5, -0.3}, {0.3, 0, 0.3}}};
  l.register_node(std::string("pellick:") + name, std::move(d));
}

}  // namespace

void mushroom_spread(engine::World& w, Pos p, engine::Node node) {
  // The whole cube around the ground under the mushroom, that cell included.
  const std::optional<Pos> q = w.find_node_near(p - up, 1, air, true);
  // Only this one cell is tried in a run: if it fails a check below, no other air cell is looked
  // for. With the mushroom at {0, 1, 0}, air at {0, 0, -1} over stone ends the run even if a dark
  // cell on soil is near.
  if (!q || !grundel::is_day(w)) return;
  const std::optional<engine::Node> at = w.get_node_if_loaded(*q);
  const std::optional<engine::Node> ground = w.get_node_if_loaded(*q - up);
  // Any soil level above 0 will do; an unloaded cell or ground ends the run.
  if (!at || !ground || engine::group_of(w.def(*ground).groups, "soil") <= 0) return;
  // Unknown light counts as 15, thus as too bright. Light 8 still passes, 9 does not.
  if (at->content != engine::CONTENT_AIR || w.light_at(*q).value_or(15) > 8) return;
  w.set_node(*q, engine::Node{node.content, 0, 0});
}

void load_mushrooms(engine::Loader& l) {
  // The last argument is the change in health when eaten: brown takes 10 to 12, red takes 20 to
  // 14.
  register_mushroom(l, "mushroom_brown", "Brown Mushroom", 2);
  register_mushroom(l, "mushroom_red", "Red Mushroom", -6);

  engine::AbmDef d;
  d.label = "Mushroom spread";
  // Matches both mushrooms through the group set at registration; ground, light and time of day
  // are left to mushroom_spread.
  d.nodenames = {"group:mushroom"};
  d.interval = 50;
  d.chance = 35;
  d.action = [](engine::World& w, Pos p, engine::Node n, int, int) { mushroom_spread(w, p, n); };
  l.register_abm(std::move(d));
}

}  // namespace pellick
