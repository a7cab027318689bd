#pragma once
// engine::Persistence: brings saved blocks into the Map, saves changed blocks in transactions
// (all at once, or spread over steps as autosave), and saves and unloads blocks nobody uses.
// A block whose saved row cannot be decoded (or read) is reported once, never written over
// and reads as "ignore": it is not inserted into the map.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/vec.h"
#include "engine/map/block.h"
#include "engine/map/block_codec.h"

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
  double step_budget = 0.005;     // seconds of autosave work per step (commit included)
  size_t batch_size = 256;        // blocks per transaction when saving everything
};

class Persistence {
 public:
  using EnvRows = std::vector<std::pair<std::string, std::string>>;

  // Installs itself as the map's block source; the destructor removes it. The codec may
  // intern saved names no package registers, hence the mutable registry.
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
  // The environment rows saved in the same transaction as the last batch of a save.
  std::function<EnvRows()> env_state;
  // The saved form of objects that live outside a loaded block (they join its saved object
  // list only when it unloads): written with the block, which itself is left as it is.
  std::function<std::vector<StaticObject>(Pos bp)> live_objects;
  // Called when save_all or an autosave round lists the changed blocks, first, so that
  // blocks whose live objects may have changed can be marked.
  std::function<void()> before_save;

  // Runs after_load for blocks loaded since the last call that are still in the map.
  void run_after_load();

  // Every changed block and the environment, in transactions of batch_size blocks. False
  // when any batch failed: its blocks stay marked changed (retried next time).
  bool save_all();
  // Autosave: every autosave_interval seconds a round starts; each call saves changed blocks
  // for at most step_budget seconds in one transaction, the environment with the round's last
  // batch. False when this call's batch failed (the round is then given up). Also ends the
  // database's shared read transaction, so call it once per step.
  bool save_step(double dtime);
  bool round_in_progress() const { return round_active_; }

  // Blocks that keep(bp) does not claim and that were last used unload_timeout seconds before
  // `now` are saved and taken out of the map. Blocks claimed by keep count as used at `now`.
  // Each call looks at a share of the loaded blocks (all of a small map), so that every
  // block is looked at within a tenth of the timeout (at least a second); keep is asked only
  // about blocks whose last use is old enough. A call unloads a bounded number of blocks,
  // fewer of those that must be written first; the rest wait for the next pass.
  // Answers how many blocks left the map; blocks whose save failed stay loaded, and the next
  // attempt waits autosave_interval seconds (at least one).
  size_t unload_old(double now, const std::function<bool(Pos bp)>& keep);

  // Every loaded block goes through before_unload, then everything is saved.
  bool shutdown();

  // Damaged or unreadable saved rows met so far (this run).
  bool is_corrupt(Pos bp) const { return corrupt_.count(block_key(bp)) != 0; }
  size_t corrupt_count() const { return corrupt_.size(); }

  // The game time blocks brought in now count as last used at (set by unload_old).
  void set_now(double now) { now_ = now; }

 private:
  std::unique_ptr<MapBlock> load(Pos bp);
  bool savable(const MapBlock& b);
  bool write_block(MapBlock& b);  // inside an open transaction
  // One transaction: the blocks (null entries skipped) and, when given, the environment.
  bool save_batch(const std::vector<MapBlock*>& blocks, bool with_env);
  std::vector<MapBlock*> modified_blocks();

  Map& map_;
  Database& db_;
  Log& log_;
  PersistConfig config_;
  BlockCodec codec_;
  std::string row_;  // reused between loads
  std::unordered_set<int64_t> corrupt_;
  std::unordered_set<int64_t> warned_unsaved_;
  std::vector<Pos> loaded_;   // waiting for after_load
  std::vector<Pos> pending_;  // the autosave round's blocks, popped from the back
  bool round_active_ = false;
  double since_round_ = 0;
  double now_ = 0;
  double unload_retry_at_ = -1e300;
  double last_unload_pass_ = -1e300;
  size_t unload_cursor_ = 0;
};

}  // namespace engine
