#pragma once
// The armor HUD bar: each player's armor condition as a percentage bar "Armor", updated once a
// second from the armor record (summed wear and piece count) and hidden while nothing is worn.
// Only with `enable_damage` on.
#include <map>
#include <string>
#include <string_view>

#include "engine/objects/object_handle.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace bluvent {

void load(engine::Loader& l);

struct State {
  std::map<std::string, double, std::less<>> armor;  // player -> bar value, 0 to 100
  std::map<std::string, bool, std::less<>> player_active;
  double tick = 1;
  bool autohide = true;
  bool enable_damage = true;  // read at load
  double timer = 0;
  bool HUD_SHOW_ARMOR = true;  // false when the armor package is too old to read
};
State& state(engine::World& w);

// Reads the player's armor record and stores its bar value; false when there is no player,
// no record table, no record, or the record lacks its wear or count.
bool get_armor(engine::World& w, engine::ObjectHandle player);
// Stores the bar value of a summed wear and a piece count, kept within 0 to 100.
void set_armor(engine::World& w, std::string_view player, double wear, double count);
// The whole number the bar shows (half up).
int shown_value(double value);

}  // namespace bluvent
