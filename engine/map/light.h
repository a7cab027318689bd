#pragma once
// Light. Every light byte holds two banks: day in the low nibble, night in the high one.
// - Sunlight (15) enters a cell that passes sunlight when the cell above holds sunlight, or
//   when the cell above is not loaded and counts as open sky; it falls without loss.
// - From there, and from light sources (1..14, the same in both banks), light spreads to the
//   six neighbours losing one per step, into cells that carry light.
// - A cell that carries no light holds only its own source level (0 for most).
// The night bank has no sunlight. Both incremental updates and full computations reach the
// same state for the same map, so a change followed by its undo restores every light byte.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/vec.h"
#include "engine/map/features.h"
#include "engine/map/map_buffer.h"

namespace engine {

class Map;
class MapBlock;

// Day-night ratio for a time of day (0..1, 0.5 noon): 1 from 0.25 to 0.75, 0 from 0.8 to
// 0.2 (through midnight), with a smooth ramp at dawn (0.2..0.25) and dusk (0.75..0.8).
double day_night_ratio(double time_of_day);
// A light byte blended by the ratio: max(night, day * ratio), rounded to the nearest level.
int blend_light(uint8_t light, double ratio);

// Reusable queues of the light passes (kept by their owner, so no pass allocates per node).
struct LightScratch {
  std::vector<uint64_t> buckets[16];
};

// Full computation of `box` inside a buffer. Cells of the buffer outside the box are inputs
// only (their light spreads in; they are never written); an "ignore" cell is opaque and dark.
// Sunlight enters the top of the box from the buffer row above it, or from the sky when that
// row is missing or reads "ignore" and sky_above is set.
void compute_buffer_light(MapBuffer& buf, const VoxelArea& box, const FeatureTable& features,
                          bool sky_above, LightScratch& scratch);

// A changed cell and the light bits (FeatureTable::light_bits) of the content it held when its
// light was last brought up to date.
struct LightChange {
  Pos p;
  uint8_t old_bits = 0;
};

// Incremental light on the map (unlight then relight, queue based, bounded to the cells whose
// light depended on the change). Owned by the Map.
class LightUpdater {
 public:
  explicit LightUpdater(Map& map);
  // The cells changed content (their old light bytes are still in the map).
  void update(const std::vector<Pos>& changed);
  // The same, knowing what each cell held: a change that can only brighten (its cell passes
  // at least what it passed and gives off at least what it gave off) darkens nothing, so its
  // cell needs no unlighting, and no relighting from its neighbours when it already passed
  // light. Reaches the same light as the update above.
  void update(const std::vector<LightChange>& changed);
  // Spreads light from the given cells into loaded neighbours (brightening only).
  void spread_from(const std::vector<Pos>& cells);
  LightScratch& scratch() { return scratch_; }

 private:
  struct Ref {
    MapBlock* b = nullptr;
    uint16_t i = 0;
  };
  struct Item {
    Ref r;
    uint8_t level;
  };
  struct Changed {
    Ref r;
    uint8_t old_bits;
    bool known;  // old_bits holds what the cell held
    bool dark;   // in the current bank: the change may darken
  };
  // Block lookups of one pass, direct-mapped on the low two bits of each block coordinate
  // (the blocks around a change never evict each other); unloaded blocks are cached too.
  class Cells {
   public:
    explicit Cells(Map& m);
    void reset();
    MapBlock* block_at(Pos bp);

   private:
    struct Entry {
      Pos pos;
      bool valid = false;
      MapBlock* block = nullptr;
    };
    Map& map_;
    Entry cache_[64];
  };

  bool step(Ref r, int d, Ref& out);
  // fn(Ref q, int d) for each loaded neighbour q of r, in direction order (-x, +x, -y, +y,
  // -z, +z); the same as step() over every direction, without the table lookups.
  template <class Fn>
  void around(Ref r, Fn&& fn);
  void run_bank(bool day);
  void relight(bool day);

  Map& map_;
  Cells cells_;
  LightScratch scratch_;
  std::vector<Changed> changed_;
  std::vector<Item> unlit_;
  std::vector<Ref> relit_queues_[16];
  std::vector<Ref> seeds_;
};

}  // namespace engine
