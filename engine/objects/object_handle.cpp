// ObjectHandle: every call looks its object up again, so a handle to a removed object does
// nothing and answers defaults.
#include "engine/objects/object_handle.h"

#include "engine/inventory/inventory.h"
#include "engine/inventory/itemstack.h"
#include "engine/objects/objects.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Turns a world pointer and an object id into calls on that world's ObjectManager. The two helpers
// resolve a handle afresh for each call, and answer null for an empty handle, a world without a
// manager or a removed object. Getters copy fields out of the Object they find, or answer a
// default. Setters of plain motion state write the field directly, while changes with
// consequences, such as position, health, punches, attachment and removal, go through the manager,
// which keeps its index, events and child objects in step.
ObjectManager* manager(World* w) {
  return w ? w->impl().objects.get() : nullptr;
}

Object* find(World* w, ObjectId id) {
  ObjectManager* m = manager(w);
  return m ? m->get(id) : nullptr;
}

}  // namespace

bool ObjectHandle::valid() const {
  return find(world_, id_) != nullptr;
}

bool ObjectHandle::is_player() const {
  Object* o = find(world_, id_);
  return o && o->is_player;
}

std::string ObjectHandle::player_name() const {
  Object* o = find(world_, id_);
  return o && o->is_player ? o->name : std::string();
}

std::string ObjectHandle::entity_name() const {
  Object* o = find(world_, id_);
  return o && !o->is_player ? o->name : std::string();
}

Vec3 ObjectHandle::get_pos() const {
  Object* o = find(world_, id_);
  return o ? o->pos : Vec3{};
}

void ObjectHandle::set_pos(Vec3 p) {
  // The manager ignores a non-finite position or an attached object, and carries attached children
  // along. Writing the field here would leave the spatial index and the children behind.
  if (ObjectManager* m = manager(world_)) m->set_pos(id_, p);
}

void ObjectHandle::move_to(Vec3 p, bool continuous) {
  (void)continuous;  // there is no client-side interpolation to choose
  set_pos(p);
}

Vec3 ObjectHandle::get_velocity() const {
  Object* o = find(world_, id_);
  return o ? o->velocity : Vec3{};
}

void ObjectHandle::set_velocity(Vec3 v) {
  if (Object* o = find(world_, id_)) o->velocity = v;
}

void ObjectHandle::add_velocity(Vec3 v) {
  if (Object* o = find(world_, id_)) o->velocity += v;
}

Vec3 ObjectHandle::get_acceleration() const {
  Object* o = find(world_, id_);
  return o ? o->acceleration : Vec3{};
}

void ObjectHandle::set_acceleration(Vec3 a) {
  if (Object* o = find(world_, id_)) o->acceleration = a;
}

double ObjectHandle::get_yaw() const {
  Object* o = find(world_, id_);
  return o ? o->rotation.y : 0.0;
}

void ObjectHandle::set_yaw(double yaw) {
  // A yaw that is not finite is dropped, because the positions of attached children are computed
  // from its sine and cosine and would become NaN too.
  if (Object* o = find(world_, id_); o && std::isfinite(yaw)) o->rotation.y = yaw;
}

Vec3 ObjectHandle::get_rotation() const {
  Object* o = find(world_, id_);
  return o ? o->rotation : Vec3{};
}

void ObjectHandle::set_rotation(Vec3 r) {
  if (Object* o = find(world_, id_);
      o && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z))
    o->rotation = r;
}

void ObjectHandle::remove() {
  if (ObjectManager* m = manager(world_)) {
    // Players leave through the players module, never by a package's removal.
    if (Object* o = m->get(id_); o && !o->is_player) m->remove(id_);
  }
}

int ObjectHandle::get_hp() const {
  Object* o = find(world_, id_);
  return o ? o->hp : 0;
}

void ObjectHandle::set_hp(int hp, const std::string& reason) {
  // At 0 an entity is killed inside this call, so the handle may already be invalid when it
  // returns.
  if (ObjectManager* m = manager(world_)) m->set_hp(id_, hp, reason);
}

Groups ObjectHandle::get_armor_groups() const {
  Object* o = find(world_, id_);
  return o ? o->armor_groups : Groups{};
}

void ObjectHandle::set_armor_groups(const Groups& g) {
  if (Object* o = find(world_, id_)) o->armor_groups = g;
}

void ObjectHandle::punch(const PunchSpec& spec) {
  if (ObjectManager* m = manager(world_)) m->punch(id_, spec);
}

void ObjectHandle::punch(ObjectHandle puncher, double time_from_last_punch,
                         const ToolCapabilities& caps, std::optional<Vec3> dir) {
  punch(PunchSpec(puncher, time_from_last_punch, caps, dir));
}

void ObjectHandle::right_click(ObjectHandle clicker) {
  if (ObjectManager* m = manager(world_)) m->right_click(id_, clicker);
}

const ObjectProperties* ObjectHandle::properties() const {
  Object* o = find(world_, id_);
  return o ? &o->props : nullptr;
}

ObjectProperties* ObjectHandle::properties_mut() {
  ObjectManager* m = manager(world_);
  Object* o = m ? m->get(id_) : nullptr;
  if (!o) return nullptr;
  // Marking before the caller has written anything works because property changes are only queued
  // here and reported in end_step. The pointer leads into the object itself, so it must not be
  // kept past the step in which the object is removed.
  m->mark_changed(id_, ObjectEvent::Kind::properties);
  return &o->props;
}

void ObjectHandle::set_properties(const ObjectProperties& p) {
  if (ObjectProperties* mine = properties_mut()) *mine = p;
}

void ObjectHandle::set_texture_mod(const std::string& mod) {
  ObjectManager* m = manager(world_);
  if (Object* o = m ? m->get(id_) : nullptr) {
    // Unlike properties, this event goes out at once from mark_changed, so the new value has to be
    // stored first for a sink that reads it back.
    o->texture_mod = mod;
    m->mark_changed(id_, ObjectEvent::Kind::texture_mod);
  }
}

std::string ObjectHandle::get_texture_mod() const {
  Object* o = find(world_, id_);
  return o ? o->texture_mod : std::string();
}

void ObjectHandle::set_animation(const AnimationSpec& a) {
  ObjectManager* m = manager(world_);
  if (Object* o = m ? m->get(id_) : nullptr) {
    o->animation = a;
    m->mark_changed(id_, ObjectEvent::Kind::animation);
  }
}

AnimationSpec ObjectHandle::get_animation() const {
  Object* o = find(world_, id_);
  return o ? o->animation : AnimationSpec{};
}

void ObjectHandle::set_animation_frame_speed(double speed) {
  ObjectManager* m = manager(world_);
  if (Object* o = m ? m->get(id_) : nullptr; o && std::isfinite(speed)) {
    // Frame range, blend and loop stay as they were; the event is the same one a full
    // set_animation sends.
    o->animation.speed = speed;
    m->mark_changed(id_, ObjectEvent::Kind::animation);
  }
}

void ObjectHandle::set_nametag(const std::string& text) {
  if (ObjectProperties* p = properties_mut()) p->nametag = text;
}

void ObjectHandle::set_attach(ObjectHandle parent, const std::string& bone, Vec3 position,
                              Vec3 rotation, bool forced_visible) {
  ObjectManager* m = manager(world_);
  // Ids mean something only within one manager. A parent from another world could share its number
  // with an unrelated object here, so the call is ignored.
  if (!m || parent.world() != world_) return;
  m->set_attach(id_, parent.id(), bone, position, rotation, forced_visible);
}

void ObjectHandle::set_detach() {
  if (ObjectManager* m = manager(world_)) m->set_detach(id_);
}

std::optional<Attachment> ObjectHandle::get_attach() const {
  Object* o = find(world_, id_);
  return o ? o->attach : std::nullopt;
}

std::vector<ObjectHandle> ObjectHandle::get_children() const {
  std::vector<ObjectHandle> out;
  // The manager keeps children sorted by id, so the handles come out in ascending order whatever
  // order they were attached in.
  if (Object* o = find(world_, id_))
    for (ObjectId c : o->children) out.emplace_back(world_, c);
  return out;
}

Entity* ObjectHandle::entity() const {
  Object* o = find(world_, id_);
  // The object keeps ownership. A pointer fetched before a removal stays usable until end_step
  // destroys the entity, though this call answers null at once.
  return o ? o->entity.get() : nullptr;
}

// ---- player side ----
// The methods that read the player record (wielded item, inventory, look, controls, breath,
// physics) are defined by the players module in engine/server/player_handle.cpp.

double ObjectHandle::get_eye_height() const {
  Object* o = find(world_, id_);
  return o ? o->props.eye_height : 0.0;
}

}  // namespace engine
