#pragma once
// What the framework's units share about a creature and its registrations; not for content.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/vec.h"
#include "mods/rostival/pemdrow.h"

namespace pemdrow {

// The timers and marks of one creature's behaviour.
struct Mob::Inner {
  double think_timer = 0;                   // thinks when it passes 1 s
  double punch_timer = 0;                   // close-combat punches, one a second
  double shoot_timer = 0;                   // shots, one per shoot_interval
  double env_timer = 0;                     // surroundings while attacking, once a second
  std::optional<double> fall_top;           // highest height since it last stood
  std::string animation;                    // the kind shown
  std::optional<engine::Pos> checked_cell;  // last cell its step ahead was checked from
  bool blocked_ahead = false;               // a drop deeper than fear_height lies ahead
  double speed = 0;                         // the horizontal speed it wants
};

// Plays a creature's sound on it ("" plays nothing).
void play_sound(engine::World& w, const std::string& sound, engine::ObjectHandle at);
// Takes health; false when that killed it.
bool hurt(Mob& m, int amount);

// Per-world registrations of the framework.
struct State {
  std::map<std::string, std::shared_ptr<const MobDef>, std::less<>> mobs;
};

// The item metadata field a caught creature's state travels in.
inline constexpr const char* item_data_key = "mob_data";

// The definition of a registered creature (aliases not followed); nullptr when none.
const MobDef* mob_def(engine::World& w, std::string_view name);

// Whether it is day for creatures: 0.2 < time of day < 0.8.
bool is_day(engine::World& w);

// Where a creature of this box stands on the node at `ground`: its feet on the node's top.
engine::Vec3 resting_pos(engine::Pos ground, const engine::Aabb& box);

}  // namespace pemdrow
