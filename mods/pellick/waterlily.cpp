// The waterlily: placed on a water surface it lands in the water cell, so the water is put
// back and the lily floats on top.
#include <utility>

#include "engine/core/random.h"
#include "mods/grundel/grundel.h"
#include "mods/pellick/pellick.h"
#include "mods/pellick/units.h"

namespace pellick {

namespace {

using engine::Pos;

const Pos up{0, 1, 0};
const std::vector<std::string> water_source{"grundel:water_source"};

}  // namespace

bool waterlily_after_place(engine::World& w, Pos p, engine::ObjectHandle placer) {
  const Pos side{1, 0, 1};
  if (w.find_nodes_in_area(p - side, p + side, water_source).positions.empty()) {
    w.remove_node(p);
    return true;
  }
  const engine::Node lily = w.get_node(p);
  w.set_node(p, "grundel:water_source");
  // The water stays whatever happens above it; the lily needs room there.
  const Pos a = p + up;
  const std::optional<engine::Node> above = w.get_node_if_loaded(a);
  if (!above || (above->content != engine::CONTENT_AIR && !w.def(*above).buildable_to)) return true;
  const std::string who = placer.player_name();
  if (w.is_protected(a, who)) {
    w.report_protection_violation(a, who);
    return true;
  }
  w.set_node(a, engine::Node{lily.content, 0, uint8_t(w.random().next_int(0, 3))});
  return false;
}

void load_waterlily(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Waterlily";
  d.drawtype = "nodebox";
  d.tiles = {"pellick_waterlily.png"};
  d.inventory_image = d.wield_image = "pellick_waterlily.png";
  d.carries_light = true;
  d.paramtype2 = engine::StateUse::facedir;
  d.liquids_pointable = true;
  d.walkable = true;
  d.buildable_to = true;
  d.groups = {{"snappy", 3}, {"flower", 1}};
  d.node_sounds = grundel::node_sound_leaves_defaults();
  d.node_box.type = engine::NodeBoxDef::Type::fixed;
  d.node_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, -0.46875, 0.5}}};
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  d.selection_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, -0.4375, 0.5}}};
  d.after_place = [](engine::World& w, Pos p, engine::ObjectHandle placer, engine::ItemStack&,
                     const engine::PointedThing&) { return waterlily_after_place(w, p, placer); };
  l.register_node("pellick:waterlily", std::move(d));
}

}  // namespace pellick
