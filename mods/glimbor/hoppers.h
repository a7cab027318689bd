#pragma once
// The package's units and what they share.
#include <string>
#include <string_view>

#include "engine/core/vec.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace glimbor {

inline constexpr const char* HOPPER = "glimbor:hopper";
inline constexpr const char* SIDE_HOPPER = "glimbor:hopper_side";
inline constexpr int MAIN_SIZE = 16;

// The window shown to a player for the hopper at pos.
std::string hopper_window(engine::Pos pos);

// Moves one item (a worn stack whole) from the first non-empty slot of one node list into
// another, when the target has room for it; answers whether anything moved.
bool transfer(engine::World& w, engine::Pos from, std::string_view from_list, engine::Pos to,
              std::string_view to_list);

// Which way a neighbour is served.
enum class Side { above, below, front };
// One step of a hopper at `hopper` owned by `owner` with the node at `other` on that side: a
// pull from above, a push below or in front, under the access rule of the node served.
// Answers whether an item moved.
bool serve(engine::World& w, engine::Pos hopper, const std::string& owner, engine::Pos other,
           Side side);

// Takes into the hopper at pos every dropped item resting in its funnel whose stack fits whole.
void intake(engine::World& w, engine::Pos pos);

void load_nodes(engine::Loader& l);
void load_actions(engine::Loader& l);
void load_crafting(engine::Loader& l);

}  // namespace glimbor
