#pragma once
// The dropped item: the entity "__builtin:item" holding one item stack, and the spawn function
// that every thrown item ends in. Both replace the engine's own when the package loads.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/vec.h"
#include "engine/inventory/itemstack.h"
#include "engine/objects/entity.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace carrowby {

inline constexpr std::string_view ITEM_ENTITY = "__builtin:item";
// A dropped item leaves the world once a coordinate is outside (LOW, HIGH).
inline constexpr double MAP_LIMIT_LOW = -30913;
inline constexpr double MAP_LIMIT_HIGH = 30928;
inline constexpr double GRAVITY = -10;
// Radius around the landing point within which resting items are offered a merge.
inline constexpr double MERGE_RADIUS = 0.8;

// Settings read once when the package loads.
struct State {
  double item_entity_ttl = 900;  // seconds; 0 or less: never expires
  double destroy_item = 1;       // greater than 0: items above lava burn
};

void load(engine::Loader& l);

class ItemEntity : public engine::Entity {
 public:
  // The stack carried, as an item string; empty once taken (another package that blanks it
  // removes the entity itself).
  std::string itemstring;
  // True while falling or drifting; false at rest or frozen above unloaded map.
  bool physical_state = true;
  double age = 0;  // seconds since dropped, unloaded time included
  std::optional<std::string> dropped_by;
  // Set by explosions on their drops; not saved.
  bool collect = false;

  // Stores the stack (cut to its maximum, keeping name and count only then) and sets the
  // look: visible, drawn as the item, sized by how full the stack is, turning slowly.
  void set_item(std::string_view item);
  // Offers `own` (this item's current stack) to the resting item `other`. True when this item
  // was used up and removed; after a partial merge this item holds the remainder.
  bool try_merge_with(const engine::ItemStack& own, engine::ObjectHandle other);

  void on_activate(std::string_view saved, double dtime_unloaded) override;
  void on_step(double dtime, const engine::MoveResult& moves) override;
  bool on_punch(const engine::Punch& punch) override;
  std::string on_save() override;
  std::optional<uint64_t> saved_digest() override;

  // Stops it where it is: no movement, no collision, no turning, open to merges.
  void come_to_rest();

 private:
  void set_size(double visual, double half);
  void start_falling();
  void freeze();
};

// The spawn function: a dropped item holding `item` at pos; an invalid handle when the engine
// could not create one.
engine::ObjectHandle spawn_item(engine::World& w, engine::Vec3 pos, const engine::ItemStack& item);

// The horizontal unit direction an item drifts in at p (zero outside flowing liquid or where
// the neighbours cancel out).
engine::Vec3 drift_direction(const engine::World& w, engine::Pos p);

// The size of a dropped item of `count` items of a stack whose maximum is `max`.
inline double item_size(int count, int max) {
  return 0.2 + 0.1 * double(count) / double(max);
}

}  // namespace carrowby
