#pragma once
// One punch of an object: what its caller gives (PunchSpec) and the record that the damage
// rule and the target's punch handling see (Punch).
#include <optional>
#include <string>
#include <utility>

#include "engine/content/tool.h"
#include "engine/core/vec.h"
#include "engine/objects/object_handle.h"

namespace engine {

// A punch as its caller describes it; what it leaves out the engine fills in.
struct PunchSpec {
  PunchSpec() = default;
  PunchSpec(ObjectHandle puncher, double time_from_last_punch, ToolCapabilities tool_capabilities,
            std::optional<Vec3> dir = std::nullopt,
            std::optional<std::string> weapon = std::nullopt)
      : puncher(puncher),
        time_from_last_punch(time_from_last_punch),
        tool_capabilities(std::move(tool_capabilities)),
        dir(dir),
        weapon(std::move(weapon)) {}

  // Who punches; may be empty (a trap, an explosion).
  ObjectHandle puncher;
  // Seconds since this puncher's last punch of the target; not a number or below 0 counts as
  // a full punch.
  double time_from_last_punch = 1e6;
  ToolCapabilities tool_capabilities;
  // Unset: from the puncher to the target (zero without a puncher or on a self-punch).
  std::optional<Vec3> dir;
  // The item name the punch is dealt with. Unset: the puncher's wielded item. An arrow
  // punches as a sword with its shooter as puncher, so that the target's handling wears and
  // compares this item, never the shooter's hand.
  std::optional<std::string> weapon;
};

// The punch as it arrives at the target.
struct Punch {
  ObjectHandle puncher;             // may be empty or gone
  double time_from_last_punch = 0;  // finite, at least 0
  ToolCapabilities tool_capabilities;
  Vec3 dir;            // unit length, or zero; never NaN
  int damage = 0;      // the hit rule against the target's armor groups
  std::string weapon;  // item name; "" for an empty hand or no puncher
};

}  // namespace engine
