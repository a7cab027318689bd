#include "engine/server/active_blocks.h"

#include <algorithm>
#include <cmath>

#include "engine/core/settings.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"
#include "engine/objects/objects.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

constexpr int kDefaultRadius = 3;
constexpr int kMaxRadius = 16;

}  // namespace

bool ActiveBlocks::contains(Pos bp) const {
  if (!block_in_map(bp)) return false;
  return std::binary_search(keys_.begin(), keys_.end(), block_key(bp));
}

void ActiveBlocks::add_area(Pos center, int radius_blocks) {
  areas_.push_back({block_of(center), std::clamp(radius_blocks, 0, kMaxRadius)});
}

void ActiveBlocks::add_cube(Pos bp, int r) {
  for (int32_t z = bp.z - r; z <= bp.z + r; ++z)
    for (int32_t y = bp.y - r; y <= bp.y + r; ++y)
      for (int32_t x = bp.x - r; x <= bp.x + r; ++x) {
        Pos b{x, y, z};
        if (block_in_map(b)) wanted_.push_back(block_key(b));
      }
}

void ActiveBlocks::update(World& w) {
  World::Impl& im = w.impl();
  Map& map = *im.map;
  // Blocks read in since the last step get their saved objects back before any timestamp
  // below is overwritten.
  if (im.persistence) im.persistence->run_after_load();
  double now = w.game_time();
  // Catch-up counts from the end of the last update: the timers of this step add its own
  // time themselves.
  double since = last_update_ < 0 ? now : std::min(last_update_, now);
  last_update_ = now;

  int radius = kDefaultRadius;
  if (im.settings)
    if (auto r = im.settings->get_int("active_radius"))
      radius = int(std::clamp<int64_t>(*r, 0, kMaxRadius));

  wanted_.clear();
  if (im.objects) {
    const ObjectManager& om = *im.objects;
    for (ObjectId id : om.ids()) {
      const Object* o = om.get(id);
      if (o && o->is_player && std::isfinite(o->pos.x) && std::isfinite(o->pos.y) &&
          std::isfinite(o->pos.z))
        add_cube(block_of(object_cell(o->pos)), radius);
    }
  }
  for (Pos bp : map.kept_loaded_blocks()) wanted_.push_back(block_key(bp));
  for (const Area& a : areas_) add_cube(a.block, a.radius);
  std::sort(wanted_.begin(), wanted_.end());
  wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());

  joined_.clear();
  for (int64_t key : wanted_) {
    Pos bp = block_from_key(key);
    bool was = std::binary_search(keys_.begin(), keys_.end(), key);
    // A block that went away while active (unloaded by hand) joins again.
    if (was && map.get_block(bp)) {
      joined_.push_back(key);
      continue;
    }
    if (activate(w, bp, now, since)) joined_.push_back(key);
  }
  keys_.swap(joined_);
  blocks_.clear();
  for (int64_t key : keys_) {
    Pos bp = block_from_key(key);
    blocks_.push_back(bp);
    if (MapBlock* b = map.get_block(bp)) {
      b->timestamp = now;
      b->last_used = now;  // active blocks are never old enough to unload
    }
  }
}

bool ActiveBlocks::activate(World& w, Pos bp, double now, double since) {
  World::Impl& im = w.impl();
  Map& map = *im.map;
  MapBlock* b = map.load_block(bp);
  if (!b && im.mapgen) {
    Pos o = block_origin(bp);
    w.generate_area(o, o + Pos{BLOCK_SIZE - 1, BLOCK_SIZE - 1, BLOCK_SIZE - 1});
    b = map.get_block(bp);
  }
  // Saved objects come back now, while the block's timestamp still tells how long it was
  // away (the step's save would otherwise bring them back after it was overwritten).
  if (im.persistence) im.persistence->run_after_load();
  if (!b) return false;
  double last = b->timestamp;
  double dtime_s = last >= 0 ? std::max(0.0, since - last) : 0.0;
  b->timestamp = now;
  if (dtime_s > 0 && !b->timers.empty()) {
    for (auto& [index, t] : b->timers) t.elapsed += dtime_s;
    b->mark_modified(MOD_TIMER);
  }
  SimState& s = sim_state(w);
  s.lbms.on_activate(w, bp, last, dtime_s);
  if (dtime_s > 0) s.abms.catch_up(w, bp, dtime_s);
  return true;
}

}  // namespace engine
