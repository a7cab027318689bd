#pragma once
// The game's monsters on the creature framework, with their projectiles, the lava orb, the
// lava pickaxe that smelts what it digs, the cobweb and the mese crystal recipe.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/server/loader.h"

namespace pemdrow_monster {

void load(engine::Loader& l);

// A natural spawn rule as the monsters give it to the framework's spawner.
struct SpawnRule {
  std::string_view name;
  std::vector<std::string_view> nodes;
  int max_light, min_light, chance, active_object_count, max_height;
  std::optional<bool> day;
};
// In registration order.
const std::vector<SpawnRule>& spawn_rules();

}  // namespace pemdrow_monster
