#pragma once
// Map generation content shared by the generator-specific units: the drevin structure and
// its generator.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/noise.h"
#include "engine/core/vec.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace grundel {

// Height band in which drevins are made, both ends included.
inline constexpr int drevin_band_min = -31000;
inline constexpr int drevin_band_max = -32;
inline constexpr uint64_t drevin_seed_offset = 9324342;

// A drevin head at pos with `length` rainbow nodes behind it; facing 0 runs the trail toward
// +z, 1 +x, 2 -z, 3 -x (anything else counts as 0). Nodes are set one at a time.
void make_drevin(engine::World& w, engine::Pos pos, int facing, int length);

// The map-generated callback: rare drevins inside the band part of the chunk.
void generate_drevins(engine::World& w, engine::Pos minp, engine::Pos maxp, uint64_t chunk_seed);

// The draws of one chunk, from any source answering a whole number in [lo, hi]; `make` gets
// each structure. generate_drevins runs this with the engine's seeded source.
using DrawFn = std::function<int64_t(int64_t lo, int64_t hi)>;
using MakeDrevinFn = std::function<void(engine::Pos pos, int facing, int length)>;
void drevin_draws(engine::Pos minp, engine::Pos maxp, const DrawFn& draw, const MakeDrevinFn& make);

// One grass decoration of the v5/v7 generators: `grundel:grass_<length>` on the grassland
// and forest biomes, or with `dry` `grundel:dry_grass_<length>` on the savanna.
void register_grass_decoration(engine::Loader& l, double offset, double scale, int length,
                               bool dry);

// A 2D density noise with the same spread on every axis.
engine::NoiseParams deco_noise(double offset, double scale, double spread, int32_t seed,
                               int octaves, double persistence);
// The path of one of the package's schematic files ("" folder: a relative path that fails
// to load with a logged error).
std::string schematic_path(engine::World& w, const std::string& file);

}  // namespace grundel
