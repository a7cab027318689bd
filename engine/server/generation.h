#pragma once
// Map generation off the step's critical path: the chunks the active blocks miss are made on
// worker threads (the setting generator_threads, default the machine's cores less one; 0
// makes them inside the step, as generate_area does) and put into the map in the step, with
// their light, their map-generated callbacks in registration order and their saving. A
// chunk's content depends on the seed and its position only, whatever the thread count.
// Until a block is there it reads as "ignore". generate_area stays synchronous.
#include <vector>

#include "engine/core/vec.h"

namespace engine {

class World;
class Settings;
class MapBuffer;

// The worker threads wanted: the setting, else the cores less one (0: none).
int generator_threads(const Settings& s, unsigned cores);

// Whether missing chunks go to worker threads in this world.
bool generation_in_background(World& w);

// The chunks holding these blocks are wanted now, those nearest a block of `near` first
// (replaces what was wanted before; chunks being made go on).
void generation_want(World& w, const std::vector<int64_t>& block_keys,
                     const std::vector<int64_t>& near_keys);

// Puts finished chunks into the map until `budget` seconds are used (one at least).
void generation_step(World& w, double budget);

// Nothing wanted, being made or waiting to be put into the map.
bool generation_idle(World& w);

// Stops the workers; what they were making was not in the map yet and is made again later.
void generation_stop(World& w);

// Puts a generated chunk into the map: those of its blocks that are neither loaded nor saved,
// then its light and the map-generated callbacks. False when no block of it was missing.
bool place_generated_chunk(World& w, Pos chunk, const MapBuffer& buf);

}  // namespace engine
