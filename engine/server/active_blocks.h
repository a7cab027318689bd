#pragma once
// The active blocks: those within `active_radius` blocks (a cube, default 3) of a connected
// player, those kept loaded on request, and the areas activated through activate_area, which
// stay active until deactivate_all_areas. Node timers, periodic node actions and object steps
// run there only.
//
// A block that becomes active is loaded (from the database, else generated when the world has
// a map generator, on worker threads unless generator_threads is 0: the nearest missing
// blocks first; a block that exists nowhere waits until it appears), then catches up on the
// time it was inactive: its node timers get that time added, periodic actions with catch-up
// run once with their chance scaled, and the due load-time actions run.
//
// The set is worked out again only when a player enters another block, the radius, the kept
// set or the areas change, or a block left the map; otherwise a step only looks at the wanted
// blocks that were missing.
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/core/vec.h"

namespace engine {

class World;

class ActiveBlocks {
 public:
  // Brings the set up to date and activates the blocks that joined it.
  void update(World& w);

  // Active block positions, ascending scan order (z, then y, then x).
  const std::vector<Pos>& blocks() const { return blocks_; }
  bool contains(Pos bp) const;
  // Changes whenever the set does.
  uint64_t version() const { return version_; }
  // Wanted blocks that are not there yet (being made, or existing nowhere).
  size_t missing() const { return missing_.size() + deferred_.size(); }

  // Wall seconds an update may spend bringing blocks in before the rest wait for the next
  // one (one block an update at least). Only while chunks are made on worker threads: without
  // them a block is brought in (generated, if need be) at once.
  void set_load_budget(double seconds) { load_budget_ = seconds; }

  // A cube of blocks around the block holding `center` (a node position).
  void add_area(Pos center, int radius_blocks);
  void clear_areas();

  // Stamps every active block with the current game time (before everything is saved).
  void stamp_all(World& w);

 private:
  struct Area {
    Pos block;
    int radius;
  };
  void add_cube(Pos bp, int r);
  bool activate(World& w, Pos bp, double now, double since);
  // `checked_removals`: the map's removal count when the set's blocks were last known present.
  void rebuild(World& w, int radius, double now, double since, uint64_t checked_removals);
  void recheck_present(World& w, double now, double since);
  void join_missing(World& w, double now, double since, bool try_load);
  void join_deferred(World& w, double now, double since);
  void add_joined();                          // merges the keys in left_ into the set
  bool load_budget_left();                    // counts the block about to be brought in
  void set_keys(std::vector<int64_t>& keys);  // takes them (swap)

  std::vector<Area> areas_;
  std::vector<int64_t> keys_;  // sorted block keys of blocks_
  std::vector<Pos> blocks_;
  std::vector<int64_t> missing_;   // wanted, not loaded when last tried (sorted)
  std::vector<int64_t> deferred_;  // wanted, not tried yet: past an update's budget (sorted)
  // Bringing a block in reads and decodes its row and runs its catch-up; a player back after
  // the area unloaded wants hundreds at once.
  double load_budget_ = 0.008;
  std::chrono::steady_clock::time_point update_start_;
  size_t loads_this_update_ = 0;
  std::vector<int64_t> wanted_, joined_, left_, was_missing_, gone_;  // scratch
  double last_update_ = -1;
  double last_retry_ = -1e300;
  uint64_t version_ = 0;
  // What the set was worked out from.
  std::vector<int64_t> player_blocks_, seen_player_blocks_;
  int seen_radius_ = -1;
  uint64_t areas_version_ = 0, seen_areas_version_ = ~uint64_t(0);
  uint64_t seen_kept_version_ = ~uint64_t(0), seen_removals_ = ~uint64_t(0);
  struct Cached {
    int64_t key = 0;
    uint64_t version = ~uint64_t(0);
    bool active = false;
  };
  static constexpr int kCacheBits = 8;
  mutable Cached cache_[1 << kCacheBits];
  bool background_ = false;  // missing blocks are made on worker threads
};

}  // namespace engine
