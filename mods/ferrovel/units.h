#pragma once
// Inside the armor package: what its units share.
#include <optional>
#include <string>
#include <string_view>

#include "engine/inventory/inventory.h"
#include "engine/server/world.h"
#include "mods/ferrovel/ferrovel.h"

namespace armor {

// What get_valid_player found of a player, checked in this order.
struct PlayerPieces {
  bool reference = false;
  std::string name;
  std::optional<engine::Vec3> pos;
  engine::Inventory* inv = nullptr;
  bool armor_exists = false;               // "<name>_armor" exists, whoever made it
  engine::Inventory* armor_inv = nullptr;  // and it is this package's
};
std::optional<ValidPlayer> check_player(engine::World& w, const PlayerPieces& p,
                                        std::string_view tag);

}  // namespace armor
