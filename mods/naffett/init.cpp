/*
 * Registers the frame, the pedestal, their display entity, the recipes and the periodic restore.
 * Both nodes get their callbacks from holder, which changes the "item" text in the node's metadata
 * and leaves the display to show and drop. The metadata is what counts: a display is derived from
 * it and can be removed and rebuilt at will, so the text must be written before show is called.
 */
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/inventory/metadata.h"
#include "engine/server/abm.h"
#include "mods/grundel/grundel.h"
#include "mods/naffett/display.h"
#include "mods/naffett/naffett.h"
#include "mods/vellip/vellip.h"

namespace naffett {

namespace {

using engine::Pos;

engine::NodeBoxDef boxes(std::vector<engine::Aabb> list) {
  engine::NodeBoxDef b;
  b.type = engine::NodeBoxDef::Type::fixed;
  b.fixed = std::move(list);
  return b;
}

// What both nodes share: hover text after placing, the item on right-click, a new display on
// punch, the item back when the node goes.
engine::NodeDef holder(engine::Loader& l, std::string host, const std::string& hover) {
  engine::NodeDef d;
  d.drawtype = "nodebox";
  d.carries_light = true;
  d.node_sounds = grundel::node_sound_defaults();
  // The callbacks capture by copy because they live on in the node definition after holder has
  // returned.
  d.after_place = [hover](engine::World& w, Pos p, engine::ObjectHandle, engine::ItemStack&,
                          const engine::PointedThing&) {
    if (engine::NodeMeta* m = w.meta(p)) m->set_string("infotext", hover);
    return false;
  };
  d.on_right_click = [host](engine::World& w, Pos p, engine::Node, engine::ObjectHandle clicker,
                            engine::ItemStack stack, const engine::PointedThing&) {
    if (w.is_protected(p, clicker.player_name())) return stack;
    engine::NodeMeta* m = w.meta(p);
    if (!m) return stack;
    // Tests the text and not the parsed stack, so an unreadable item also goes to drop, which
    // keeps it, and is never overwritten by what the player holds.
    if (!m->get_string("item").empty()) {
      drop(w, p, host);
      return stack;
    }
    // Takes one item and hands the rest back: from 10 torches one is stored and 9 return. An empty
    // hand stores an empty text, for which show spawns nothing.
    m->set_string("item", stack.take(1).to_string());
    show(w, p);
    return stack;
  };
  d.on_punch = [](engine::World& w, Pos p, engine::Node, engine::ObjectHandle,
                  const engine::PointedThing&) { show(w, p); };
  // The host name comes from the capture, so drop need not ask which node is at p. It does still
  // need the metadata there to find the item.
  d.on_destruction = [host](engine::World& w, Pos p) { drop(w, p, host); };
  // A display is placed from the facing at the time of show, so turning the node would leave it at
  // the old side; rotation is refused where the tool's package is present.
  if (l.world().package_present("vellip")) vellip::set_handler(d, vellip::disallow);
  return d;
}

engine::NodeDef frame_def(engine::Loader& l) {
  engine::NodeDef d = holder(l, FRAME, "Item frame (right-click to add/remove item)");
  d.description = "Item frame";
  // A slab one sixteenth thick at the back of the cell. For facing 0 the display's offset of 6.5 /
  // 16 puts it just in front of the slab's face at 7 / 16.
  d.node_box = boxes({{{-0.5, -0.5, 7.0 / 16}, {0.5, 0.5, 0.5}}});
  d.selection_box = d.node_box;
  d.collision_box = d.node_box;
  d.tiles = {"naffett_frame.png"};
  d.inventory_image = "naffett_frame.png";
  d.wield_image = "naffett_frame.png";
  d.paramtype2 = engine::StateUse::facedir;
  d.sunlight_propagates = true;
  d.legacy_wallmounted = true;
  d.groups = {{"choppy", 2}, {"dig_immediate", 2}};
  return d;
}

engine::NodeDef pedestal_def(engine::Loader& l) {
  engine::NodeDef d = holder(l, PEDESTAL, "Pedestal (right-click to add/remove item)");
  d.description = "Pedestal";
  constexpr double u = 1.0 / 16;
  d.node_box = boxes({
      {{-7 * u, -8 * u, -7 * u}, {7 * u, -7 * u, 7 * u}},  // base plate
      {{-6 * u, -7 * u, -6 * u}, {6 * u, -6 * u, 6 * u}},  // second plate
      {{-4 * u, -6 * u, -4 * u}, {4 * u, 11 * u, 4 * u}},  // pillar
      {{-7 * u, 11 * u, -7 * u}, {7 * u, 12 * u, 7 * u}},  // top plate
  });
  d.collision_box = d.node_box;
  // One box around all the parts. Its top at 12 / 16 lies above the cell's edge at 8 / 16, so the
  // pedestal reaches into the cell above, where its display floats and its item is thrown.
  d.selection_box = boxes({{{-7 * u, -8 * u, -7 * u}, {7 * u, 12 * u, 7 * u}}});
  d.tiles = {"naffett_pedestal.png"};
  d.groups = {{"cracky", 3}};
  return d;
}

// Brings a lost display back; any object standing in the search area postpones it.
void register_restore(engine::Loader& l) {
  engine::AbmDef a;
  a.label = "naffett: restore displays";
  a.nodenames = {FRAME, PEDESTAL};
  a.interval = 15;
  a.chance = 1;
  a.action = [](engine::World& w, Pos p, engine::Node node, int, int) {
    // The display is itself an object in this area, so a node that still has one is left alone
    // instead of being rebuilt every 15 seconds.
    if (w.objects_within(search_centre(w.node_name(node), p), SEARCH_RADIUS).empty()) show(w, p);
  };
  l.register_abm(std::move(a));
}

void register_recipes(engine::Loader& l) {
  const std::string s = "grundel:stick";
  const std::string st = "grundel:stone";
  l.register_craft(
      engine::CraftRecipe::shaped(FRAME, {{s, s, s}, {s, "grundel:paper", s}, {s, s, s}}));
  l.register_craft(
      engine::CraftRecipe::shaped(PEDESTAL, {{st, st, st}, {"", st, ""}, {st, st, st}}));
}

}  // namespace

void load(engine::Loader& l) {
  l.register_node(FRAME, frame_def(l));
  l.register_node(PEDESTAL, pedestal_def(l));
  register_display(l);
  register_recipes(l);
  register_restore(l);
}

}  // namespace naffett
