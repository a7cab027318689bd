#include <algorithm>
#include <cmath>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/digest.h"
#include "engine/core/value.h"
#include "engine/inventory/inventory.h"
#include "engine/objects/objects.h"
#include "engine/objects/properties.h"
#include "engine/server/sound.h"
#include "mods/carrowby/carrowby.h"

namespace carrowby {

namespace {

using engine::Node;
using engine::Pos;
using engine::Vec3;
using engine::World;

// Seconds of age that make a resting stack's saved text worth writing again.
constexpr double SAVED_AGE_STEP = 30;

bool registered(const World& w, Node n) {
  return !w.registry().is_unknown(n.content);
}

// The stack maximum of an item; 1 for an item nothing registers.
int max_of(const World& w, const engine::ItemStack& s) {
  return w.item_def(s.name()) ? s.stack_max(w.registry()) : 1;
}

std::string name_count(const std::string& name, int count) {
  return name + " " + std::to_string(count);
}

// A cell that is not loaded or holds a node nothing registers reads as dirt: never a liquid.
struct Cell {
  const engine::NodeDef* def = nullptr;
  uint8_t state = 0;  // the liquid level of flowing nodes
};
Cell cell_or_dirt(const World& w, Pos p) {
  std::optional<Node> n = w.get_node_if_loaded(p);
  if (n && registered(w, *n)) return {&w.def(*n), n->state};
  return {w.node_def("grundel:dirt"), 0};
}

bool is_flowing(const engine::NodeDef* d) {
  return d && d->liquidtype == engine::LiquidType::flowing;
}
bool is_source(const engine::NodeDef* d) {
  return d && d->liquidtype == engine::LiquidType::source;
}

bool inside_limits(Vec3 p) {
  auto in = [](double c) { return c > MAP_LIMIT_LOW && c < MAP_LIMIT_HIGH; };
  return in(p.x) && in(p.y) && in(p.z);
}

void burn(World& w, Vec3 p) {
  engine::SoundParams sp;
  sp.pos = p;
  sp.gain = 0.5;
  sp.max_hear_distance = 6;
  w.sound_play({"carrowby_lava"}, sp);
  engine::ParticleSpawnerDef smoke;
  smoke.amount = 1;
  smoke.time = 0.25;
  smoke.minpos = smoke.maxpos = p;
  smoke.minvel = {-1, 2, -1};
  smoke.maxvel = {1, 5, 1};
  smoke.minacc = {-4, -4, -4};
  smoke.maxacc = {4, 4, 4};
  smoke.minexptime = 1;
  smoke.maxexptime = 3;
  smoke.minsize = 1;
  smoke.maxsize = 4;
  smoke.texture = "wendrix_smoke.png";
  w.add_particle_spawner(smoke);
}

// The four horizontal neighbours in the order they are visited, with the sign each gives.
struct Side {
  Pos offset;
  int sign;
  bool x_axis;
};
constexpr Side drift_sides[] = {
    {{-1, 0, 0}, -1, true}, {{1, 0, 0}, 1, true}, {{0, 0, -1}, -1, false}, {{0, 0, 1}, 1, false}};

}  // namespace

Vec3 drift_direction(const World& w, Pos p) {
  const Cell here = cell_or_dirt(w, p);
  if (!here.def || engine::group_of(here.def->groups, "liquid") == 0) return {};
  const bool source = is_source(here.def), flowing = is_flowing(here.def);
  const int level = here.state;
  double x = 0, z = 0;
  for (const Side& s : drift_sides) {
    const Cell near = cell_or_dirt(w, p + s.offset);
    const engine::NodeDef* m = near.def;
    int c = 0;
    if (source) {
      if (is_flowing(m)) c = 1;
    } else if (flowing) {
      if (is_source(m)) {
        c = -1;
      } else if (is_flowing(m)) {
        const int other = near.state;
        const int diff = std::abs(other - level);
        if (other < level) c = diff <= 6 ? 1 : -1;
        if (other > level) c = diff <= 6 ? -1 : 1;
      }
    }
    (s.x_axis ? x : z) += c * s.sign;
  }
  return Vec3{x, 0, z}.normalized();
}

void ItemEntity::set_size(double visual, double half) {
  engine::ObjectProperties* p = self().properties_mut();
  if (!p) return;
  p->visual_size = {visual, visual, visual};
  p->collisionbox = {{-half, -half, -half}, {half, half, half}};
  p->selectionbox = p->collisionbox;
}

void ItemEntity::set_item(std::string_view item) {
  World& w = world();
  engine::ItemStack stack = engine::ItemStack::parse(item);
  if (stack.empty()) {
    // Nothing to carry or draw: the item stays invisible until it is taken or expires.
    itemstring.clear();
    return;
  }
  const int max = max_of(w, stack);
  if (stack.count() > max) {
    stack = engine::ItemStack(stack.name(), max);
    itemstring = name_count(stack.name(), max);
  } else {
    itemstring = stack.to_string();
  }
  const double s = item_size(stack.count(), max);
  set_size(s, s);
  engine::ObjectProperties* p = self().properties_mut();
  if (!p) return;
  const engine::ItemDef* def = w.item_def(stack.name());
  p->is_visible = true;
  p->textures = {stack.name()};
  p->automatic_rotate = 1;
  p->infotext = def ? def->description : "";
}

bool ItemEntity::try_merge_with(const engine::ItemStack& own, engine::ObjectHandle other) {
  ItemEntity* r = other.entity_as<ItemEntity>();
  if (!r || r == this || own.empty()) return false;
  World& w = world();
  const engine::ItemStack theirs = engine::ItemStack::parse(r->itemstring);
  // Names only: wear and metadata are not compared, and the merged texts carry neither.
  if (theirs.empty() || theirs.name() != own.name()) return false;
  const int max = max_of(w, theirs);
  if (theirs.count() >= max) return false;
  const int total = own.count() + theirs.count();
  const std::string& name = own.name();
  if (total <= max) {
    r->itemstring = name_count(name, total);
    const double s = item_size(total, max);
    r->set_size(s, s);
    // Lifted by its growth, so it keeps resting on the node below.
    other.set_pos(other.get_pos() + Vec3{0, double(own.count()) / max * 0.15, 0});
    self().remove();
    return true;
  }
  r->itemstring = name_count(name, max);
  r->set_size(0.4, 0.3);
  other.set_pos(other.get_pos() + Vec3{0, double(max - theirs.count()) / max * 0.15, 0});
  itemstring = name_count(name, total - max);
  const double s = item_size(total - max, max);
  set_size(s, s);
  return false;
}

void ItemEntity::on_activate(std::string_view saved, double dtime_unloaded) {
  if (!(std::isfinite(dtime_unloaded) && dtime_unloaded > 0)) dtime_unloaded = 0;
  if (saved.substr(0, 6) == "return") {
    // Saved data is outside input: a record with a field of the wrong kind sets nothing.
    std::optional<engine::Value> v = engine::deserialize(saved);
    if (v && v->is_table()) {
      const engine::Value& is = (*v)["itemstring"];
      const engine::Value& a = (*v)["age"];
      const engine::Value& by = (*v)["dropped_by"];
      const bool age_ok =
          a.is_nil() || (a.is_number() && std::isfinite(a.as_number()) && a.as_number() >= 0);
      if (is.is_string() && age_ok && (by.is_nil() || by.is_string())) {
        itemstring = is.as_string();
        age = (a.is_nil() ? 0 : a.as_number()) + dtime_unloaded;
        if (by.is_string()) dropped_by = by.as_string();
      }
    }
  } else {
    itemstring = std::string(saved);
  }
  engine::ObjectHandle me = self();
  me.set_armor_groups({{"immortal", 1}});
  me.set_velocity({0, 2, 0});
  me.set_acceleration({0, GRAVITY, 0});
  set_item(itemstring);
}

std::string ItemEntity::on_save() {
  engine::Value t = engine::Value::table();
  t.set("itemstring", itemstring);
  t.set("age", age);
  if (dropped_by) t.set("dropped_by", *dropped_by);
  return engine::serialize(t);
}

// The age is written again once it has moved on by SAVED_AGE_STEP: a stack lying still is
// not saved again every round for its clock alone.
std::optional<uint64_t> ItemEntity::saved_digest() {
  engine::Digest d;
  d.add(itemstring).add_coarse(age, SAVED_AGE_STEP).add(dropped_by.has_value());
  if (dropped_by) d.add(*dropped_by);
  return d.value();
}

void ItemEntity::start_falling() {
  engine::ObjectHandle me = self();
  me.set_velocity({});
  me.set_acceleration({0, GRAVITY, 0});
  physical_state = true;
  if (engine::ObjectProperties* p = me.properties_mut()) p->physical = true;
}

void ItemEntity::come_to_rest() {
  engine::ObjectHandle me = self();
  me.set_velocity({});
  me.set_acceleration({});
  physical_state = false;
  if (engine::ObjectProperties* p = me.properties_mut()) {
    p->physical = false;
    p->automatic_rotate = 0;
  }
}

void ItemEntity::freeze() {
  engine::ObjectHandle me = self();
  me.set_velocity({});
  me.set_acceleration({});
  physical_state = false;
  if (engine::ObjectProperties* p = me.properties_mut()) p->physical = false;
}

void ItemEntity::on_step(double dtime, const engine::MoveResult& moves) {
  World& w = world();
  engine::ObjectHandle me = self();
  const State& st = w.package_state<State>();
  age += dtime;

  const Vec3 pos = me.get_pos();
  if ((st.item_entity_ttl > 0 && age > st.item_entity_ttl) || !inside_limits(pos)) {
    itemstring.clear();
    me.remove();
    return;
  }

  // Cells as the engine places objects: an item just past the map's edge stands on its
  // outermost nodes.
  const Vec3 probe = pos - Vec3{0, 0.5, 0};
  const Pos below = engine::object_cell(probe);
  const std::optional<Node> under = w.get_node_if_loaded(below);
  if (!under) {
    freeze();
    return;
  }
  const engine::NodeDef& udef = w.def(*under);

  if (st.destroy_item > 0 && engine::group_of(udef.groups, "lava") > 0) {
    burn(w, probe);
    me.remove();
    return;
  }

  const Pos here = engine::object_cell(pos);
  if (is_flowing(cell_or_dirt(w, here).def)) {
    const Vec3 d = drift_direction(w, here);
    me.set_velocity({d.x, me.get_velocity().y, d.z});
    me.set_acceleration({0, GRAVITY, 0});
    physical_state = true;
    if (engine::ObjectProperties* p = me.properties_mut()) p->physical = true;
    return;
  }

  // A falling item lands where the ground stopped it: a speed of 0 at the top of a hop (the
  // one every activation starts with) is no landing.
  const bool stopped = me.get_velocity().y == 0 && (!physical_state || moves.touching_ground);
  const bool supported = !registered(w, *under) || (udef.walkable && stopped);
  if (supported) {
    if (!physical_state) return;
    for (const engine::ObjectHandle& other : w.objects_within(probe, MERGE_RADIUS)) {
      ItemEntity* r = other.entity_as<ItemEntity>();
      if (!r || r == this || r->physical_state) continue;
      if (try_merge_with(engine::ItemStack::parse(itemstring), other)) return;
    }
    come_to_rest();
    return;
  }
  // Its support went: it falls, still not turning until its item is set again.
  if (!physical_state) start_falling();
}

bool ItemEntity::on_punch(const engine::Punch& punch) {
  engine::Inventory* inv = punch.puncher.get_inventory();
  if (inv && !itemstring.empty()) {
    engine::ItemStack left = inv->add_item("main", engine::ItemStack::parse(itemstring));
    if (!left.empty()) {
      itemstring = left.to_string();
      return true;
    }
  }
  itemstring.clear();
  self().remove();
  return true;
}

engine::ObjectHandle spawn_item(World& w, Vec3 pos, const engine::ItemStack& item) {
  engine::ObjectHandle obj = w.spawn_entity(pos, ITEM_ENTITY);
  if (ItemEntity* e = obj.entity_as<ItemEntity>()) e->set_item(item.to_string());
  return obj;
}

}  // namespace carrowby
