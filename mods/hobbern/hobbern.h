#pragma once
// The fire package: the flame node, how fire spreads, burns nodes away and goes out, and one
// looping fire sound per 6 x 6 x 6 area shared by all flames in it.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace hobbern {

void load(engine::Loader& l);

inline constexpr const char* flame = "hobbern:basic_flame";

// Edge length of a sound area.
inline constexpr int D = 6;

// The sound playing for one area.
struct AreaSound {
  engine::SoundHandle handle = 0;
  std::string name;
};

// Per-world state, kept in memory only: the playing sound of each area by its low corner. An
// area has an entry exactly while a sound plays for it.
struct State {
  std::unordered_map<engine::Pos, AreaSound> sounds;
};

// The sounds table of this world.
std::unordered_map<engine::Pos, AreaSound>& sounds(engine::World& w);

// Tile animation of the flame texture, kept as data in the definition's extras ("animation").
struct TileAnimation {
  std::string type = "vertical_frames";
  int aspect_w = 16, aspect_h = 16;
  double length = 1.0;
};

// Low and high corner of the sound area of p (low corner 6 x floor(c / 6) on each axis).
std::pair<engine::Pos, engine::Pos> get_area_p0p1(engine::Pos p);
// Recounts the flames of p's area and starts, switches or stops its sound.
void update_sounds_around(engine::World& w, engine::Pos p);
void on_flame_add_at(engine::World& w, engine::Pos p);
void on_flame_remove_at(engine::World& w, engine::Pos p);
// An "air" cell among the 26 around p, as the nearest-node search finds it first.
std::optional<engine::Pos> find_pos_for_flame_around(const engine::World& w, engine::Pos p);
// A `puts_out_fire` node among the 26 around p.
std::optional<engine::Pos> flame_should_extinguish(const engine::World& w, engine::Pos p);

}  // namespace hobbern
