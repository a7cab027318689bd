#pragma once
// Pressure plates: thin on/off receptor pairs that look for objects on them with a repeating node
// timer and send a signal with the `pplate` rules while something presses them.
#include <string>
#include <string_view>
#include <vector>

#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace ulvaric {

// Registers the pair "<basename>_off" / "<basename>_on" (through register_node) and a shaped
// recipe of `recipe`'s rows for one "<basename>_off". Tiles are top, bottom and the four sides.
void register_pressure_plate(engine::Loader& l, std::string_view basename, std::string description,
                             std::vector<std::string> offtiles, std::vector<std::string> ontiles,
                             std::string wield_image, std::string inventory_image,
                             const std::vector<std::vector<std::string>>& recipe);

}  // namespace ulvaric

namespace ulvarics_pressureplates {

void load(engine::Loader& l);

// The definition field (def.extras, std::string) naming a plate's base name.
inline constexpr std::string_view BASENAME_FIELD = "pressureplate_basename";
// Seconds between two looks of a plate, read at every construction: "ulvaric.pplate_interval",
// 0.1 when unset or not above 0.
double pplate_interval(engine::World& w);
// A plate's node timer: switches it by what lies on it; true to run again.
bool pp_on_timer(engine::World& w, engine::Pos pos, double elapsed);

}  // namespace ulvarics_pressureplates
