#include "engine/map/persistence.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/map/database.h"
#include "engine/map/map.h"

namespace engine {

namespace {

// Table slots the unload pass looks at per call at least.
constexpr size_t MIN_UNLOAD_SLOTS = 4096;
// Blocks one unload call takes out of the map at most: blocks made together time out
// together, and a wave of thousands in one step stalled it for 20 ms and more.
constexpr size_t MAX_UNLOADS_PER_CALL = 1024;
// Written blocks out of the map freed at most per call of finish_rounds.
constexpr size_t MAX_RELEASES_PER_CALL = 256;

bool scan_less(const MapBlock* a, const MapBlock* b) {
  return a->pos() < b->pos();
}

}  // namespace

Persistence::Persistence(Map& map, Database& db, Registry& reg, Log& log, PersistConfig config)
    : map_(map), db_(db), reg_(reg), log_(log), config_(config), codec_(reg), writer_(reg) {
  map_.block_source = [this](Pos bp) { return load(bp); };
  db_.set_error_sink([this](const std::string& line) { log_.error(line); });
  std::string why;
  if (!writer_.start(db_, why)) log_.error("saving is not possible: " + why);
  if (!reader_.start(db_, why)) log_.warning("blocks are read in the step: " + why);
}

Persistence::~Persistence() {
  reader_.stop();
  // The rounds handed in still read blocks of the map: they finish first.
  writer_.wait_idle();
  finish_rounds();
  writer_.stop();
  map_.block_source = nullptr;
  db_.set_error_sink(nullptr);
}

std::unique_ptr<MapBlock> Persistence::load(Pos bp) {
  int64_t key = block_key(bp);
  if (!block_in_map(bp) || corrupt_.count(key)) return nullptr;
  // A row read ahead holds only while the block stays out of the map: taken now either way.
  std::optional<BlockReader::Row> read;
  if (auto it = ahead_.find(key); it != ahead_.end()) {
    if (it->second.ready) read = std::move(it->second.row);
    ahead_.erase(it);
  }
  // Newer than its row: a block that left the map before a round wrote it.
  if (auto it = parked_.find(key); it != parked_.end()) {
    std::unique_ptr<MapBlock> b = std::move(it->second);
    parked_.erase(it);
    b->last_used = now_;
    loaded_.push_back(bp);
    return b;
  }
  std::string& data = row_;
  Database::Read result;
  if (read) {
    result = read->result;
    data.swap(read->data);
    if (result == Database::Read::failed && !read->error.empty()) log_.error(read->error);
  } else {
    result = db_.read_block(key, data);
  }
  switch (result) {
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

bool Persistence::read_ahead(const std::vector<int64_t>& keys) {
  if (!reader_.running()) return false;
  take_read_rows();
  wanted_ahead_.clear();
  ask_.clear();
  for (int64_t key : keys) {
    wanted_ahead_.insert(key);
    if (ahead_.count(key) || corrupt_.count(key) || parked_.count(key)) continue;
    Pos bp = block_from_key(key);
    if (!block_in_map(bp) || map_.get_block(bp)) continue;
    uint64_t ticket = next_ticket_++;
    ahead_[key].ticket = ticket;
    ask_.push_back({key, ticket});
  }
  // Rows no longer wanted are dropped (one being read is dropped when it comes).
  std::erase_if(ahead_, [&](const auto& e) { return !wanted_ahead_.count(e.first); });
  reader_.ask(ask_);
  return true;
}

bool Persistence::row_pending(int64_t key) {
  auto it = ahead_.find(key);
  if (it == ahead_.end() || it->second.ready) return false;
  take_read_rows();  // changes no entry's place: `it` holds
  return !it->second.ready;
}

void Persistence::take_read_rows() {
  for (BlockReader::Row& row : reader_.take_done()) {
    auto it = ahead_.find(row.key);
    if (it == ahead_.end() || it->second.ticket != row.ticket || it->second.ready) continue;
    it->second.ready = true;
    it->second.row = std::move(row);
  }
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
  if (!corrupt_.empty() && corrupt_.count(key)) {
    if (warned_unsaved_.insert(key).second)
      log_.warning("block " + pos_to_string(b.pos()) +
                   ": changes are not saved because its saved data is damaged");
    return false;
  }
  return !(b.is_uniform() && b.content_at(0) == CONTENT_IGNORE && b.bare());
}

void Persistence::put_row(const std::string& key, RowWrite write) {
  rows_[key] = PendingRow{++row_version_, std::move(write)};
}

std::unique_ptr<SaveRound> Persistence::take_round(bool autosave) {
  if (before_save) before_save(!autosave);
  auto r = std::make_unique<SaveRound>();
  r->id = next_round_++;
  // The writer names contents from a copy: the registry may grow (saved names no package
  // registers) while it writes.
  if (!names_ || names_->size() != reg_.node_count()) {
    auto t = std::make_shared<std::vector<std::string>>();
    t->reserve(reg_.node_count());
    for (size_t c = 0; c < reg_.node_count(); ++c) t->push_back(reg_.name(content_t(c)));
    names_ = std::move(t);
  }
  r->names = names_;

  std::vector<MapBlock*>& changed = changed_;
  changed.clear();
  // The map lists what turned modified: no pass over every loaded block.
  map_.take_changed(changed_keys_);
  for (int64_t key : changed_keys_)
    if (MapBlock* b = map_.get_block(block_from_key(key)); b && b->is_modified())
      changed.push_back(b);
  const size_t loaded = changed.size();
  for (auto& [key, b] : parked_)
    if (b->is_modified()) changed.push_back(b.get());
  r->blocks.reserve(changed.size());
  for (size_t i = 0; i < changed.size(); ++i) {
    MapBlock& b = *changed[i];
    if (!savable(b)) {
      b.clear_modified();  // nothing that could be written; checked again when it changes
      continue;
    }
    if (stamp_block) stamp_block(b);
    BlockSnapshot& s = r->blocks.emplace_back();
    s.pos = b.pos();
    s.reason = b.modified();
    s.generated = b.generated;
    s.light_computed = b.light_computed;
    s.timestamp = b.timestamp;
    // Entities of a loaded block go with it, the block itself left as it is.
    SharedObjects live;
    if (i < loaded && live_objects) live = live_objects(b.pos(), autosave);
    if (live && live->empty()) live.reset();
    if (!b.bare() || live) {
      s.parts = std::make_unique<BlockParts>();
      s.parts->meta = b.meta();
      s.parts->timers = b.timers();
      s.parts->objects = b.objects();
      s.parts->live = std::move(live);
    }
    s.round = r.get();
    s.link(b);
    b.saved_timestamp = b.timestamp;
    b.clear_modified();
  }

  if (retired_objects) r->retired = retired_objects();
  auto& keys = rows_in_flight_[r->id];
  for (const auto& [key, row] : rows_) {
    r->rows.push_back(row.write);
    keys.emplace_back(key, row.version);
  }
  if (round_rows)
    for (RowWrite& w : round_rows()) r->rows.push_back(std::move(w));
  if (env_state)
    for (auto& [k, v] : env_state())
      r->rows.push_back(
          [k = std::move(k), v = std::move(v)](Database& db) { return db.set_env(k, v); });
  return r;
}

void Persistence::start_round(bool autosave) {
  // One round at a time, its results taken before the next (see SaveWriter::submit).
  wait_idle();
  writer_.submit(take_round(autosave));
}

MapBlock* Persistence::find_any(Pos bp) {
  if (MapBlock* b = map_.get_block(bp)) return b;
  auto it = parked_.find(block_key(bp));
  return it == parked_.end() ? nullptr : it->second.get();
}

bool Persistence::finish_rounds() {
  bool ok = true, any_written = false;
  for (std::unique_ptr<SaveRound>& r : writer_.take_done()) {
    for (BlockSnapshot& s : r->blocks) s.unlink();
    for (const std::string& e : r->errors) log_.error(e);
    auto keys = rows_in_flight_.extract(r->id);
    if (r->ok) {
      any_written = true;
      if (!keys.empty())
        for (const auto& [key, version] : keys.mapped()) {
          auto it = rows_.find(key);
          if (it != rows_.end() && it->second.version == version) rows_.erase(it);
        }
      continue;
    }
    ok = false;
    for (BlockSnapshot& s : r->blocks)
      if (MapBlock* b = find_any(s.pos)) b->mark_modified(s.reason ? s.reason : MOD_NODE);
    log_.error("saving failed; " + std::to_string(r->blocks.size()) +
               " changed blocks stay unsaved and are retried");
  }
  // Blocks out of the map that a round has now written for good, a share a step: each one
  // hands its node pages back to the system, and a wave of thousands stalled a step 100 ms.
  if (any_written) release_parked_ = true;
  if (release_parked_) {
    size_t freed = 0;
    auto it = parked_.begin();
    for (; it != parked_.end() && freed < MAX_RELEASES_PER_CALL;) {
      if (!it->second->is_modified() && !it->second->in_save_round()) {
        it = parked_.erase(it);
        ++freed;
      } else {
        ++it;
      }
    }
    release_parked_ = it != parked_.end();
  }
  return ok;
}

bool Persistence::wait_idle() {
  writer_.wait_idle();
  // Reads from here on see what the rounds wrote, before the blocks they wrote leave memory.
  db_.end_reads();
  return finish_rounds();
}

bool Persistence::round_in_progress() const {
  return writer_.in_flight() > 0;
}

bool Persistence::save_all() {
  // A round in flight finishes first; its failure marks its blocks again for this one.
  wait_idle();
  start_round(false);
  return wait_idle();
}

bool Persistence::save_step(double dtime) {
  // Called once a step: the reads of this step end here, so that reads after a round finished
  // see what it wrote.
  db_.end_reads();
  bool ok = finish_rounds();
  since_round_ += dtime;
  if (since_round_ >= config_.autosave_interval && !round_in_progress()) {
    since_round_ = 0;
    start_round(true);
  }
  return ok;
}

size_t Persistence::unload_old(double now, const std::function<bool(Pos bp)>& keep) {
  now_ = now;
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
    else if (old.size() < MAX_UNLOADS_PER_CALL)  // the rest come up again in the next pass
      old.push_back(&b);
  });
  if (old.empty()) return 0;
  std::sort(old.begin(), old.end(), scan_less);
  if (before_unload)
    for (MapBlock* b : old) before_unload(*b);
  for (MapBlock* b : old) {
    if (b->timestamp != b->saved_timestamp) b->mark_modified(MOD_TIMER);
    std::unique_ptr<MapBlock> out = map_.take_block(b->pos());
    // A row read while it was in the map may be older than what leaves now.
    if (!ahead_.empty()) ahead_.erase(block_key(out->pos()));
    // Changed, or still read by a round that may fail: kept until a round has written it.
    if ((out->is_modified() && savable(*out)) || out->in_save_round())
      parked_[block_key(out->pos())] = std::move(out);
  }
  return old.size();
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
