#pragma once
// Creatures: what every creature entity offers to other creature systems (the group alert
// reads it on any entity near a hitter, found with handle.entity_as<engine::Creature>()),
// and the small geometry and drop helpers that creature systems share.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/vec.h"
#include "engine/inventory/itemstack.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_handle.h"

namespace engine {

class Creature : public Entity {
 public:
  // Whether it answers a fellow creature's call for help.
  virtual bool group_attack() const = 0;
  // Its behaviour state ("stand", "walk", "attack", ...); "attack" while it fights.
  virtual std::string state() const = 0;
  // Makes it attack `target`, last seen `distance` nodes away.
  virtual void do_attack(ObjectHandle target, double distance) = 0;
};

// The horizontal unit direction a yaw faces: (-sin yaw, 0, cos yaw).
Vec3 yaw_direction(double yaw);

// The yaw whose direction points along the horizontal part of `offset` (0 without one). With
// `quarter_turn`, for bodies drawn sideways that move and look along their yaw plus a quarter
// turn: a quarter turn less, so that yaw + pi/2 points along the offset.
double yaw_facing(Vec3 offset, bool quarter_turn = false);

// Whether `point` lies within the field of view of something at `from` facing `yaw`: the
// horizontal angle between the facing direction and the offset is at most fov / 2 degrees.
// A point straight above or below counts as in view.
bool in_field_of_view(Vec3 from, double yaw, double fov_degrees, Vec3 point);

// sqrt(x * x + z * z).
inline double horizontal_speed(Vec3 v) {
  return std::sqrt(v.x * v.x + v.z * v.z);
}

// `speed` along the yaw's direction, with the given vertical speed.
Vec3 velocity_along_yaw(double yaw, double speed, double vertical);

// One entry of a creature's drop list: `name` drops with chance 1 in `chance`, `min` to
// `max` of it.
struct DropEntry {
  std::string name;
  int chance = 1;
  int min = 1, max = 1;
  bool operator==(const DropEntry&) const = default;
};

// Rolls one entry: the stack when the chance comes up (a random whole number from 1 to
// `chance` is 1) and the drawn count is at least 1; nothing otherwise. A chance below 1
// always comes up.
std::optional<ItemStack> roll_drop(const DropEntry& entry, Random& random);
// Every entry in list order, each rolled once.
std::vector<ItemStack> roll_drops(const std::vector<DropEntry>& entries, Random& random);

}  // namespace engine
