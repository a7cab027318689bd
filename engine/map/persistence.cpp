#include "engine/map/persistence.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/log.h"
#include "engine/map/database.h"
#include "engine/map/map.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound on blocks per autosave step, whatever the clock says.
constexpr size_t MAX_BLOCKS_PER_STEP = 512;
// Table slots the unload pass looks at per call at least.
constexpr size_t MIN_UNLOAD_SLOTS = 4096;
// Blocks one unload call takes out of the map at most, and of them blocks it writes first.
constexpr size_t MAX_UNLOADS_PER_CALL = 4096;
constexpr size_t MAX_UNLOAD_SAVES_PER_CALL = 64;

bool scan_less(const MapBlock* a, const MapBlock* b) {
  return a->pos() < b->pos();
}

}  // namespace

Persistence::Persistence(Map& map, Database& db, Registry& reg, Log& log, PersistConfig config)
    : map_(map), db_(db), log_(log), config_(config), codec_(reg) {
  map_.block_source = [this](Pos bp) { return load(bp); };
  db_.set_error_sink([this](const std::string& line) { log_.error(line); });
}

Persistence::~Persistence() {
  map_.block_source = nullptr;
  db_.set_error_sink(nullptr);
}

std::unique_ptr<MapBlock> Persistence::load(Pos bp) {
  int64_t key = block_key(bp);
  if (!block_in_map(bp) || corrupt_.count(key)) return nullptr;
  std::string& data = row_;
  switch (db_.read_block(key, data)) {
    case Database::Read::missing:
      return nullptr;
    case Database::Read::failed:
      // Unreadable now is treated like damaged: nothing may be generated and saved over it.
      corrupt_.insert(key);
      log_.error("block " + pos_to_string(bp) +
                 " could not be read; it reads as ignore and is not saved this run");
      return nullptr;
    case Database::Read::found:
      break;
  }
  std::unique_ptr<MapBlock> b = codec_.decode(data, bp);
  if (!b) {
    corrupt_.insert(key);
    log_.error("block " + pos_to_string(bp) + ": saved data (" + std::to_string(data.size()) +
               " bytes) cannot be decoded; kept untouched, reads as ignore");
    return nullptr;
  }
  b->last_used = std::max(now_, map_.clock());
  b->saved_timestamp = b->timestamp;
  loaded_.push_back(bp);
  return b;
}

void Persistence::run_after_load() {
  if (loaded_.empty()) return;
  std::vector<Pos> done;
  done.swap(loaded_);
  if (!after_load) return;
  for (Pos bp : done)
    if (MapBlock* b = map_.get_block(bp)) after_load(*b);
}

// A changed block may be written unless its saved row is damaged; a block of nothing but
// "ignore" carries no information and is not written either.
bool Persistence::savable(const MapBlock& b) {
  int64_t key = block_key(b.pos());
  if (corrupt_.count(key)) {
    if (warned_unsaved_.insert(key).second)
      log_.warning("block " + pos_to_string(b.pos()) +
                   ": changes are not saved because its saved data is damaged");
    return false;
  }
  return !(b.is_uniform() && b.content_at(0) == CONTENT_IGNORE && b.meta.empty() &&
           b.timers.empty() && b.objects.empty());
}

bool Persistence::write_block(MapBlock& b) {
  std::string data;
  std::vector<StaticObject> live;
  if (live_objects) live = live_objects(b.pos());
  if (live.empty()) {
    data = codec_.encode(b);
  } else {
    // A copy, so that the live objects are never in the block twice once it unloads.
    auto copy = std::make_unique<MapBlock>(b);
    for (StaticObject& so : live) copy->objects.push_back(std::move(so));
    data = codec_.encode(*copy);
  }
  if (data.empty()) {
    log_.error("block " + pos_to_string(b.pos()) + " could not be encoded; not saved");
    return false;
  }
  if (!db_.save_block(block_key(b.pos()), data)) return false;
  b.saved_timestamp = b.timestamp;
  return true;
}

bool Persistence::save_batch(const std::vector<MapBlock*>& blocks, bool with_env) {
  if (!db_.begin()) return false;
  for (MapBlock* b : blocks) {
    if (!b || !savable(*b)) continue;
    if (!write_block(*b)) {
      db_.rollback();
      return false;
    }
  }
  if (with_env && env_state) {
    for (const auto& [k, v] : env_state()) {
      if (!db_.set_env(k, v)) {
        db_.rollback();
        return false;
      }
    }
  }
  if (!db_.commit()) return false;
  for (MapBlock* b : blocks)
    if (b) b->clear_modified();
  return true;
}

std::vector<MapBlock*> Persistence::modified_blocks() {
  std::vector<MapBlock*> out;
  map_.for_each_block([&](MapBlock& b) {
    if (b.is_modified()) out.push_back(&b);
  });
  std::sort(out.begin(), out.end(), scan_less);
  return out;
}

bool Persistence::save_all() {
  if (before_save) before_save();
  std::vector<MapBlock*> all = modified_blocks();
  size_t batch = std::max<size_t>(1, config_.batch_size);
  size_t i = 0;
  do {
    size_t end = std::min(all.size(), i + batch);
    std::vector<MapBlock*> part(all.begin() + i, all.begin() + end);
    if (!save_batch(part, end == all.size())) {
      log_.error("saving the map failed; " + std::to_string(all.size() - i) +
                 " changed blocks stay unsaved and are retried");
      return false;
    }
    i = end;
  } while (i < all.size());
  // Everything written now; an autosave round in progress has nothing left to do.
  pending_.clear();
  round_active_ = false;
  since_round_ = 0;
  return true;
}

bool Persistence::save_step(double dtime) {
  // Called once a step: the reads of this step end here.
  db_.end_reads();
  if (!round_active_) {
    since_round_ += dtime;
    if (since_round_ < config_.autosave_interval) return true;
    since_round_ = 0;
    round_active_ = true;
    pending_.clear();
    if (before_save) before_save();
    for (MapBlock* b : modified_blocks()) pending_.push_back(b->pos());
    std::reverse(pending_.begin(), pending_.end());  // popped from the back in scan order
  }
  Clock::time_point start = Clock::now();
  // Keep some of the budget for the commit.
  auto work = std::chrono::duration<double>(config_.step_budget * 0.75);
  if (!db_.begin()) {
    round_active_ = false;
    pending_.clear();
    return false;
  }
  std::vector<MapBlock*> saved;
  bool ok = true;
  while (!pending_.empty() && saved.size() < MAX_BLOCKS_PER_STEP) {
    Pos bp = pending_.back();
    pending_.pop_back();
    MapBlock* b = map_.get_block(bp);
    if (!b || !b->is_modified()) continue;
    if (!savable(*b)) {
      b->clear_modified();  // nothing that could be written; checked again when it changes
      continue;
    }
    if (!write_block(*b)) {
      ok = false;
      break;
    }
    saved.push_back(b);
    if (Clock::now() - start >= work) break;
  }
  bool last = pending_.empty();
  if (ok && last && env_state) {
    for (const auto& [k, v] : env_state()) {
      if (!db_.set_env(k, v)) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    db_.rollback();
  } else if (!db_.commit()) {
    ok = false;
  }
  if (!ok) {
    log_.error("autosave failed; changed blocks stay unsaved and are retried");
    round_active_ = false;
    pending_.clear();
    return false;
  }
  for (MapBlock* b : saved) b->clear_modified();
  if (last) round_active_ = false;
  return true;
}

size_t Persistence::unload_old(double now, const std::function<bool(Pos bp)>& keep) {
  now_ = now;
  // After a failed save, wait before trying again rather than failing (and logging) on
  // every step.
  if (now < unload_retry_at_) return 0;
  // A slice of the map per call, sized so that the whole map is passed over once per sweep
  // (a tenth of the timeout, at least a second); small maps are passed over at every call.
  double since = now - last_unload_pass_;
  last_unload_pass_ = now;
  double sweep = std::max(1.0, config_.unload_timeout / 10);
  size_t slots = map_.block_slots();
  double share = since >= 0 && since < sweep ? since / sweep : 1.0;
  size_t count = std::max(MIN_UNLOAD_SLOTS, size_t(std::ceil(double(slots) * share)));
  std::vector<MapBlock*> old;
  unload_cursor_ = map_.for_each_block_slice(unload_cursor_, count, [&](MapBlock& b) {
    // The stamp first: most blocks were used recently, and asking `keep` costs more.
    if (now - b.last_used < config_.unload_timeout) return;
    if (keep && keep(b.pos()))
      b.last_used = now;
    else
      old.push_back(&b);
  });
  if (old.empty()) return 0;
  // Bounded work per call: blocks that must be written first cost far more than the others,
  // and those left now come up again in the next pass.
  size_t saves = 0, keep_n = 0;
  for (MapBlock* b : old) {
    bool dirty = b->is_modified() || b->timestamp != b->saved_timestamp;
    if (keep_n >= MAX_UNLOADS_PER_CALL || (dirty && saves >= MAX_UNLOAD_SAVES_PER_CALL)) continue;
    saves += dirty;
    old[keep_n++] = b;
  }
  old.resize(keep_n);
  std::sort(old.begin(), old.end(), scan_less);
  size_t batch = std::max<size_t>(1, config_.batch_size);
  size_t unloaded = 0;
  for (size_t i = 0; i < old.size(); i += batch) {
    std::vector<MapBlock*> part(old.begin() + i, old.begin() + std::min(old.size(), i + batch));
    if (before_unload)
      for (MapBlock* b : part) before_unload(*b);
    std::vector<MapBlock*> changed;
    for (MapBlock* b : part) {
      if (b->timestamp != b->saved_timestamp) b->mark_modified(MOD_TIMER);
      if (b->is_modified()) changed.push_back(b);
    }
    if (!changed.empty() && !save_batch(changed, false)) {
      log_.error("unloading: saving " + std::to_string(changed.size()) +
                 " blocks failed; they stay loaded");
      // Their objects were handed to the blocks: bring them back to life.
      if (after_load)
        for (MapBlock* b : part) after_load(*b);
      unload_retry_at_ = now + std::max(1.0, config_.autosave_interval);
      break;
    }
    for (MapBlock* b : part) {
      Pos bp = b->pos();
      map_.take_block(bp);
      ++unloaded;
    }
  }
  return unloaded;
}

bool Persistence::shutdown() {
  if (before_unload) {
    std::vector<MapBlock*> all;
    map_.for_each_block([&](MapBlock& b) { all.push_back(&b); });
    std::sort(all.begin(), all.end(), scan_less);
    for (MapBlock* b : all) before_unload(*b);
  }
  return save_all();
}

}  // namespace engine
