#pragma once
// The game's animals on the creature framework: chicken, cow, rat, sheep in fifteen colours,
// warthog, bee, bunny and kitten, with their products (foods, milk, wool, eggs, the beehive).
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/server/loader.h"

namespace pemdrow_animal {

void load(engine::Loader& l);

// A natural spawn rule as the animals give it to the framework's spawner.
struct SpawnRule {
  std::string_view name;
  std::vector<std::string_view> nodes;
  int max_light, min_light, chance, active_object_count, max_height;
  std::optional<bool> day;
};
// In registration order.
const std::vector<SpawnRule>& spawn_rules();

// A sheep colour: entity suffix, description, wool tint.
struct SheepColour {
  std::string_view name, description, code;
};
extern const std::array<SheepColour, 15> sheep_colours;

}  // namespace pemdrow_animal
