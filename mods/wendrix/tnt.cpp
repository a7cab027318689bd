// The explosive block and its burning twin.
#include <string>
#include <utility>

#include "engine/server/sound.h"
#include "mods/grundel/grundel.h"
#include "mods/hobbern/hobbern.h"
#include "mods/ulvarics/ulvarics.h"
#include "mods/wendrix/units.h"
#include "mods/wendrix/wendrix.h"

namespace wendrix {

// The values the node callbacks need are copied into locals, because those callbacks outlive the
// caller's def. A refusal returns before def is changed.
bool register_tnt(engine::Loader& l, std::string_view name, TntDef& def) {
  if (!active(l.world())) return false;
  // One leading colon is dropped because both registrations below put one in front again;
  // ":other:big" and "other:big" give the same nodes.
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  if (name.empty() || !def.radius) return false;
  // A radius of 5 becomes 10.0, which the caller can read from def afterwards.
  if (!def.damage_radius) def.damage_radius = 2.0 * *def.radius;
  const std::string base(name);
  const int radius = *def.radius;
  const double damage_radius = *def.damage_radius;
  const bool disable_drops = def.disable_drops;

  engine::NodeDef d;
  d.description = def.description;
  d.tiles = {def.tiles.top,  def.tiles.bottom, def.tiles.side,
             def.tiles.side, def.tiles.side,   def.tiles.side};
  d.is_ground_content = false;
  // The tnt group is what burn() and the ignition ABM look for; the twin below has no groups, so
  // neither of them touches it.
  d.groups = {{"dig_immediate", 2}, {"ulvaric", 2}, {"tnt", 1}};
  d.node_sounds = grundel::node_sound_wood_defaults();
  d.on_punch = [base](engine::World& w, engine::Pos pos, engine::Node, engine::ObjectHandle puncher,
                      const engine::PointedThing&) {
    if (!torch_punch_allowed(w, pos, puncher)) return;
    play_at(w, pos, {"wendrix_ignite", 1.0, 1.0});
    w.set_node(pos, base + "_burning");
    // A torch gives four seconds; burn(), used for blasts, flames and trails, gives one.
    w.timer_start(pos, 4);
  };
  d.blast_handler = [](engine::World& w, engine::Pos pos, double) { burn(w, pos); };
  ulvaric::SignalRecord rec;
  rec.effector = ulvaric::Effector{};
  // A signal sets the block off at once, with no burning twin and no fuse.
  rec.effector->action_on = [radius, damage_radius, disable_drops](engine::World& w,
                                                                   engine::Pos pos, engine::Node,
                                                                   const ulvaric::Link&) {
    boom(w, engine::Vec3(pos), radius, damage_radius, disable_drops);
  };
  d.extras.set(std::string(ulvaric::RECORD_KEY), std::move(rec));
  l.register_node(":" + base, std::move(d));

  engine::NodeDef b;
  b.tiles = {def.tiles.burning, def.tiles.bottom, def.tiles.side,
             def.tiles.side,    def.tiles.side,   def.tiles.side};
  b.extras.set("animation", hobbern::TileAnimation{});
  b.extras.set("animated_tiles", std::vector<int>{0});  // the top only
  b.carries_light = true;
  b.light_source = 5;
  b.drop.item = "";
  b.node_sounds = grundel::node_sound_wood_defaults();
  b.on_timer = [radius, damage_radius, disable_drops](engine::World& w, engine::Pos pos, double) {
    boom(w, engine::Vec3(pos), radius, damage_radius, disable_drops);
    return false;
  };
  // A lit explosive keeps its own fuse.
  b.blast_handler = [](engine::World&, engine::Pos, double) {};
  l.register_node(":" + base + "_burning", std::move(b));
  return true;
}

void load_tnt(engine::Loader& l) {
  TntDef def;
  def.description = "TNT";
  // This is read from the State, so load() must have stored the radius before it calls this
  // function.
  def.radius = w_radius(l.world());
  def.tiles.burning = "wendrix_top_burning_animated.png";
  register_tnt(l, TNT, def);
}

}  // namespace wendrix
