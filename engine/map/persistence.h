#pragma once
// engine::Persistence: brings saved blocks into the Map and saves the world in save rounds
// (save_round.h): each round takes every changed block, the rows handed in and the environment
// in one step and writes them in one transaction on the writer thread. Blocks nobody uses
// leave the map at once and wait in memory until a round has written them (a block asked for
// again meanwhile comes back from there, not from the database).
// A block whose saved row cannot be decoded (or read) is reported once, never written over
// and reads as "ignore": it is not inserted into the map.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/vec.h"
#include "engine/map/block.h"
#include "engine/map/block_codec.h"
#include "engine/map/block_reader.h"
#include "engine/map/save_round.h"

namespace engine {

class Map;
class Database;
class Registry;
class Log;

// Keys of the environment rows.
inline constexpr const char* ENV_GAME_TIME = "game_time";
inline constexpr const char* ENV_TIME_OF_DAY = "time_of_day";
inline constexpr const char* ENV_DAY_COUNT = "day_count";

struct PersistConfig {
  double autosave_interval = 30;  // seconds between autosave rounds
  double unload_timeout = 60;     // seconds unused before a block is saved and unloaded
};

class Persistence {
 public:
  using EnvRows = std::vector<std::pair<std::string, std::string>>;

  // Installs itself as the map's block source; the destructor removes it after the rounds
  // handed to the writer are written. The codec may intern saved names no package registers,
  // hence the mutable registry.
  Persistence(Map& map, Database& db, Registry& reg, Log& log, PersistConfig config = {});
  ~Persistence();
  Persistence(const Persistence&) = delete;
  Persistence& operator=(const Persistence&) = delete;

  PersistConfig& config() { return config_; }

  // Called before a block leaves the map (unloading, shutdown), so that its objects can be
  // put into the block's saved object list first.
  std::function<void(MapBlock&)> before_unload;
  // Called for each block brought from the database, from run_after_load(): never from inside
  // a map read, so that activating objects cannot change the map under a reader.
  std::function<void(MapBlock&)> after_load;
  // The environment rows of a round, taken with its blocks.
  std::function<EnvRows()> env_state;
  // The saved form of objects that live outside a loaded block (they join its saved object
  // list only when it unloads): written with the block, which itself is left as it is.
  // `reuse` is set for autosave rounds: a text unchanged since the last round may be given
  // again; a save asked for (and the last one) takes every text anew.
  std::function<SharedObjects(Pos bp, bool reuse)> live_objects;
  // Lists given by live_objects that are no longer kept: handed to a round, whose writer frees
  // them off the step.
  std::function<std::vector<SharedObjects>()> retired_objects;
  // Called when a round lists the changed blocks, first, so that blocks whose live objects may
  // have changed can be marked; `all` (a save asked for) marks every block holding one.
  std::function<void(bool all)> before_save;
  // Called for each changed block a round takes, before its timestamp is read.
  std::function<void(MapBlock&)> stamp_block;
  // More rows of the moment a round is taken (the connected players' records), as copies.
  std::function<std::vector<RowWrite>()> round_rows;

  // A row written with the next round that succeeds (a player who left, privileges); a later
  // row under the same key replaces it.
  void put_row(const std::string& key, RowWrite write);

  // Runs after_load for blocks loaded since the last call that are still in the map.
  void run_after_load();

  // The rows of blocks wanted soon are read on the reader thread (those not loaded, waiting in
  // memory or damaged); a block loaded afterwards is decoded from its row without waiting on
  // the database. Replaces the keys asked for before. False without a reader thread: rows
  // are then read as blocks are loaded.
  bool read_ahead(const std::vector<int64_t>& keys);
  // Whether the row of a block asked for by read_ahead is still being read.
  bool row_pending(int64_t key);

  // A round now, waited for. False when it failed: its blocks stay marked changed (retried).
  bool save_all();
  // Once a step: takes the results of finished rounds and, every autosave_interval seconds once
  // the writer is free, starts a round. False when a round that finished now had failed. Also
  // ends the database's shared read transaction.
  bool save_step(double dtime);
  bool round_in_progress() const;
  // Waits for the rounds handed to the writer and takes their results; false when one failed.
  bool wait_idle();

  // Blocks that keep(bp) does not claim and that were last used unload_timeout seconds before
  // `now` leave the map (objects handed to them first); changed ones wait in memory for the
  // next round. Blocks claimed by keep count as used at `now`. Each call looks at a share of
  // the loaded blocks (all of a small map), so that every block is looked at within a tenth
  // of the timeout (at least a second); keep is asked only about blocks whose last use is old
  // enough, and a call takes a bounded number out (the rest wait for the next pass). Answers
  // how many left the map.
  size_t unload_old(double now, const std::function<bool(Pos bp)>& keep);
  // Blocks out of the map that wait for a round to write them.
  size_t waiting_count() const { return parked_.size(); }

  // Every loaded block goes through before_unload, then everything is saved.
  bool shutdown();

  // Damaged or unreadable saved rows met so far (this run).
  bool is_corrupt(Pos bp) const { return corrupt_.count(block_key(bp)) != 0; }
  size_t corrupt_count() const { return corrupt_.size(); }

  // The game time blocks brought in now count as last used at (set by unload_old).
  void set_now(double now) { now_ = now; }

 private:
  struct PendingRow {
    uint64_t version = 0;
    RowWrite write;
  };

  std::unique_ptr<MapBlock> load(Pos bp);
  void take_read_rows();  // the reader's rows into ahead_
  bool savable(const MapBlock& b);
  // The moment: every changed block, the rows and the environment.
  // `autosave`: a periodic round, which may reuse unchanged entity texts.
  std::unique_ptr<SaveRound> take_round(bool autosave);
  void start_round(bool autosave);
  // Results of finished rounds; false when one failed.
  bool finish_rounds();
  MapBlock* find_any(Pos bp);

  Map& map_;
  Database& db_;
  Registry& reg_;
  Log& log_;
  PersistConfig config_;
  BlockCodec codec_;
  SaveWriter writer_;
  BlockReader reader_;
  // Rows asked for from the reader: valid while their block stays out of the map (a block
  // out of the map and not waiting in memory has its newest form in the database).
  struct AheadRow {
    uint64_t ticket = 0;
    bool ready = false;
    BlockReader::Row row;
  };
  std::unordered_map<int64_t, AheadRow> ahead_;
  uint64_t next_ticket_ = 1;
  std::vector<std::pair<int64_t, uint64_t>> ask_;  // scratch
  std::unordered_set<int64_t> wanted_ahead_;       // scratch
  std::string row_;                                // reused between loads
  std::unordered_set<int64_t> corrupt_;
  std::unordered_set<int64_t> warned_unsaved_;
  std::vector<Pos> loaded_;  // waiting for after_load
  std::unordered_map<int64_t, std::unique_ptr<MapBlock>> parked_;
  bool release_parked_ = false;        // parked_ may hold written blocks still to free
  std::vector<MapBlock*> changed_;     // reused by take_round
  std::vector<int64_t> changed_keys_;  // reused by take_round
  std::map<std::string, PendingRow> rows_;
  // Rows each round in flight holds: round id -> (key, version).
  std::map<uint64_t, std::vector<std::pair<std::string, uint64_t>>> rows_in_flight_;
  uint64_t row_version_ = 0;
  uint64_t next_round_ = 1;
  std::shared_ptr<const std::vector<std::string>> names_;
  double since_round_ = 0;
  double now_ = 0;
  double last_unload_pass_ = -1e300;
  size_t unload_cursor_ = 0;
};

}  // namespace engine
