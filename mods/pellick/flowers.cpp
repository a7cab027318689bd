// The six flowers and their spread over grass.
#include <utility>

#include "engine/core/random.h"
#include "engine/server/abm.h"
#include "mods/grundel/grundel.h"
#include "mods/pellick/pellick.h"
#include "mods/pellick/units.h"

namespace pellick {

namespace {

using engine::Pos;

const Pos up{0, 1, 0};
// One search of the box answers steps 3 to 5: blockers, flora and grass, in this order.
const std::vector<std::string> flora{"group:flora"};
const std::vector<std::string> box_wanted{"group:flora_block", "group:flora",
                                          "grundel:dirt_with_grass"};

}  // namespace

void add_simple_flower(engine::Loader& l, const FlowerRow& row) {
  engine::NodeDef d;
  d.description = row.description;
  d.drawtype = "plantlike";
  d.waving = 1;
  d.tiles = {"pellick_" + row.name + ".png"};
  d.inventory_image = d.wield_image = "pellick_" + row.name + ".png";
  d.sunlight_propagates = true;
  d.carries_light = true;
  d.walkable = false;
  d.buildable_to = true;
  d.stack_max = 99;
  d.groups = {{"snappy", 3}, {"flammable", 2},     {"flower", 1},
              {"flora", 1},  {"attached_node", 1}, {row.colour_group, 1}};
  d.node_sounds = grundel::node_sound_leaves_defaults();
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  d.selection_box.fixed = {row.selection_box};
  l.register_node("pellick:" + row.name, std::move(d));
}

void flower_spread(engine::World& w, Pos p, engine::Node node) {
  const engine::content_t grass = w.content_id("grundel:dirt_with_grass");
  const engine::content_t under = w.get_node(p - up).content;
  if (under == w.content_id("grundel:desert_sand"))
    w.set_node(p, "grundel:dry_shrub");  // and its kind may still spread
  else if (under != grass)
    return;
  const std::optional<int> light = w.light_at(p);
  if (!light || *light < 13) return;

  // A crowd right around p already fails the count: in a meadow that is the common case,
  // and it spares the search of the whole box.
  const Pos one{1, 1, 1};
  if (w.find_nodes_in_area(p - one, p + one, flora).positions.size() > 3) return;
  const Pos r{4, 4, 4};
  const engine::FoundNodes found = w.find_nodes_in_area(p - r, p + r, box_wanted);
  if (found.counts.at("group:flora_block") > 0) return;
  if (found.counts.at("group:flora") > 3) return;
  const int grass_count = found.counts.at("grundel:dirt_with_grass");
  if (grass_count == 0) return;
  // The k-th grass node of the box, in scan order.
  int k = int(w.random().next_int(0, grass_count - 1));
  for (Pos q : found.positions) {
    if (w.get_node(q).content != grass || k-- > 0) continue;
    const Pos s = q + up;
    const std::optional<int> sl = w.light_at(s);
    if (sl && *sl >= 13 && w.get_node(s).content == engine::CONTENT_AIR)
      w.set_node(s, engine::Node{node.content, 0, 0});
    return;
  }
}

void load_flowers(engine::Loader& l) {
  for (const FlowerRow& r : datas) add_simple_flower(l, r);
}

void load_flower_spread(engine::Loader& l) {
  engine::AbmDef d;
  d.label = "Flower spread";
  d.nodenames = {"group:flora"};
  d.neighbors = {"grundel:dirt_with_grass", "grundel:desert_sand"};
  d.interval = 50;
  d.chance = 35;
  d.action = [](engine::World& w, Pos p, engine::Node n, int, int) { flower_spread(w, p, n); };
  l.register_abm(std::move(d));
}

}  // namespace pellick
