// Gunpowder trails, lit and burning.
#include <string>
#include <utility>

#include "engine/server/raillike.h"
#include "mods/grundel/grundel.h"
#include "mods/hobbern/hobbern.h"
#include "mods/wendrix/units.h"
#include "mods/wendrix/wendrix.h"

namespace wendrix {

namespace {

// Builds what the unlit and the burning trail have in common; load_gunpowder() then adds what
// differs. Both callers list the tiles in the order straight, curved, T junction, crossing.
engine::NodeDef trail(engine::World& w, std::vector<std::string> tiles) {
  engine::NodeDef d;
  d.drawtype = "raillike";
  d.tiles = std::move(tiles);
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.is_ground_content = false;
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // A plate one sixteenth of a node high on the floor of the cell: y runs from -0.5 to -0.4375.
  d.selection_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, -0.5 + 1.0 / 16, 0.5}}};
  // Gunpowder joins only gunpowder.
  d.groups = {{"dig_immediate", 2},
              {"attached_node", 1},
              {"connect_to_raillike", engine::raillike_group(w, "gunpowder")}};
  d.node_sounds = grundel::node_sound_leaves_defaults();
  return d;
}

// Lights the 24 cells around pos with a horizontal offset (never straight above or below).
bool burning_gunpowder_timer(engine::World& w, engine::Pos pos, double) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy) {
        // Drops three of the 27 cells: the one above, the one below and pos itself. A diagonal
        // such as (1, 1, 0) stays in, which lets fire climb a step.
        if (dx == 0 && dz == 0) continue;
        // burn() ignores cells that are already burning, so a neighbour's fuse isn't restarted.
        burn(w, pos + engine::Pos{dx, dy, dz});
      }
  w.remove_node(pos);
  return false;
}

}  // namespace

void load_gunpowder(engine::Loader& l) {
  engine::World& w = l.world();
  engine::NodeDef d =
      trail(w, {"wendrix_gunpowder_straight.png", "wendrix_gunpowder_curved.png",
                "wendrix_gunpowder_t_junction.png", "wendrix_gunpowder_crossing.png"});
  d.description = "Gun Powder";
  d.inventory_image = d.wield_image = "wendrix_gunpowder_inventory.png";
  d.on_punch = [](engine::World& ww, engine::Pos pos, engine::Node, engine::ObjectHandle puncher,
                  const engine::PointedThing&) {
    // Unlike the explosive's own punch handler, this goes through burn(), so a torch gives
    // gunpowder the same one-second timer as a blast or a burning neighbour does.
    if (torch_punch_allowed(ww, pos, puncher)) burn(ww, pos);
  };
  d.blast_handler = [](engine::World& ww, engine::Pos pos, double) { burn(ww, pos); };
  l.register_node(GUNPOWDER, std::move(d));

  engine::NodeDef b = trail(w, {"wendrix_gunpowder_burning_straight_animated.png",
                                "wendrix_gunpowder_burning_curved_animated.png",
                                "wendrix_gunpowder_burning_t_junction_animated.png",
                                "wendrix_gunpowder_burning_crossing_animated.png"});
  b.extras.set("animation", hobbern::TileAnimation{});
  b.light_source = 5;
  b.drop.item = "";
  b.on_timer = burning_gunpowder_timer;
  // This handler does nothing, so it neither relights the cell nor restarts its timer.
  b.blast_handler = [](engine::World&, engine::Pos, double) {};
  l.register_node(GUNPOWDER_BURNING, std::move(b));
}

void load_boom(engine::Loader& l) {
  engine::NodeDef d;
  d.drawtype = "plantlike";
  d.tiles = {"wendrix_boom.png"};
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.light_source = grundel::LIGHT_MAX;
  d.walkable = false;
  d.drop.item = "";
  d.groups = {{"dig_immediate", 3}};
  // The handler only clears the flash. Registration starts no timer, so whoever places the node
  // must also start one, or the light stays.
  d.on_timer = [](engine::World& w, engine::Pos pos, double) {
    w.remove_node(pos);
    return false;
  };
  d.blast_handler = [](engine::World&, engine::Pos, double) {};
  l.register_node(BOOM, std::move(d));
}

}  // namespace wendrix
