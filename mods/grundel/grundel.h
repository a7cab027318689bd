#pragma once
// The public table of the base package.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/defs.h"
#include "engine/core/window.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"
#include "mods/grundel/environment.h"
#include "mods/grundel/mapgen.h"
#include "mods/grundel/player.h"
#include "mods/grundel/trees.h"
#include "mods/grundel/nodes/plants.h"
#include "mods/grundel/items/books.h"
#include "mods/grundel/nodes/chests.h"
#include "mods/grundel/nodes/fences.h"
#include "mods/grundel/nodes/furnace.h"

namespace grundel {

inline constexpr int LIGHT_MAX = 14;

// Per-world state of the package, filled while it loads.
struct State {
  std::string mapgen_name;        // read once at load
  std::string gui_survival_form;  // built once at load
  // The cell a running dig_up is digging now: a nested call for it (from that node's own
  // after-dig) is left to the running loop, so a tall column never recurses.
  std::optional<engine::Pos> dig_up_current;
  std::vector<std::string> units_loaded;  // the package's units, in the order they finished
};

void load(engine::Loader& l);

// The map-generation unit that a map generator's name selects.
enum class MapgenUnit { none, v6, v57 };
MapgenUnit mapgen_unit_for(std::string_view mapgen_name);

// ---- gui ----
// Form style strings: each goes into a window right after its size (with a window builder:
// add_built(gui_bg)).
inline const std::string gui_bg = engine::Window().bgcolor("#0C0C0CB4", true).str();
inline const std::string gui_bg_img =
    engine::Window().background({5, 5}, {1, 1}, "gui_formbg.png", true).str();
inline const std::string gui_slots =
    engine::Window().listcolors("#00000066", "#5C5C5C", "#141414", "#2E3F4A", "#F2F2F2").str();
// Eight hotbar backdrops at (x, y) ... (x + 7, y).
std::string get_hotbar_bg(double x, double y);
// A window's opening: its size followed by the three style strings.
engine::Window gui_window_start(engine::WindowXY size);
// The player's main list: the hotbar row at hotbar_y, the other three rows from rest_y.
engine::Window gui_player_main(double hotbar_y, double rest_y);
// The survival inventory window of this world (built once at load).
const std::string& gui_survival_form(engine::World& w);

// ---- functions ----
// Digs the cells above pos, one after another, while they hold the same node, as the same
// digger (or without one), stopping at the first that the dig service refuses.
void dig_up(engine::World& w, engine::Pos pos, engine::Node node, engine::ObjectHandle digger);
// Daytime: the time of day strictly between 0.2 and 0.8.
bool is_day(const engine::World& w);
// Throws an item into the world; an invalid handle when nothing was thrown.
engine::ObjectHandle drop_item(engine::World& w, engine::Vec3 pos, const engine::ItemStack& item,
                               std::optional<engine::Vec3> velocity = std::nullopt,
                               std::optional<engine::Vec3> acceleration = std::nullopt);

// ---- node sounds ----
// Each helper fills only the entries the table lacks. Called with a table it fills that very
// table and answers it; without one it answers a new table.
engine::NodeSounds node_sound_defaults();
engine::NodeSounds& node_sound_defaults(engine::NodeSounds& t);
engine::NodeSounds node_sound_defaults(engine::NodeSounds&& t);
engine::NodeSounds node_sound_stone_defaults();
engine::NodeSounds& node_sound_stone_defaults(engine::NodeSounds& t);
engine::NodeSounds node_sound_stone_defaults(engine::NodeSounds&& t);
engine::NodeSounds node_sound_dirt_defaults();
engine::NodeSounds& node_sound_dirt_defaults(engine::NodeSounds& t);
engine::NodeSounds node_sound_dirt_defaults(engine::NodeSounds&& t);
engine::NodeSounds node_sound_sand_defaults();
engine::NodeSounds& node_sound_sand_defaults(engine::NodeSounds& t);
engine::NodeSounds node_sound_sand_defaults(engine::NodeSounds&& t);
engine::NodeSounds node_sound_wood_defaults();
engine::NodeSounds& node_sound_wood_defaults(engine::NodeSounds& t);
engine::NodeSounds node_sound_wood_defaults(engine::NodeSounds&& t);
engine::NodeSounds node_sound_leaves_defaults();
engine::NodeSounds& node_sound_leaves_defaults(engine::NodeSounds& t);
engine::NodeSounds node_sound_leaves_defaults(engine::NodeSounds&& t);
engine::NodeSounds node_sound_glass_defaults();
engine::NodeSounds& node_sound_glass_defaults(engine::NodeSounds& t);
engine::NodeSounds node_sound_glass_defaults(engine::NodeSounds&& t);
engine::NodeSounds node_sound_snow_defaults();
engine::NodeSounds& node_sound_snow_defaults(engine::NodeSounds& t);
engine::NodeSounds node_sound_snow_defaults(engine::NodeSounds&& t);

}  // namespace grundel
