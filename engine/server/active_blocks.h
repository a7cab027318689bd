#pragma once
// The active blocks: those within `active_radius` blocks (a cube, default 3) of a connected
// player, those kept loaded on request, and the areas activated through activate_area, which
// stay active until deactivate_all_areas. Node timers, periodic node actions and object steps
// run there only.
//
// A block that becomes active is loaded (from the database, else generated when the world has
// a map generator; a block that exists nowhere is skipped), then catches up on the time it was
// inactive: its node timers get that time added, periodic actions with catch-up run once with
// their chance scaled, and the due load-time actions run.
#include <cstdint>
#include <vector>

#include "engine/core/vec.h"

namespace engine {

class World;

class ActiveBlocks {
 public:
  // Recomputes the set and activates the blocks that joined it.
  void update(World& w);

  // Active block positions, ascending scan order (z, then y, then x).
  const std::vector<Pos>& blocks() const { return blocks_; }
  bool contains(Pos bp) const;

  // A cube of blocks around the block holding `center` (a node position).
  void add_area(Pos center, int radius_blocks);
  void clear_areas() { areas_.clear(); }

 private:
  struct Area {
    Pos block;
    int radius;
  };
  void add_cube(Pos bp, int r);
  bool activate(World& w, Pos bp, double now, double since);

  std::vector<Area> areas_;
  std::vector<int64_t> keys_;  // sorted block keys of blocks_
  std::vector<Pos> blocks_;
  std::vector<int64_t> wanted_, joined_;  // scratch
  double last_update_ = -1;
};

}  // namespace engine
