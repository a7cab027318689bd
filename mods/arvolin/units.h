#pragma once
// The units of the bow package, loaded in this order by init.cpp.
#include "engine/core/vec.h"
#include "engine/server/loader.h"

namespace arvolin {

// The rainbow block, the archery target, flint and cotton from wool.
void load_nodes(engine::Loader& l);
// The twelve arrows and their handlers.
void load_arrows(engine::Loader& l);
// The twelve bows.
void load_bows(engine::Loader& l);

// An arrow hit the target at p: its signal goes on and its 2 s timer starts again.
void receptor_on_target(engine::World& w, engine::Pos p);

}  // namespace arvolin
