/*
 * Supplies the sound tables that other node units put into their definitions. A helper takes a
 * table, fills its missing entries from a material row, then lets node_sound_defaults fill what is
 * still missing. Since fill leaves a present entry alone, the order of these steps decides who
 * wins: caller, then material, then general. A helper can be called with a named table, which it
 * changes in place, with a temporary, or with nothing.
 */
#include <optional>

#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

using engine::NodeSounds;
using engine::SoundSpec;

// An entry the caller gave always wins over the helper's.
void fill(std::optional<SoundSpec>& entry, const char* name, double gain) {
  // Presence is what counts, not the name: an entry with an empty name is a chosen silence and is
  // kept.
  if (!entry) entry = SoundSpec{name, gain};
}

struct Row {
  const char* footstep;
  double footstep_gain;
  const char* dug;
  double dug_gain;
  const char* dig = nullptr;  // nullptr: the helper sets no dig entry
  double dig_gain = 0;
  const char* place = nullptr;  // nullptr: the general place sound applies
  double place_gain = 0;
};

// The row must come before the defaults. In the other order stone would get grundel_dug_node at
// 0.25 for dug, and its own 1.0 entry would find the place taken.
NodeSounds& apply(NodeSounds& t, const Row& r) {
  fill(t.footstep, r.footstep, r.footstep_gain);
  fill(t.dug, r.dug, r.dug_gain);
  if (r.dig) fill(t.dig, r.dig, r.dig_gain);
  if (r.place) fill(t.place, r.place, r.place_gain);
  return node_sound_defaults(t);
}

const Row stone_row{"grundel_hard_footstep", 0.5, "grundel_hard_footstep", 1.0};
// The nullptr and 0 stand in for dig so that the place pair can follow; dirt thus has no dig
// entry.
const Row dirt_row{"grundel_dirt_footstep", 1.0, "grundel_dirt_footstep", 1.5, nullptr, 0,
                   "grundel_place_node",    1.0};
const Row sand_row{"grundel_sand_footstep", 0.8, "grundel_sand_footstep", 0.8,
                   "grundel_sand_footstep", 1.8, "grundel_place_node",    1.0};
const Row wood_row{"grundel_wood_footstep", 0.5, "grundel_wood_footstep", 1.0};
const Row leaves_row{"grundel_grass_footstep", 0.35, "grundel_grass_footstep", 0.7,
                     "grundel_dig_crumbly",    0.4,  "grundel_place_node",     1.0};
const Row glass_row{"grundel_glass_footstep", 0.5, "grundel_break_glass", 1.0};
const Row snow_row{"grundel_snow_footstep", 0.15, "grundel_snow_footstep", 0.75};

}  // namespace

NodeSounds& node_sound_defaults(NodeSounds& t) {
  // An empty name at full gain makes the footstep entry present but silent; dig and place_failed
  // are left unset.
  fill(t.footstep, "", 1.0);
  fill(t.dug, "grundel_dug_node", 0.25);
  fill(t.place, "grundel_place_node_hard", 1.0);
  return t;
}
NodeSounds node_sound_defaults(NodeSounds&& t) {
  // Inside the function t is a named lvalue, so this calls the reference overload and not itself;
  // the result is returned by value and does not refer to the temporary.
  return node_sound_defaults(t);
}
NodeSounds node_sound_defaults() {
  return node_sound_defaults(NodeSounds{});
}

// Makes the same three overloads for one material. The reference form returns the caller's own
// table, the other two return a value.
#define GRUNDEL_SOUND_HELPER(name, row) \
  NodeSounds& name(NodeSounds& t) {     \
    return apply(t, row);               \
  }                                     \
  NodeSounds name(NodeSounds&& t) {     \
    return apply(t, row);               \
  }                                     \
  NodeSounds name() {                   \
    return name(NodeSounds{});          \
  }

GRUNDEL_SOUND_HELPER(node_sound_stone_defaults, stone_row)
GRUNDEL_SOUND_HELPER(node_sound_dirt_defaults, dirt_row)
GRUNDEL_SOUND_HELPER(node_sound_sand_defaults, sand_row)
GRUNDEL_SOUND_HELPER(node_sound_wood_defaults, wood_row)
GRUNDEL_SOUND_HELPER(node_sound_leaves_defaults, leaves_row)
GRUNDEL_SOUND_HELPER(node_sound_glass_defaults, glass_row)
GRUNDEL_SOUND_HELPER(node_sound_snow_defaults, snow_row)

#undef GRUNDEL_SOUND_HELPER

// The helpers are plain functions; the unit registers nothing, but it loads first among the
// node units so that every node after it may call them.
void load_node_sounds(engine::Loader&) {}

}  // namespace grundel
