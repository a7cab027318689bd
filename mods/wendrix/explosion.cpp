// The explosion: one bulk read of the box, each cell judged by its content id, then the
// objects, the drops and the smoke.
#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/map/map_buffer.h"
#include "engine/server/sound.h"
#include "mods/carrowby/carrowby.h"
#include "mods/hobbern/hobbern.h"
#include "mods/wendrix/wendrix.h"

namespace wendrix {

namespace {

// The result is indexed by content id, so judging a cell takes one array access. Skipped ids keep
// their default entry without known being set, which destroy() answers with removal and no drops.
std::vector<NodeData> build_cid_data(const engine::World& w) {
  const engine::Registry& reg = w.registry();
  std::vector<NodeData> out(reg.node_count());
  for (size_t i = 0; i < out.size(); ++i) {
    const auto id = engine::content_t(i);
    if (id == engine::CONTENT_UNKNOWN || id == engine::CONTENT_IGNORE || reg.is_unknown(id))
      continue;
    const engine::NodeDef& def = reg.node(id);
    NodeData& d = out[i];
    d.known = true;
    d.name = reg.name(id);
    if (const auto it = def.groups.find("flammable"); it != def.groups.end() && it->second > 0)
      d.flammable = it->second;
    // Points at the handler inside the definition instead of copying it, so the definition must
    // outlive the table.
    if (def.blast_handler) d.blast = &def.blast_handler;
  }
  return out;
}

// The order of the branches decides: protection beats everything, a blast handler beats
// flammability, and only a plain node is removed with drops. A flammable node with a handler is
// therefore left to its handler.
void destroy(engine::World& w, engine::Pos p, engine::Node node, const std::vector<NodeData>& data,
             bool disable_drops, DropCollection& drops) {
  if (w.is_protected(p, "")) return;
  const NodeData* d = node.content < data.size() ? &data[node.content] : nullptr;
  if (!d || !d->known) {
    w.remove_node(p);
    return;
  }
  if (d->blast) {
    (*d->blast)(w, p, 1.0);
    return;
  }
  if (d->flammable) {
    w.set_node(p, hobbern::flame);
    return;
  }
  // node is a copy taken from the buffer, so its drops can still be worked out after the cell is
  // emptied.
  w.remove_node(p);
  if (disable_drops) return;
  for (const engine::ItemStack& s : w.drops_of(node, "")) add_drop(w, drops, s);
}

// A spot for a thrown stack: the explosion's height, a column within the radius whose node
// lets the item through, else the centre column.
engine::Vec3 rand_pos(engine::World& w, engine::Pos centre, int radius) {
  // Five tries, then the centre. Ignored and unknown content is ruled out before its definition is
  // looked up.
  for (int i = 0; i < 5; ++i) {
    const engine::Pos q{int32_t(centre.x + w.random().next_int(-radius, radius)), centre.y,
                        int32_t(centre.z + w.random().next_int(-radius, radius))};
    const engine::Node n = w.get_node(q);
    if (n.content == engine::CONTENT_IGNORE || w.registry().is_unknown(n.content) ||
        n.content == engine::CONTENT_UNKNOWN)
      continue;
    if (!w.def(n).walkable) return engine::Vec3(q);
  }
  return engine::Vec3(centre);
}

void add_effects(engine::World& w, engine::Vec3 pos, int radius) {
  engine::ParticleSpawnerDef s;
  s.amount = 128;
  s.time = 1;
  const double h = radius / 2.0;
  s.minpos = pos - engine::Vec3{h, h, h};
  s.maxpos = pos + engine::Vec3{h, h, h};
  s.minvel = {-20, -20, -20};
  s.maxvel = {20, 20, 20};
  s.minexptime = 1;
  s.maxexptime = 3;
  s.minsize = 8;
  s.maxsize = 16;
  s.texture = "wendrix_smoke.png";
  w.add_particle_spawner(s);
}

}  // namespace

const std::map<std::string, int, std::less<>>& loss_prob() {
  static const std::map<std::string, int, std::less<>> table = {{"grundel:cobble", 3},
                                                                {"grundel:dirt", 4}};
  return table;
}

// The reference leads into the package state. Until the registries are frozen, another call fills
// the same vector anew, so a result should not be held across calls.
const std::vector<NodeData>& cid_data(engine::World& w) {
  State& st = w.package_state<State>();
  if (st.cid_data_built) return st.cid_data;
  // Before the registries are frozen a later registration could still be missing: such a
  // table is used once and not kept.
  st.cid_data = build_cid_data(w);
  st.cid_data_built = w.registry().frozen();
  return st.cid_data;
}

// A single draw decides a whole stack: two cobble are lost or kept together. An item without an
// entry in the loss table makes no draw, so it does not shift the random sequence.
void add_drop(engine::World& w, DropCollection& drops, const engine::ItemStack& item) {
  if (item.empty()) return;
  const auto& loss = loss_prob();
  if (const auto it = loss.find(item.name()); it != loss.end() && w.random().one_in(it->second))
    return;
  auto found = drops.find(item.name());
  if (found == drops.end()) {
    // Keeps the first stack as a sample of one and the total in count, so the total can exceed
    // what a stack holds. Later stacks of that name add only their number.
    engine::ItemStack one = item;
    one.set_count(1);
    found = drops.emplace(item.name(), CollectedDrop{std::move(one), 0}).first;
  }
  found->second.count += item.count();
}

DropCollection explode(engine::World& w, engine::Vec3 pos, int radius, bool disable_drops) {
  DropCollection drops;
  if (!active(w) || radius < 0) return drops;
  const std::vector<NodeData>& data = cid_data(w);
  const engine::Pos c = engine::round_to_node(pos);
  const engine::Pos r{radius, radius, radius};
  const engine::MapBuffer buf = w.read_buffer(c - r, c + r);
  const engine::VoxelArea& area = buf.area();
  const auto& content = buf.content();
  const engine::content_t air = engine::CONTENT_AIR;
  // The seed is the whole second, so two explosions of equal radius in the same second get the
  // same ragged edge.
  engine::PseudoRandom shape(uint64_t(w.wall_clock_seconds()));
  for (int z = -radius; z <= radius; ++z)
    for (int y = -radius; y <= radius; ++y)
      for (int x = -radius; x <= radius; ++x) {
        // Drawn before anything is skipped, so each number in the sequence belongs to a fixed
        // offset, whatever the map holds there.
        const int64_t k = shape.next(-radius, radius);
        if (!inside_blast(x, y, z, radius, k)) continue;
        const engine::Pos p{c.x + x, c.y + y, c.z + z};
        if (!area.contains(p)) continue;  // outside the usable map
        const size_t i = area.index(p);
        const engine::content_t id = content[i];
        // "ignore" is outside the loaded map: skipped like air.
        if (id == air || id == engine::CONTENT_IGNORE) continue;
        destroy(w, p, engine::Node{id, buf.light()[i], buf.state()[i]}, data, disable_drops, drops);
      }
  return drops;
}

void entity_physics(engine::World& w, engine::Vec3 pos, double damage_radius) {
  if (!active(w)) return;
  for (engine::ObjectHandle o : w.objects_within(pos, damage_radius)) {
    const engine::Vec3 op = o.get_pos();
    // Closer than one node counts as one node, which bounds both formulas: damage radius 6 gives
    // at most 24 health and 60 speed. At distance 5 the loss is 24 / 5 = 4.8, rounded to 5.
    const double dist = std::max(1.0, op.distance(pos));
    if (!o.is_player()) {
      // Straight up from the very centre, where no direction away exists.
      engine::Vec3 dir = op - pos;
      dir = dir.length() > 0 ? dir.normalized() : engine::Vec3{0, 1, 0};
      // The push comes before the health loss, because an object can be gone once its health runs
      // out.
      o.set_velocity(o.get_velocity() + dir * (10 * damage_radius / dist));
    }
    const int loss = int(std::lround(4 * damage_radius / dist));
    o.set_hp(o.get_hp() - loss);
  }
}

void eject_drops(engine::World& w, const DropCollection& drops, engine::Vec3 pos, int radius) {
  if (!active(w)) return;
  const engine::Pos c = engine::round_to_node(pos);
  for (const auto& [name, drop] : drops) {
    // At least 1, so that left shrinks each round. With a stack limit of 99, a count of 150 gives
    // stacks of 99 and 51.
    const int64_t max = std::max(1, drop.item.stack_max(w.registry()));
    for (int64_t left = drop.count; left > 0; left -= max) {
      engine::ItemStack stack = drop.item;
      stack.set_count(int(std::min(left, max)));
      engine::ObjectHandle obj = w.throw_item(rand_pos(w, c, radius), stack);
      // A stack that could not be thrown is given up; left still shrinks.
      if (!obj.valid()) continue;
      if (auto* item = obj.entity_as<carrowby::ItemEntity>()) item->collect = true;
      obj.set_acceleration({0, -10, 0});
      obj.set_velocity(
          {double(w.random().next_int(-3, 3)), 10, double(w.random().next_int(-3, 3))});
    }
  }
}

void boom(engine::World& w, engine::Vec3 pos, int radius, double damage_radius,
          bool disable_drops) {
  if (!active(w)) return;
  engine::SoundParams sp;
  sp.pos = pos;
  sp.max_hear_distance = 80;
  w.sound_play({"wendrix_explode", 1.5, 1.0}, sp);
  const engine::Pos c = engine::round_to_node(pos);
  // The flash node stands in the centre cell during the destruction; its blast handler
  // does nothing, so it stays until its own timer.
  w.set_node(c, BOOM);
  w.timer_start(c, 0.5);
  const DropCollection drops = explode(w, pos, radius, disable_drops);
  // Objects are hit before the drops are thrown, so the explosion neither pushes nor destroys its
  // own drops.
  entity_physics(w, pos, damage_radius);
  if (!disable_drops) eject_drops(w, drops, pos, radius);
  add_effects(w, pos, radius);
}

}  // namespace wendrix
