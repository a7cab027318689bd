#pragma once
// The game's monsters on the creature framework, with their projectiles, the lava orb, the
// lava pickaxe that smelts what it digs, the cobweb and the mese crystal recipe.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/server/loader.h"
#include "mods/rostival/pemdrow.h"

namespace pemdrow_monster {

void load(engine::Loader& l);

using pemdrow::SpawnRule;
// In registration order.
const std::vector<SpawnRule>& spawn_rules();

}  // namespace pemdrow_monster
