#pragma once
// A save round: one moment of the world (its changed blocks and the rows handed in with them,
// such as the player records of that step) written in one transaction by a thread of its own,
// so that the step that takes the moment stays short and a crash keeps either the last whole
// round or the one before.
//
// Taking a block into a round copies its small parts (metadata, timers, saved objects) and
// leaves its nodes where they are: the writer reads them from the block itself until the step
// thread first writes to them again, which hands the round a copy of the nodes before the
// write (MapBlock::release_snapshot). So a round of thousands of blocks costs the step little
// more than a pointer per block, and the writer still sees each block as it was at the moment.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/map/block.h"
#include "engine/map/block_codec.h"
#include "engine/map/database.h"

namespace engine {

class Registry;
struct SaveRound;

// A row other than a block, written inside a round's transaction on the writer thread: it may
// use only what it captured (copies made on the step thread).
using RowWrite = std::function<bool(Database&)>;

// What most blocks lack; kept apart so that a round's entry stays small.
struct BlockParts {
  BlockMeta meta;
  std::map<uint16_t, NodeTimer> timers;
  std::vector<StaticObject> objects;
  SharedObjects live;  // the live entities, written after `objects`
};

// One block of a round, as it was when the round was taken.
struct BlockSnapshot {
  Pos pos;
  uint32_t reason = MOD_NONE;  // the block's modified flags the round took over
  double timestamp = -1;
  bool generated = false;
  bool light_computed = false;
  bool copied = false;                // guarded: the writer holds its copy of the nodes already
  std::unique_ptr<BlockParts> parts;  // nullptr: no metadata, timers or saved objects
  SaveRound* round = nullptr;

  // The nodes: read from `live` until the block is written, then from `own`. Guarded by the
  // round's mutex; `live` is set and cleared on the step thread only. A block whose cells all
  // hold one node (and so has no node array) is taken as that node, and only linked so that
  // it stays in memory until the round is written.
  MapBlock* live = nullptr;
  std::unique_ptr<Node[]> own;
  bool flat = false;
  Node flat_node;

  // Step thread: the round reads this block's nodes from the block from now on.
  void link(MapBlock& b);
  // Step thread, once the writer is done with the round.
  void unlink();
};

struct SaveRound {
  uint64_t id = 0;
  std::vector<BlockSnapshot> blocks;  // reserved before linking: entries never move
  std::vector<RowWrite> rows;
  std::shared_ptr<const std::vector<std::string>> names;  // content id -> saved name
  // Lists of saved objects no longer used, freed by the writer rather than in a step.
  std::vector<SharedObjects> retired;
  std::mutex mu;

  // Set by the writer.
  bool ok = false;
  std::vector<std::string> errors;
};

class SaveWriter {
 public:
  explicit SaveWriter(Registry& reg);
  ~SaveWriter();
  SaveWriter(const SaveWriter&) = delete;
  SaveWriter& operator=(const SaveWriter&) = delete;

  // Opens the writer's own connection to primary's file and starts the thread. False with the
  // reason in `error`.
  bool start(const Database& primary, std::string& error);
  bool running() const { return thread_.joinable(); }
  // Rounds are written in the order handed in. Without a running thread the round fails. The
  // step thread hands in a round only after taking the results of the one before: a round
  // taken before an earlier one failed could hold an item whose other place stayed unsaved.
  void submit(std::unique_ptr<SaveRound> round);
  // Finished rounds since the last call, in order.
  std::vector<std::unique_ptr<SaveRound>> take_done();
  // Rounds handed in and not yet taken back by take_done().
  size_t in_flight() const;
  // Until every round handed in is written (or failed).
  void wait_idle();
  // Writes what was handed in, then ends the thread and closes the connection.
  void stop();

 private:
  void run();
  void write(SaveRound& r);
  bool write_blocks(SaveRound& r);

  Database db_;
  BlockCodec codec_;
  MapBlock scratch_;  // each block's nodes and parts while it is encoded
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;       // work for the thread
  std::condition_variable idle_cv_;  // a round finished
  std::deque<std::unique_ptr<SaveRound>> queue_;
  std::vector<std::unique_ptr<SaveRound>> done_;
  size_t unfinished_ = 0;  // handed in, not yet done
  size_t untaken_ = 0;     // handed in, not yet taken by take_done
  bool stopping_ = false;
  SaveRound* current_ = nullptr;  // writer thread only
};

}  // namespace engine
