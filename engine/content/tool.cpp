/*
 * Works out how long a tool takes to dig a node, how hard it hits, and the wear either one costs.
 * Both results come purely from the arguments, with no state kept between calls. Unless
 * `dig_immediate` settles the matter first, digging keeps the fastest capability that fits the
 * node, and both paths turn a use count into wear through one helper.
 */
#include "engine/content/tool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

constexpr int64_t kFullWear = 65536;

// Integer division rounds down, so 30 uses give 2184, and more than 65536 uses give 0.
int wear_for_uses(int64_t uses) {
  return uses > 0 ? int(kFullWear / uses) : 0;
}

}  // namespace

DigParams dig_params(const Groups& node_groups, const ToolCapabilities& caps, int /*tool_wear*/) {
  switch (group_of(node_groups, "dig_immediate")) {
    case 2:
      return {true, 0.5, 0, "dig_immediate"};
    case 3:
      return {true, 0.0, 0, "dig_immediate"};
    default:
      break;
  }
  DigParams best;
  const int level = group_of(node_groups, "level");
  for (const auto& [group, cap] : caps.groupcaps) {
    const int rating = group_of(node_groups, group);
    if (rating == 0) continue;
    auto t = cap.times.find(rating);
    if (t == cap.times.end()) continue;
    const int maxlevel = cap.maxlevel.value_or(0);
    if (level > maxlevel) continue;
    const int diff = maxlevel - level;
    double time = t->second;
    if (diff > 1) time /= diff;
    int64_t uses = cap.uses;
    // Past ~20 levels the product no longer changes the wear (it is 0 already).
    for (int i = 0; i < diff && uses > 0 && uses <= kFullWear; ++i) uses *= 3;
    // Strictly less: on equal times the group that comes first in the map's key order stays.
    if (!best.diggable || time < best.time) {
      best.diggable = true;
      best.time = time;
      best.wear = wear_for_uses(uses);
      best.main_group = group;
    }
  }
  return best;
}

HitParams hit_params(const Groups& armor_groups, const ToolCapabilities& caps,
                     double time_from_last_punch, int /*tool_wear*/) {
  double factor = 1.0;
  // With an interval of zero or below, or a time that is not finite, the factor stays 1: a
  // full-strength hit.
  if (caps.full_punch_interval > 0 && std::isfinite(time_from_last_punch))
    factor = std::clamp(time_from_last_punch / caps.full_punch_interval, 0.0, 1.0);
  double damage = 0;
  for (const auto& [group, value] : caps.damage_groups) {
    const int armor =
        armor_groups.empty() ? (group == "fleshy" ? 100 : 0) : group_of(armor_groups, group);
    damage += double(value) * armor / 100.0 * factor;
  }
  HitParams r;
  r.hp = int(std::lround(damage));
  r.wear = wear_for_uses(caps.punch_attack_uses);
  return r;
}

}  // namespace engine
