#pragma once
// The game's animals on the creature framework: chicken, cow, rat, sheep in fifteen colours,
// warthog, bee, bunny and kitten, with their products (foods, milk, wool, eggs, the beehive).
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/server/loader.h"
#include "mods/rostival/pemdrow.h"

namespace pemdrow_animal {

void load(engine::Loader& l);

using pemdrow::SpawnRule;
// In registration order.
const std::vector<SpawnRule>& spawn_rules();

// A sheep colour: entity suffix, description, wool tint.
struct SheepColour {
  std::string_view name, description, code;
};
extern const std::array<SheepColour, 15> sheep_colours;

}  // namespace pemdrow_animal
