#pragma once
// Entities: game classes derived from engine::Entity, registered by type name with their
// initial properties and a factory.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/tool.h"
#include "engine/core/slab.h"
#include "engine/core/vec.h"
#include "engine/objects/object_handle.h"
#include "engine/objects/properties.h"
#include "engine/objects/punch.h"

namespace engine {

class World;

// One blocked movement of a step.
struct Collision {
  enum class Type { node, object } type = Type::node;
  int axis = 0;         // 0 x, 1 y, 2 z
  Pos node;             // the node hit (type node)
  ObjectId object = 0;  // the object hit (type object)
  Vec3 old_velocity;    // before the hit
  Vec3 new_velocity;    // after it: the blocked component is exactly 0
};

struct MoveResult {
  bool touching_ground = false;
  bool collides = false;
  bool standing_on_object = false;
  std::vector<Collision> collisions;
};

class Entity {
 public:
  ENGINE_SLAB_ALLOCATED
  virtual ~Entity() = default;

  ObjectHandle self() const { return self_; }
  // The world the entity lives in. Only valid for managers made with a world.
  World& world() const { return *self_.world(); }

  // Runs inside the spawn call, with the saved text ("" for a new entity) and the seconds the
  // entity spent saved in an unloaded block.
  virtual void on_activate(std::string_view saved, double dtime_unloaded) {
    (void)saved;
    (void)dtime_unloaded;
  }
  // After the engine moved the entity this step.
  virtual void on_step(double dtime, const MoveResult& moves) {
    (void)dtime;
    (void)moves;
  }
  // Runs before the damage is taken. Answers true when it handled the punch itself: the
  // engine then does nothing more.
  virtual bool on_punch(const Punch& punch) {
    (void)punch;
    return false;
  }
  virtual void on_right_click(ObjectHandle clicker) { (void)clicker; }
  // Health reached 0; the entity is removed right after.
  virtual void on_death(ObjectHandle killer) { (void)killer; }
  // The text saved with the block; handed back to on_activate.
  virtual std::string on_save() { return ""; }
  // A digest of what on_save would write, made without writing it. While it stays the same
  // (and the entity stays put), an autosave writes the text made last time again instead of
  // asking for a new one. None, the default: the text is made anew for every save.
  virtual std::optional<uint64_t> saved_digest() { return std::nullopt; }

 private:
  friend class ObjectManager;
  ObjectHandle self_;
};

struct EntityTypeDef {
  ObjectProperties initial_properties;
  std::function<std::unique_ptr<Entity>()> factory;
};

}  // namespace engine
