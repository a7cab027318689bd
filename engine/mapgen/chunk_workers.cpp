/*
 * Passes chunks through three lists guarded by one mutex: want() refills queue_, a worker in run()
 * moves a position to making_ and generates it unlocked, and the buffer then waits in finished_
 * for take_finished(). A buffer handed to recycle() goes to spare_, where run() picks it up for a
 * later chunk. Moves between lists happen under one hold of the lock, so pending() and idle() see
 * no chunk in transit.
 */
#include "engine/mapgen/chunk_workers.h"

#include <algorithm>

namespace engine {

namespace {

bool holds(const std::vector<Pos>& v, Pos p) {
  return std::find(v.begin(), v.end(), p) != v.end();
}

// Finished buffers kept for reuse at most (each holds a whole chunk).
constexpr size_t kMaxSpare = 8;

}  // namespace

ChunkWorkers::ChunkWorkers(Mapgen& mapgen, int threads) : mapgen_(mapgen) {
  threads = std::max(threads, 1);
  for (int i = 0; i < threads; ++i) states_.push_back(mapgen.make_thread_state());
  preparation_ = mapgen.preparation();
  // Starts after states_ is filled and preparation_ is read; the init-capture gives each thread
  // its own state pointer.
  for (auto& st : states_) threads_.emplace_back([this, s = st.get()] { run(s); });
}

ChunkWorkers::~ChunkWorkers() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under the lock: otherwise a worker between testing the predicate and falling asleep
    // could miss the notification and join() would hang. A worker in the middle of a chunk
    // finishes it before it sees the flag.
    stop_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ChunkWorkers::want(const std::vector<Pos>& chunks) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.clear();
    // Stored backwards, so wanting A, B, C queues C, B, A and pop_back() in run() yields A.
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
      Pos c = *it;
      if (holds(making_, c)) continue;
      if (std::any_of(finished_.begin(), finished_.end(),
                      [c](const Finished& f) { return f.chunk == c; }))
        continue;
      queue_.push_back(c);
    }
  }
  work_cv_.notify_all();
}

bool ChunkWorkers::take_finished(Finished& out) {
  std::lock_guard<std::mutex> lock(mu_);
  if (finished_.empty()) return false;
  out = std::move(finished_.front());
  finished_.erase(finished_.begin());
  return true;
}

void ChunkWorkers::recycle(MapBuffer&& buf) {
  std::lock_guard<std::mutex> lock(mu_);
  if (spare_.size() < kMaxSpare) spare_.push_back(std::move(buf));
}

bool ChunkWorkers::pending(Pos chunk) const {
  std::lock_guard<std::mutex> lock(mu_);
  return holds(queue_, chunk) || holds(making_, chunk) ||
         std::any_of(finished_.begin(), finished_.end(),
                     [chunk](const Finished& f) { return f.chunk == chunk; });
}

bool ChunkWorkers::idle() const {
  std::lock_guard<std::mutex> lock(mu_);
  return queue_.empty() && making_.empty() && finished_.empty();
}

void ChunkWorkers::wait_for_finished() const {
  std::unique_lock<std::mutex> lock(mu_);
  done_cv_.wait(
      lock, [this] { return !finished_.empty() || (queue_.empty() && making_.empty()) || stop_; });
}

void ChunkWorkers::run(Mapgen::ThreadState* state) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    work_cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Pos chunk = queue_.back();
    queue_.pop_back();
    making_.push_back(chunk);
    MapBuffer buf;
    if (!spare_.empty()) {
      buf = std::move(spare_.back());
      spare_.pop_back();
    }
    // Generation is the long part; unlocked, the owner and the other workers can go on using the
    // lists.
    lock.unlock();
    mapgen_.generate_chunk(chunk, buf, *state);
    lock.lock();
    making_.erase(std::find(making_.begin(), making_.end(), chunk));
    finished_.push_back({chunk, std::move(buf)});
    done_cv_.notify_all();
  }
}

}  // namespace engine
