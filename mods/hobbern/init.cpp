/*
 * Registers the flame node and the periodic actions that light, burn and put out fire. The actions
 * just set and remove nodes; the node's construction and destruction callbacks then queue a
 * recount of the area's flames, so sounds follow without any action calling the sound code. The
 * disable_fire setting is read once, during load, and decides which actions exist.
 */
#include <utility>

#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/server/abm.h"
#include "engine/server/sound.h"
#include "mods/hobbern/hobbern.h"

namespace hobbern {

namespace {

void register_flame(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Fire";
  d.drawtype = "firelike";
  d.tiles = {"hobbern_basic_flame_animated.png"};
  d.extras.set("animation", TileAnimation{});
  d.inventory_image = "hobbern_basic_flame.png";
  d.light_source = 14;
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.buildable_to = true;
  d.drop.item = "";
  // The igniter group is what the ignite action requires beside its fuel, so a flame can pass fire
  // on.
  d.groups = {{"igniter", 2}, {"dig_immediate", 3}};
  d.damage_per_second = 4;
  // Deferred, so that the count sees the finished change.
  d.on_construction = [](engine::World& w, engine::Pos p) {
    w.after(0, [p](engine::World& ww) { on_flame_add_at(ww, p); });
  };
  d.on_destruction = [](engine::World& w, engine::Pos p) {
    w.after(0, [p](engine::World& ww) { on_flame_remove_at(ww, p); });
  };
  // Explosions leave flames in place.
  d.blast_handler = [](engine::World&, engine::Pos, double) {};
  l.register_node(flame, std::move(d));
}

// Shared start for actions that run on flames. The caller must still fill in label and action
// before registering.
engine::AbmDef flame_action(double interval, int chance) {
  engine::AbmDef a;
  a.nodenames = {flame};
  a.interval = interval;
  a.chance = chance;
  return a;
}

void register_actions(engine::Loader& l) {
  // An unset or malformed value reads as false, so fire stays enabled.
  if (l.world().settings().get_bool("disable_fire").value_or(false)) {
    engine::AbmDef a = flame_action(3, 2);
    a.label = "Remove disabled fire";
    a.action = [](engine::World& w, engine::Pos p, engine::Node, int, int) { w.remove_node(p); };
    l.register_abm(std::move(a));
    // Leaving here keeps ignition and burning unregistered, so nothing in this package lights new
    // flames.
    return;
  }

  engine::AbmDef out = flame_action(3, 2);
  out.label = "Extinguish flame";
  out.neighbors = {"group:puts_out_fire"};
  out.action = [](engine::World& w, engine::Pos p, engine::Node, int, int) {
    w.remove_node(p);
    engine::SoundParams params;
    params.pos = engine::Vec3{double(p.x), double(p.y), double(p.z)};
    params.max_hear_distance = 16;
    w.sound_play({"hobbern_extinguish_flame", 0.25, 1.0}, params);
  };
  l.register_abm(std::move(out));

  engine::AbmDef ignite;
  ignite.label = "Ignite flame";
  ignite.nodenames = {"group:flammable"};
  ignite.neighbors = {"group:igniter"};
  ignite.interval = 7;
  ignite.chance = 16;
  ignite.action = [](engine::World& w, engine::Pos p, engine::Node, int, int) {
    // The search is around the fuel, not around the cell the flame would take: one water node
    // touching the wood stops it from lighting.
    if (flame_should_extinguish(w, p)) return;
    // Fuel with no air cell around it stays unlit.
    if (const std::optional<engine::Pos> q = find_pos_for_flame_around(w, p)) w.set_node(*q, flame);
  };
  l.register_abm(std::move(ignite));

  engine::AbmDef burn = flame_action(5, 16);
  burn.label = "Remove flammable nodes";
  burn.action = [](engine::World& w, engine::Pos p, engine::Node, int, int) {
    const std::optional<engine::Pos> q = w.find_node_near(p, 1, {"group:flammable"});
    if (!q) {
      w.remove_node(p);
      return;
    }
    // The draw comes after the fuel check, so a flame without fuel goes at once, while fuel is
    // lost in one run out of four.
    if (!w.random().one_in(4)) return;
    w.remove_node(*q);
    // Must follow the removal, since nodes above can drop only once the cell is free.
    w.check_for_falling(*q);
  };
  l.register_abm(std::move(burn));
}

}  // namespace

std::optional<engine::Pos> find_pos_for_flame_around(const engine::World& w, engine::Pos p) {
  return w.find_node_near(p, 1, {"air"});
}

std::optional<engine::Pos> flame_should_extinguish(const engine::World& w, engine::Pos p) {
  return w.find_node_near(p, 1, {"group:puts_out_fire"});
}

void load(engine::Loader& l) {
  register_flame(l);
  register_actions(l);
}

}  // namespace hobbern
