#pragma once
// The bamboo package: stalks of `wistrel:bamboo` grow on grass near water while new terrain
// is generated.
#include <cstdint>

#include "engine/core/random.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace wistrel {

void load(engine::Loader& l);

// Stacks a stalk from pos up: each of the `size` cells that holds air becomes bamboo, and the
// first that does not ends the stalk.
void make_bamboo(engine::World& w, engine::Pos pos, int size);

// The pass over one generated chunk (minp, maxp its corners), drawing from rng; the
// map-generated callback seeds rng with the chunk seed modulo 8000.
void bamboo_pass(engine::World& w, engine::Pos minp, engine::Pos maxp, engine::PseudoRandom& rng);

}  // namespace wistrel
