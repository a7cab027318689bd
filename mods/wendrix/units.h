#pragma once
// The package's units and the helpers they share (not part of the public table).
#include "engine/content/defs.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace wendrix {

void load_tnt(engine::Loader& l);
void load_gunpowder(engine::Loader& l);
void load_boom(engine::Loader& l);
void load_recipes(engine::Loader& l);
void load_lighting(engine::Loader& l);

// The radius read at load.
int w_radius(engine::World& w);
// Plays a sound at the node.
void play_at(engine::World& w, engine::Pos pos, const engine::SoundSpec& spec,
             double max_hear_distance = 32);
// True when the puncher wields a torch and may change the cell; a refusal is reported as a
// protection violation.
bool torch_punch_allowed(engine::World& w, engine::Pos pos, engine::ObjectHandle puncher);

}  // namespace wendrix
