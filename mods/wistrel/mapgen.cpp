// Bamboo in generated terrain: tries scattered around a grid, as many per grid point as the
// noise allows, put stalks on grass at height 0 with a water source within 3.
#include <cmath>
#include <vector>

#include "engine/core/noise.h"
#include "engine/map/map_buffer.h"
#include "mods/wistrel/units.h"
#include "mods/wistrel/wistrel.h"

namespace wistrel {

namespace {

using engine::Pos;

constexpr int ground_y = 0;  // where the ground is sampled
constexpr int base_y = 1;    // where a stalk starts
constexpr int grid = 4;
constexpr int scatter = 2;
constexpr int water_radius = 3;
const std::vector<std::string> water{"grundel:water_source"};

engine::NoiseParams noise_params() {
  engine::NoiseParams np;
  np.offset = 0;
  np.scale = 1;
  np.spread = {100, 100, 100};
  np.seed = 8234;
  np.octaves = 3;
  np.persistence = 0.6;
  return np;
}

}  // namespace

void make_bamboo(engine::World& w, Pos pos, int size) {
  const engine::content_t bamboo = w.content_id("wistrel:bamboo");
  for (int k = 0; k < size; ++k) {
    const Pos p = pos + Pos{0, k, 0};
    if (w.get_node(p).content != engine::CONTENT_AIR) return;
    w.set_node(p, engine::Node{bamboo, 0, 0});
  }
}

void bamboo_pass(engine::World& w, Pos minp, Pos maxp, engine::PseudoRandom& rng) {
  if (maxp.y < base_y + 1 || minp.y > ground_y) return;
  // Only the ground layer is read. The buffer is never written back: the stalks are set
  // in the world, and the chunk's shared buffer would overwrite them.
  const engine::MapBuffer buf =
      w.read_buffer({minp.x, ground_y, minp.z}, {maxp.x, ground_y, maxp.z});
  const engine::content_t desert_sand = w.content_id("grundel:desert_sand");
  const engine::content_t grass = w.content_id("grundel:dirt_with_grass");
  const engine::NoiseParams np = noise_params();
  const auto seed = int64_t(w.seed());
  for (int z = minp.z + scatter; z <= maxp.z - scatter; z += grid)
    for (int x = minp.x + scatter; x <= maxp.x - scatter; x += grid) {
      const double tries = std::floor(engine::noise2d(np, x, z, seed) * 7 - 3);
      for (int t = 0; t < tries; ++t) {
        const auto px = int32_t(rng.next(x - scatter, x + scatter));
        const auto pz = int32_t(rng.next(z - scatter, z + scatter));
        const Pos ground{px, ground_y, pz};
        const engine::content_t c = buf.get(ground).content;
        if (c == desert_sand) return;  // the whole chunk is done
        if (c != grass || !w.find_node_near(ground, water_radius, water)) continue;
        make_bamboo(w, {px, base_y, pz}, int(rng.next(3, 6)));
      }
    }
}

void load_mapgen(engine::Loader& l) {
  l.register_on_generated([](engine::World& w, Pos minp, Pos maxp, uint64_t chunk_seed) {
    engine::PseudoRandom rng(chunk_seed % 8000);
    bamboo_pass(w, minp, maxp, rng);
  });
}

}  // namespace wistrel
