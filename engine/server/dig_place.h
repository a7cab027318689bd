#pragma once
// The dig and place services with the reason they stopped, for the client checks and the
// console. World::dig_node and World::place_item answer only the result.
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/defs.h"
#include "engine/server/world.h"

namespace engine {

enum class DigOutcome { dug, not_loaded, not_diggable, protected_pos, no_permission, not_dug };
std::string_view dig_outcome_text(DigOutcome o);
DigOutcome dig_node_outcome(World& w, Pos p, ObjectHandle digger);

enum class PlaceOutcome {
  placed,         // a node was placed
  right_clicked,  // the pointed node's right-click took it
  item_handled,   // the item's own on_place took it
  nothing,        // nothing to do (no item, not a node item, nothing pointed)
  not_loaded,
  not_buildable,  // neither the pointed node nor the cell in front may be built over
  protected_pos,
  no_support,     // an attached node with nothing to hold it there
  window_opened,  // the pointed node's stored window opened instead (client actions)
};
std::string_view place_outcome_text(PlaceOutcome o);

// A cell the service changed: its node before and after.
struct PlaceChange {
  Pos pos;
  Node before, after;
};

struct PlaceReport {
  ItemStack stack;  // the stack as it stays
  PlaceOutcome outcome = PlaceOutcome::nothing;
  std::optional<Pos> pos;  // where a node was placed
  // What place_item_report saw happen, whoever did it (the item's own on_place, callbacks):
  // the cells changed in the order first changed (at most PLACE_CHANGES_MAX; `more_changes`
  // beyond) and the entities added that still exist.
  std::vector<PlaceChange> changes{};
  bool more_changes = false;
  std::vector<ObjectId> added{};
  // Whether anything in the world or the stack differs from before (`given` is the stack
  // the service was handed).
  bool changed_anything(const ItemStack& given) const {
    return !changes.empty() || more_changes || !added.empty() || !(stack == given);
  }
};
inline constexpr size_t PLACE_CHANGES_MAX = 64;

// The whole place service: the pointed node's right-click (unless the placer sneaks), the
// item's on_place, else place_node_item.
PlaceReport place_item_report(World& w, ItemStack stack, ObjectHandle placer,
                              const PointedThing& pointed, std::optional<uint8_t> state);
// Placing a node item as the engine does when the item has no on_place of its own (an
// item's on_place may call it): build-over target, protection, facing, an attached node's
// support, construction, after_place, the global place hooks, one item taken unless creative.
PlaceReport place_node_item(World& w, ItemStack stack, ObjectHandle placer,
                            const PointedThing& pointed, std::optional<uint8_t> state);

}  // namespace engine
