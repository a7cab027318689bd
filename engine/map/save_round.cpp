#include "engine/map/save_round.h"

#include <algorithm>
#include <cstring>

#include "engine/map/worker_thread.h"

namespace engine {

// ---- the block side ----

void MapBlock::release_snapshot() {
  BlockSnapshot* s = snapshot_;
  snapshot_ = nullptr;
  std::lock_guard<std::mutex> lock(s->round->mu);
  if (!s->copied && !s->flat) {
    s->own = std::make_unique_for_overwrite<Node[]>(BLOCK_VOLUME);
    std::memcpy(s->own.get(), nodes(), sizeof(Node) * BLOCK_VOLUME);
  }
  s->live = nullptr;
}

void BlockSnapshot::link(MapBlock& b) {
  // A block still read by an earlier round hands that one its copy first.
  if (b.snapshot_) b.release_snapshot();
  // A block of one node is taken as that node: the writer never reads it from the block.
  flat = b.flat();
  if (flat) flat_node = b.flat_node();
  live = &b;
  b.snapshot_ = this;
}

void BlockSnapshot::unlink() {
  if (!live) return;
  if (live->snapshot_ == this) live->snapshot_ = nullptr;
  live = nullptr;
}

// ---- the writer ----

SaveWriter::SaveWriter(Registry& reg) : codec_(reg), scratch_(Pos{}, MapBlock::Unfilled{}) {}

SaveWriter::~SaveWriter() {
  stop();
}

bool SaveWriter::start(const Database& primary, std::string& error) {
  if (running()) return true;
  // Failures of this connection belong to the round being written; the step thread logs them.
  db_.set_error_sink([this](const std::string& line) {
    if (current_) current_->errors.push_back(line);
  });
  return start_worker(db_, primary, error, stopping_, thread_, [this] { run(); });
}

void SaveWriter::submit(std::unique_ptr<SaveRound> round) {
  std::unique_lock<std::mutex> lock(mu_);
  ++untaken_;
  if (!thread_.joinable()) {
    round->ok = false;
    round->errors.push_back("saving: the database writer is not running");
    done_.push_back(std::move(round));
    return;
  }
  ++unfinished_;
  queue_.push_back(std::move(round));
  cv_.notify_one();
}

std::vector<std::unique_ptr<SaveRound>> SaveWriter::take_done() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::unique_ptr<SaveRound>> out;
  out.swap(done_);
  untaken_ -= out.size();
  return out;
}

size_t SaveWriter::in_flight() const {
  std::lock_guard<std::mutex> lock(mu_);
  return untaken_;
}

void SaveWriter::wait_idle() {
  std::unique_lock<std::mutex> lock(mu_);
  idle_cv_.wait(lock, [this] { return unfinished_ == 0; });
}

void SaveWriter::stop() {
  stop_worker(thread_, mu_, cv_, stopping_);
  db_.close();
}

void SaveWriter::run() {
  for (;;) {
    std::unique_ptr<SaveRound> r;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything handed in is written
      r = std::move(queue_.front());
      queue_.pop_front();
    }
    current_ = r.get();
    write(*r);
    current_ = nullptr;
    std::lock_guard<std::mutex> lock(mu_);
    done_.push_back(std::move(r));
    --unfinished_;
    idle_cv_.notify_all();
  }
}

void SaveWriter::write(SaveRound& r) {
  r.ok = false;
  bool ok = db_.begin();
  if (ok) ok = write_blocks(r);
  for (size_t i = 0; ok && i < r.rows.size(); ++i) ok = r.rows[i](db_);
  r.rows.clear();  // their copies are freed on this thread
  r.retired.clear();
  if (ok) {
    ok = db_.commit();
  } else if (db_.in_transaction()) {
    db_.rollback();
  }
  r.ok = ok;
}

bool SaveWriter::write_blocks(SaveRound& r) {
  codec_.set_name_table(r.names.get());
  // In key order, which suits the table's index; sorted here rather than in the step.
  std::vector<BlockSnapshot*> order;
  order.reserve(r.blocks.size());
  for (BlockSnapshot& s : r.blocks) order.push_back(&s);
  std::sort(order.begin(), order.end(), [](const BlockSnapshot* a, const BlockSnapshot* b) {
    return block_key(a->pos) < block_key(b->pos);
  });
  MapBlock& b = scratch_;
  for (BlockSnapshot* sp : order) {
    BlockSnapshot& s = *sp;
    if (s.flat) {
      b.fill_all(s.flat_node);
    } else {
      std::lock_guard<std::mutex> lock(r.mu);
      const Node* src = s.own ? s.own.get() : s.live ? s.live->nodes() : nullptr;
      if (!src) {
        r.errors.push_back("block " + pos_to_string(s.pos) + ": nodes missing from the save");
        return false;
      }
      std::memcpy(b.nodes_mut(), src, sizeof(Node) * BLOCK_VOLUME);
      s.copied = true;
      s.own.reset();
    }
    if (!s.flat) b.recount_contents();
    b.generated = s.generated;
    b.light_computed = s.light_computed;
    b.timestamp = s.timestamp;
    if (s.parts) {
      b.meta_mut().swap(s.parts->meta);
      b.timers_mut().swap(s.parts->timers);
      b.objects_mut().swap(s.parts->objects);
      if (s.parts->live)
        b.objects_mut().insert(b.objects_mut().end(), s.parts->live->begin(),
                               s.parts->live->end());
      // What came back is the block before's: freed here, not by the step that takes the
      // round back.
      s.parts.reset();
    } else {
      b.clear_extras();
    }
    std::string data = codec_.encode(b);
    if (data.empty()) {
      r.errors.push_back("block " + pos_to_string(s.pos) + " could not be encoded; not saved");
      return false;
    }
    if (!db_.save_block(block_key(s.pos), data)) return false;
  }
  return true;
}

}  // namespace engine
