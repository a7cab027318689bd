#pragma once
// engine::ChunkWorkers: map chunks generated on worker threads. The owner says which chunks
// it wants, most wanted first (the list replaces the one before; chunks being made go on);
// each worker takes the most wanted chunk nobody makes yet, fills a buffer through its own
// generator state and leaves it with the finished ones, which the owner takes on its thread
// and puts into the map. The workers never touch the map or the world.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/vec.h"
#include "engine/map/map_buffer.h"
#include "engine/mapgen/mapgen.h"

namespace engine {

class ChunkWorkers {
 public:
  struct Finished {
    Pos chunk;
    MapBuffer buffer;
  };

  // Makes the workers' generator states on this thread, then starts them. The generator must
  // outlive the workers and not change its registrations while they run.
  ChunkWorkers(Mapgen& mapgen, int threads);
  ~ChunkWorkers();  // stops the workers; what they were making is dropped
  ChunkWorkers(const ChunkWorkers&) = delete;
  ChunkWorkers& operator=(const ChunkWorkers&) = delete;

  // What putting one finished chunk into the map took lately (seconds; kept by the owner,
  // which puts in no more chunks per step than its budget allows).
  double place_seconds = 0.005;

  int threads() const { return int(threads_.size()); }
  const Mapgen& mapgen() const { return mapgen_; }
  // The preparation of the generator the states were made from (Mapgen::preparation).
  uint64_t preparation() const { return preparation_; }

  // The chunks wanted now, most wanted first; chunks being made or finished are left out.
  void want(const std::vector<Pos>& chunks);
  // The chunk that finished first; false when none is waiting.
  bool take_finished(Finished& out);
  // A buffer of a finished chunk handed back, so that the next chunk reuses its storage.
  void recycle(MapBuffer&& buf);
  // Wanted, being made or finished and not taken.
  bool pending(Pos chunk) const;
  // Nothing wanted, being made or finished.
  bool idle() const;
  // Waits until the workers are idle or have finished chunks (tests and synchronous users).
  void wait_for_finished() const;

 private:
  void run(Mapgen::ThreadState* state);

  const Mapgen& mapgen_;
  uint64_t preparation_;
  std::vector<std::unique_ptr<Mapgen::ThreadState>> states_;
  std::vector<std::thread> threads_;

  mutable std::mutex mu_;
  std::condition_variable work_cv_;          // workers wait for wanted chunks
  mutable std::condition_variable done_cv_;  // the owner waits for finished ones
  bool stop_ = false;
  std::vector<Pos> queue_;   // wanted, least wanted first (taken from the back)
  std::vector<Pos> making_;  // being made now
  std::vector<Finished> finished_;
  std::vector<MapBuffer> spare_;  // recycled buffers
};

}  // namespace engine
