// The player side of ObjectHandle: it reads and changes the player record, so it lives with
// the players module. Entities and removed objects answer defaults.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/inventory/inventory.h"
#include "engine/objects/object_handle.h"
#include "engine/objects/objects.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// The accessors here look the player up anew by id on each call, so the handle keeps no Player
// pointer that could go stale. Null means no world, no player manager or no such player.
Player* record(World* w, ObjectId id) {
  if (!w || !w->impl().players) return nullptr;
  return w->impl().players->find(id);
}

}  // namespace

ItemStack ObjectHandle::get_wielded_item() const {
  Player* p = record(world_, id_);
  return p ? p->inventory.get_stack(p->wield_list, p->wield_index) : ItemStack();
}

// False when there is no player as well as when the inventory does not take the stack.
bool ObjectHandle::set_wielded_item(const ItemStack& s) {
  Player* p = record(world_, id_);
  return p && p->inventory.set_stack(p->wield_list, p->wield_index, s);
}

// The pointer leads into the player record and is good only as long as that record exists.
Inventory* ObjectHandle::get_inventory() const {
  Player* p = record(world_, id_);
  return p ? &p->inventory : nullptr;
}

std::string ObjectHandle::get_wield_list() const {
  Player* p = record(world_, id_);
  return p ? p->wield_list : std::string();
}

int ObjectHandle::get_wield_index() const {
  Player* p = record(world_, id_);
  return p ? p->wield_index : 0;
}

Vec3 ObjectHandle::get_look_dir() const {
  Player* p = record(world_, id_);
  if (!p) return {};
  // Yaw 0 looks to +z and turns counter-clockwise seen from above; positive pitch looks down.
  double c = std::cos(p->pitch);
  // The result has length 1. Yaw pi/2 with pitch 0 gives (-1, 0, 0); pitch pi/2 gives (0, -1, 0),
  // straight down.
  return {-std::sin(p->yaw) * c, -std::sin(p->pitch), std::cos(p->yaw) * c};
}

double ObjectHandle::get_look_horizontal() const {
  Player* p = record(world_, id_);
  return p ? p->yaw : 0.0;
}

double ObjectHandle::get_look_vertical() const {
  Player* p = record(world_, id_);
  return p ? p->pitch : 0.0;
}

void ObjectHandle::set_look_horizontal(double yaw) {
  Player* p = record(world_, id_);
  if (!p || !std::isfinite(yaw)) return;
  yaw = std::fmod(yaw, 2 * std::numbers::pi);
  // fmod keeps the sign of its argument, so -pi/2 is still negative here and becomes 3*pi/2.
  if (yaw < 0) yaw += 2 * std::numbers::pi;
  p->yaw = yaw;
  // The object turns with the look; pitch is not passed on to it.
  if (Object* o = world_->impl().objects->get(id_)) o->rotation.y = yaw;
}

void ObjectHandle::set_look_vertical(double pitch) {
  Player* p = record(world_, id_);
  if (!p || !std::isfinite(pitch)) return;
  // Pitch stops at straight up or down instead of wrapping like yaw: 3 becomes pi/2.
  p->pitch = std::clamp(pitch, -std::numbers::pi / 2, std::numbers::pi / 2);
}

PlayerControls ObjectHandle::get_player_control() const {
  Player* p = record(world_, id_);
  return p ? p->controls : PlayerControls{};
}

int ObjectHandle::get_breath() const {
  Player* p = record(world_, id_);
  return p ? p->breath : 0;
}

void ObjectHandle::set_breath(int b) {
  if (Player* p = record(world_, id_)) world_->impl().players->set_breath(*p, b);
}

PhysicsOverride ObjectHandle::get_physics_override() const {
  Player* p = record(world_, id_);
  return p ? p->physics : PhysicsOverride{};
}

void ObjectHandle::set_physics_override(const PhysicsOverride& ph) {
  // The manager refuses non-finite values and reports the change to the outbox; writing the field
  // here would skip both.
  if (Player* p = record(world_, id_)) world_->impl().players->set_physics(*p, ph);
}

}  // namespace engine
