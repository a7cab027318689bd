// The World facade of the objects module.
#include "engine/objects/objects.h"
#include "engine/server/world.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Keeps the order and number of the ids; nothing here checks that an object still exists.
std::vector<ObjectHandle> handles(World* w, const std::vector<ObjectId>& ids) {
  std::vector<ObjectHandle> out;
  out.reserve(ids.size());
  for (ObjectId id : ids) out.emplace_back(w, id);
  return out;
}

}  // namespace

ObjectManager& World::objects() {
  return *impl_->objects;
}

// An id of zero means the spawn failed, and the caller gets an empty handle rather than one bound
// to object 0.
ObjectHandle World::spawn_entity(Vec3 pos, std::string_view name, std::string_view saved) {
  ObjectId id = impl_->objects->spawn_entity(pos, name, saved);
  return id ? ObjectHandle(this, id) : ObjectHandle();
}

// Makes no lookup, so an unknown id also gives a handle; callers have to test it before relying on
// the object.
ObjectHandle World::object(ObjectId id) {
  return ObjectHandle(this, id);
}

std::vector<ObjectHandle> World::objects_within(Vec3 p, double radius) {
  return handles(this, impl_->objects->objects_within(p, radius));
}

std::vector<ObjectHandle> World::players_within(Vec3 p, double radius) {
  return handles(this, impl_->objects->players_within(p, radius));
}

std::vector<ObjectHandle> World::objects_in_box(Vec3 a, Vec3 b) {
  return handles(this, impl_->objects->objects_in_box(a, b));
}

}  // namespace engine
