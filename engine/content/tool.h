#pragma once
// Tool capabilities and the dig and hit rules.
#include <map>
#include <optional>
#include <string>

#include "engine/content/groups.h"

namespace engine {

struct GroupCap {
  std::map<int, double> times;  // rating -> seconds; a missing rating cannot be dug
  int uses = 20;                // 0 never wears
  std::optional<int> maxlevel;  // unset counts as 0
  bool operator==(const GroupCap&) const = default;
};

struct ToolCapabilities {
  double full_punch_interval = 1.0;
  int max_drop_level = 0;
  std::map<std::string, GroupCap, std::less<>> groupcaps;
  Groups damage_groups;
  int punch_attack_uses = 0;
  bool operator==(const ToolCapabilities&) const = default;
};

struct DigParams {
  bool diggable = false;
  double time = 0;
  int wear = 0;  // wear added per dig (0..65536)
  std::string main_group;
};

// The dig rule: a tool digs a node of group g and rating r when its capabilities give a time
// for r and the node's `level` is at most the capability's maximum level; the time is divided
// by the level difference when that exceeds 1; uses are multiplied by 3 for each level of
// difference; wear per dig is 65536 / uses (0 uses: no wear). Whatever the tool, the group
// `dig_immediate` digs at once at rating 3 and in 0.5 s at rating 2, without wear. The wear
// the tool already has does not change the result.
DigParams dig_params(const Groups& node_groups, const ToolCapabilities& caps, int tool_wear = 0);

struct HitParams {
  int hp = 0;    // damage dealt
  int wear = 0;  // wear added to the tool
};

// The hit rule: sum over damage groups of damage x armor / 100 x min(1, time / interval),
// rounded to the nearest whole number; a target without armor groups counts as `fleshy` 100.
// A tool with punch_attack_uses wears by 65536 / uses per hit.
HitParams hit_params(const Groups& armor_groups, const ToolCapabilities& caps,
                     double time_from_last_punch, int tool_wear = 0);

}  // namespace engine
