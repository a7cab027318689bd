// Object storage, entity types, creation and removal, health, punches and attachments.
#include "engine/objects/objects.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/map/map.h"
#include "engine/objects/collision.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Keeps the objects of a world and carries out what happens to them: spawning, movement, damage,
// attachment and removal. Storage is a vector of owned objects, with an id map, a player list and
// a spatial index pointing into it. Removal only flags an object and takes it out of the index, so
// get stops finding it while its memory lasts until end_step; callbacks may therefore remove the
// object they run on. After a callback the code looks the object up again before relying on it.
// Changes are reported through event_sink, property changes once per step and the others at once.
bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Attachment offsets are given in tenths of a node, as models are authored, and turn with
// the parent's yaw.
Vec3 attached_position(const Object& parent, const Attachment& a) {
  // With an offset of {10, 0, 0} and a parent yaw of a quarter turn, off is {1, 0, 0}, s is 1 and
  // c is 0, so the child sits at the parent's position plus {0, 0, 1}. The parent's other two
  // rotation angles do not count.
  Vec3 off = a.position / 10.0;
  double s = std::sin(parent.rotation.y), c = std::cos(parent.rotation.y);
  return parent.pos + Vec3{off.x * c - off.z * s, off.y, off.x * s + off.z * c};
}

}  // namespace

ObjectManager::ObjectManager(Map& map, const Registry& registry, Random& random, World& world)
    : ObjectManager(map, registry, random) {
  world_ = &world;
}

ObjectManager::ObjectManager(Map& map, const Registry& registry, Random& random)
    : map_(map),
      registry_(registry),
      random_(random),
      shapes_(std::make_unique<CollisionShapes>(registry)) {}

ObjectManager::~ObjectManager() {
  // Entities are destroyed while the manager still answers their handles.
  for (auto& o : objects_) o->entity.reset();
}

Log* ObjectManager::log() const {
  // A log set on the manager wins over the world's. Without either the answer is null, so callers
  // test it before writing.
  if (log_) return log_;
  if (world_) return world_->impl().log.get();
  return nullptr;
}

void ObjectManager::report_error(const std::string& what, const Object& o, const char* err) {
  std::string pkg;
  if (auto it = type_package_.find(o.name); it != type_package_.end() && !it->second.empty())
    pkg = "[" + it->second + "] ";
  if (Log* l = log())
    l->error(pkg + "entity " + o.name + " (id " + std::to_string(o.id) + ") at " +
             pos_to_string(o.pos) + ": " + what + " failed: " + err);
}

// ---- entity types ----

void ObjectManager::register_entity_type(std::string name, EntityTypeDef def, std::string package) {
  // The name is copied here and moved on the next line; the other order would file the package
  // under a moved-from string. Registering a name again replaces both entries.
  type_package_[name] = std::move(package);
  types_[std::move(name)] = std::move(def);
}

void ObjectManager::register_entity_alias(std::string from, std::string to) {
  aliases_[std::move(from)] = std::move(to);
}

std::string ObjectManager::resolve_entity_name(std::string_view name) const {
  // A registered type wins over an alias of the same name, since types are checked before each
  // hop. With a to b and b to c, where c is a type, two hops end at c. An unknown name comes back
  // as far as it could be followed.
  std::string cur(name);
  // Aliases may chain; a loop ends after a few steps at whatever name it reached.
  for (int i = 0; i < 8 && !types_.count(cur); ++i) {
    auto it = aliases_.find(cur);
    if (it == aliases_.end()) break;
    cur = it->second;
  }
  return cur;
}

const EntityTypeDef* ObjectManager::entity_type(std::string_view name) const {
  auto it = types_.find(resolve_entity_name(name));
  return it == types_.end() ? nullptr : &it->second;
}

std::vector<std::string> ObjectManager::entity_type_names() const {
  std::vector<std::string> out;
  for (auto& [n, d] : types_) out.push_back(n);
  return out;
}

// ---- creation and access ----

Object* ObjectManager::add_object(std::unique_ptr<Object> obj) {
  obj->id = next_id_++;
  // Taken before the move empties obj. The raw pointers in the tables stay good when the vector
  // grows or is compacted, because only the unique_ptrs move and not the objects.
  Object* o = obj.get();
  objects_.push_back(std::move(obj));
  by_id_[o->id] = o;
  ++live_;
  index_insert(*o);
  return o;
}

ObjectId ObjectManager::spawn_entity(Vec3 pos, std::string_view name, std::string_view saved,
                                     double dtime_unloaded) {
  // An id of 0 is the answer for any spawn that leaves no live object.
  if (!finite(pos)) return 0;
  std::string full = resolve_entity_name(name);
  auto it = types_.find(full);
  if (it == types_.end() || !it->second.factory) {
    if (Log* l = log()) l->warning("cannot spawn unknown entity type \"" + full + "\"");
    return 0;
  }
  auto obj = std::make_unique<Object>();
  obj->name = full;
  obj->props = it->second.initial_properties;
  obj->hp = std::max(obj->props.hp_max, 0);
  obj->pos = pos;
  // The factory runs before the object enters any table, so a throw or a null result leaves
  // nothing to undo.
  try {
    obj->entity = it->second.factory();
  } catch (const std::exception& e) {
    report_error("creation", *obj, e.what());
    return 0;
  }
  if (!obj->entity) return 0;
  Object* o = add_object(std::move(obj));
  ObjectId id = o->id;
  // The handle is set after construction and before on_activate, so an entity can use self() from
  // on_activate on, but not in its constructor.
  o->entity->self_ = handle(id);
  // Sent before activation, so that a removal during on_activate is reported after the addition.
  if (event_sink) event_sink({ObjectEvent::Kind::added, id});
  if (!std::isfinite(dtime_unloaded) || dtime_unloaded < 0) dtime_unloaded = 0;
  try {
    o->entity->on_activate(saved, dtime_unloaded);
  } catch (const std::exception& e) {
    report_error("on_activate", *o, e.what());
    remove(id);
  }
  // on_activate may have removed its own entity without throwing, so the id is looked up again.
  return get(id) ? id : 0;
}

ObjectId ObjectManager::add_player_object(std::string name, Vec3 pos) {
  auto obj = std::make_unique<Object>();
  obj->is_player = true;
  obj->name = std::move(name);
  obj->pos = finite(pos) ? pos : Vec3{};
  ObjectProperties& p = obj->props;
  p.hp_max = 20;
  p.breath_max = 10;
  p.physical = false;  // players are moved by their controls, not by the object step
  p.collisionbox = {{-0.3, 0.0, -0.3}, {0.3, 1.77, 0.3}};
  p.selectionbox = {{-0.3, 0.0, -0.3}, {0.3, 1.77, 0.3}};
  p.visual = "upright_sprite";
  p.visual_size = {1, 2, 1};
  p.makes_footstep_sound = true;
  p.stepheight = 0.6;
  p.static_save = false;
  obj->hp = p.hp_max;
  Object* o = add_object(std::move(obj));
  players_.push_back(o);
  if (event_sink) event_sink({ObjectEvent::Kind::added, o->id});
  return o->id;
}

Object* ObjectManager::get(ObjectId id) {
  // as_const selects the const overload; without it this function would call itself forever.
  return const_cast<Object*>(std::as_const(*this).get(id));
}

const Object* ObjectManager::get(ObjectId id) const {
  // The last object found is cached, as handles tend to ask for the same id repeatedly. The
  // removed flag is still tested on a hit, because a removed object stays in the cache and in
  // by_id_ until end_step.
  if (id != last_id_ || !last_) {
    auto it = by_id_.find(id);
    if (it == by_id_.end()) return nullptr;
    last_id_ = id;
    last_ = it->second;
  }
  return last_->removed ? nullptr : last_;
}

std::vector<ObjectId> ObjectManager::ids() const {
  std::vector<ObjectId> out;
  out.reserve(live_);
  for (auto& o : objects_)
    if (!o->removed) out.push_back(o->id);
  return out;
}

std::vector<ObjectId> ObjectManager::players_within(Vec3 p, double radius) const {
  std::vector<ObjectId> out;
  for (const Object* o : players_)
    if (!o->removed && o->pos.distance(p) <= radius) out.push_back(o->id);
  return out;
}

ObjectId ObjectManager::player_object(std::string_view player_name) const {
  for (auto& o : objects_)
    if (!o->removed && o->is_player && o->name == player_name) return o->id;
  return 0;
}

// ---- changes ----

void ObjectManager::place(Object& o, Vec3 p) {
  // No checks are made here: set_pos and set_attach make them first. Children are placed from the
  // new position, and theirs in turn; the recursion ends because set_attach refuses cycles.
  o.pos = p;
  index_update(o);
  for (ObjectId c : o.children)
    if (Object* ch = get(c); ch && ch->attach) place(*ch, attached_position(o, *ch->attach));
}

void ObjectManager::set_pos(ObjectId id, Vec3 p) {
  Object* o = get(id);
  if (!o || !finite(p)) return;
  if (o->attach) return;  // an attached object goes where its parent takes it
  place(*o, p);
}

void ObjectManager::remove(ObjectId id) {
  Object* o = get(id);
  if (!o) return;
  // This must come before the removed flag is set. Afterwards get would answer null, set_detach
  // would return early, and the parent would keep a dead child in its list.
  set_detach(id);
  o->removed = true;
  --live_;
  pending_destroy_ = true;
  index_erase(*o);
  // Children are not removed with their parent; they stay where they are, unattached. The list is
  // taken out first, and the clear that follows gives the moved-from vector a known state.
  std::vector<ObjectId> children = std::move(o->children);
  o->children.clear();
  for (ObjectId c : children)
    if (Object* ch = get(c)) {
      ch->attach.reset();
      mark_changed(c, ObjectEvent::Kind::attachment);
    }
  if (event_sink) event_sink({ObjectEvent::Kind::removed, id});
}

void ObjectManager::store_hp(ObjectId id, int hp) {
  // Stores health without calling on_player_hp or starting a death, so code running inside that
  // hook can use it without re-entering set_hp.
  if (Object* o = get(id)) o->hp = std::clamp(hp, 0, 65535);
}

void ObjectManager::kill_entity(Object& o, ObjectHandle killer) {
  // on_death may punch the entity or set its health to 0 again; the flag stops that from running
  // on_death twice.
  if (o.dying) return;
  o.dying = true;
  ObjectId id = o.id;
  try {
    o.entity->on_death(killer);
  } catch (const std::exception& e) {
    report_error("on_death", o, e.what());
  }
  remove(id);
}

void ObjectManager::set_hp(ObjectId id, int hp, const std::string& reason, ObjectHandle source) {
  Object* o = get(id);
  if (!o) return;
  if (o->is_player) {
    // The hook receives the raw, unclamped value and takes over completely: nothing is stored
    // here. Without a hook, health is held between 0 and hp_max.
    if (on_player_hp)
      on_player_hp(id, hp, reason, source);
    else
      o->hp = std::clamp(hp, 0, std::max(o->props.hp_max, 0));
    return;
  }
  // For entities hp_max is only the starting health, not a ceiling.
  o->hp = std::clamp(hp, 0, 65535);
  if (o->hp == 0 && o->entity) kill_entity(*o, source);
}

double ObjectManager::time_since_last_punch(ObjectId puncher, ObjectId target, bool record) {
  Object* t = get(target);
  // 1e6 seconds stands for no earlier punch. With the clock at 10 and the last punch at 7.5 the
  // answer is 2.5, and record then moves the stored time to 10.
  if (!t) return 1e6;
  for (auto& [who, when] : t->last_punch)
    if (who == puncher) {
      double dt = clock_ - when;
      if (record) when = clock_;
      return dt;
    }
  if (record) {
    // Forget punchers that are gone, so the list stays as short as the crowd around it.
    std::erase_if(t->last_punch, [&](const auto& e) { return e.first != 0 && !get(e.first); });
    t->last_punch.push_back({puncher, clock_});
  }
  return 1e6;
}

int ObjectManager::punch(ObjectId target, const PunchSpec& spec) {
  Object* t = get(target);
  if (!t) return 0;
  // A puncher from another world is not looked up, since its id could match a different object
  // here.
  const Object* p = spec.puncher.world() == world_ ? get(spec.puncher.id()) : nullptr;
  Punch punch;
  punch.puncher = spec.puncher;
  punch.tool_capabilities = spec.tool_capabilities;
  // A given direction is used if finite. When none is given, it points from the puncher to the
  // target. A given direction that is not finite is not replaced by that one.
  if (spec.dir && finite(*spec.dir))
    punch.dir = spec.dir->normalized();
  else if (!spec.dir && p)
    punch.dir = (t->pos - p->pos).normalized();
  if (!finite(punch.dir)) punch.dir = {};
  double tflp = spec.time_from_last_punch;
  // NaN is handled first because std::clamp would let it through. After the clamp, -3 becomes 0
  // and infinity becomes 1e6.
  if (std::isnan(tflp)) tflp = 1e6;
  punch.time_from_last_punch = std::clamp(tflp, 0.0, 1e6);
  if (spec.weapon)
    punch.weapon = *spec.weapon;
  else if (p && p->is_player && wielded_item_name)
    punch.weapon = wielded_item_name(p->id);
  punch.damage =
      hit_params(t->armor_groups, punch.tool_capabilities, punch.time_from_last_punch).hp;
  const int damage = punch.damage;

  if (t->is_player) {
    if (on_player_punch && on_player_punch(target, punch)) return damage;
  } else if (t->entity) {
    bool handled = false;
    try {
      handled = t->entity->on_punch(punch);
    } catch (const std::exception& e) {
      // A throw counts as a handled punch: the damage is returned but no health is lost.
      report_error("on_punch", *t, e.what());
      return damage;
    }
    if (handled) return damage;
  }
  t = get(target);  // the callback may have removed it
  // The return value is the computed damage, even when the target is gone, immortal or handled the
  // punch itself, so it does not tell how much health was lost.
  if (!t || damage == 0) return damage;
  if (group_of(t->armor_groups, "immortal") != 0) return damage;
  // Health is read after the callback, so a change made there counts. With 3 health and 5 damage,
  // set_hp gets -2, and an entity is clamped to 0 and dies.
  set_hp(target, t->hp - damage, "punch", spec.puncher);
  return damage;
}

void ObjectManager::right_click(ObjectId target, ObjectHandle clicker) {
  Object* t = get(target);
  if (!t) return;
  if (t->is_player) {
    if (on_player_right_click) on_player_right_click(target, clicker);
    return;
  }
  if (!t->entity) return;
  try {
    t->entity->on_right_click(clicker);
  } catch (const std::exception& e) {
    report_error("on_right_click", *t, e.what());
  }
}

bool ObjectManager::set_attach(ObjectId child, ObjectId parent, const std::string& bone,
                               Vec3 position, Vec3 rotation, bool forced_visible) {
  Object* c = get(child);
  Object* p = get(parent);
  if (!c || !p || child == parent || !finite(position) || !finite(rotation)) return false;
  // Walks up from the new parent and refuses if the child is among its ancestors. If A hangs on B,
  // attaching B to A finds B as A's parent and fails; a cycle would make place recurse without
  // end.
  for (const Object* a = p; a && a->attach; a = get(a->attach->parent))
    if (a->attach->parent == child) return false;
  // Takes the child out of the old parent's list, so it is never listed under two. A re-attached
  // child sends two attachment events, one here and one at the end.
  if (c->attach) set_detach(child);
  c->attach = Attachment{parent, bone, position, rotation, forced_visible};
  auto it = std::lower_bound(p->children.begin(), p->children.end(), child);
  p->children.insert(it, child);
  c->velocity = {};
  c->acceleration = {};
  // Goes through place because set_pos refuses attached objects; the child's own children follow.
  place(*c, attached_position(*p, *c->attach));
  mark_changed(child, ObjectEvent::Kind::attachment);
  return true;
}

void ObjectManager::set_detach(ObjectId child) {
  Object* c = get(child);
  if (!c || !c->attach) return;
  if (Object* p = get(c->attach->parent)) std::erase(p->children, child);
  c->attach.reset();
  mark_changed(child, ObjectEvent::Kind::attachment);
}

void ObjectManager::mark_changed(ObjectId id, ObjectEvent::Kind kind) {
  Object* o = get(id);
  if (!o) return;
  if (kind == ObjectEvent::Kind::properties) {
    // Reported once at the end of the step however often it changed.
    if (!o->props_dirty) {
      o->props_dirty = true;
      dirty_.push_back(id);
    }
    return;
  }
  if (event_sink) event_sink({kind, id});
}

void ObjectManager::end_step() {
  ++check_serial_;
  // An object removed since it was marked is skipped, so no properties event follows its removed
  // event.
  for (ObjectId id : dirty_)
    if (Object* o = get(id)) {
      o->props_dirty = false;
      if (event_sink) event_sink({ObjectEvent::Kind::properties, id});
    }
  dirty_.clear();
  if (!pending_destroy_) return;
  pending_destroy_ = false;
  std::vector<std::unique_ptr<Object>> dead;
  // Survivors slide down in order. With A, a removed B and C, A stays at 0, B goes to dead, C
  // moves to 1 and the vector shrinks to 2. Moving a unique_ptr onto itself, as happens to A,
  // keeps its object.
  size_t keep = 0;
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i]->removed) {
      by_id_.erase(objects_[i]->id);
      // The lookup cache would otherwise point at freed memory.
      if (objects_[i].get() == last_) last_ = nullptr;
      dead.push_back(std::move(objects_[i]));
    } else {
      objects_[keep++] = std::move(objects_[i]);
    }
  }
  objects_.resize(keep);
  // This reads the removed flag through raw pointers, so it has to run while dead still owns the
  // objects.
  std::erase_if(players_, [](const Object* o) { return o->removed; });
  dead.clear();  // entity destructors run after the tables no longer hold them
}

}  // namespace engine
