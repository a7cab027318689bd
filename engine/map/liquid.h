#pragma once
// Liquid flow. Cells next to a change that touches liquid are queued; once per second of game
// time a run recomputes the queued cells, with a per-step budget that carries over.
//
// The rules, per cell (reading the map as it was at the start of the current chunk):
// - Sources never change by flow; they are the only cells that feed without support.
// - A flowable cell (air, a floodable node or a flowing cell of the same liquid) under any
//   cell of a liquid becomes that liquid's flowing node at level 7 with the falling bit (8).
// - Otherwise it takes the strongest sideways feed: a source gives level 7, a flowing cell of
//   level L gives L - 1, but only when that cell cannot fall (the cell under it is not
//   flowable for its liquid). Levels below 8 - liquid_range are not reached, so a liquid
//   spreads liquid_range cells from its source (range 8 or more: down to level 0).
// - A flowing cell with no feed dries up (air); one with a weaker feed drops to it, so a
//   liquid cut off from its source drains gradually.
// - A flowing cell of a renewable liquid with two or more sources beside it and a cell below
//   that holds liquid (neither flowable nor unloaded, or a source of the same liquid) becomes
//   a source.
// - A liquid of viscosity v changes its cells only every (1 + v)-th run.
// - A floodable node about to be covered asks its on_flood callback: true keeps it; otherwise
//   it is replaced (its metadata and timer go with it, nothing is dropped).
// Cells that held "ignore" before a change (terrain just generated) are taken as settled and
// not queued. Range, viscosity and renewal come from the liquid's source definition (the flowing
// node's own when it has no source twin). Writes are raw: no construction or destruction callbacks.
#include <cstdint>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/map/map.h"

namespace engine {

class Registry;
class World;
class Log;

inline constexpr uint8_t LIQUID_LEVEL_MASK = 0x07;
inline constexpr uint8_t LIQUID_FALLING = 0x08;

class LiquidSim : public MapChangeSink {
 public:
  // The world is only handed to on_flood callbacks. Without one (mechanism tests) floodable
  // nodes are replaced without asking.
  LiquidSim(Map& map, const Registry& reg, World& world);
  LiquidSim(Map& map, const Registry& reg);
  ~LiquidSim() override;
  LiquidSim(const LiquidSim&) = delete;
  LiquidSim& operator=(const LiquidSim&) = delete;

  // Callback failures are reported here (nothing is reported without a log).
  void set_log(Log* log) { log_ = log; }
  // Rebuilds the per-content liquid table (after load; also done when the registry freezes
  // or an id past the table shows up).
  void refresh();

  void node_changed(Pos p, Node old_node, Node new_node) override;
  // Queues one cell for the next run (a generator or a test placing liquid without a change).
  void enqueue(Pos p);

  // Advances the clock by dtime; works through at most `budget` cells of the current run,
  // starting a new run when the last one is done and a second has passed.
  void step(double dtime, int budget);

  size_t queued() const { return pending_.size() + (work_.size() - work_pos_); }
  uint64_t runs() const { return runs_; }

 private:
  struct Liquid {
    uint8_t kind = 0;  // 0 none, 1 source, 2 flowing
    content_t source = CONTENT_IGNORE;
    content_t flowing = CONTENT_IGNORE;
    uint8_t min_level = 0;
    uint8_t period = 1;
    bool renewable = false;
  };
  struct Change {
    Pos p;
    Node old_node;
    Node new_node;
  };

  const Liquid& info(content_t c) const { return c < table_.size() ? table_[c] : none_; }
  bool flowable(content_t c) const { return c < flowable_.size() && flowable_[c]; }
  // Can liquid of the family `flowing` move into a cell holding c?
  bool flowable_for(content_t c, content_t flowing) const {
    if (flowable(c)) return true;
    const Liquid& l = info(c);
    return l.kind == 2 && l.flowing == flowing;
  }
  void ensure_table(content_t c);
  void start_run();
  void compute(Pos p);
  // A node as compute reads it: the cells it reads lie mostly in one block, so the last block
  // is kept (valid while a chunk is computed, when nothing writes).
  Node read(Pos p);
  void apply(const Change& ch);
  bool flood_allows(Pos p, Node old_node, Node liquid);

  Map& map_;
  const Registry& reg_;
  World* world_ = nullptr;
  Log* log_ = nullptr;

  std::vector<Liquid> table_;
  std::vector<uint8_t> flowable_;
  Liquid none_;
  bool built_frozen_ = false;

  // Queues p for the next run. A change queues eleven cells and the changes around it queue
  // most of them again: a cell just queued in its slot of recent_ is not queued twice.
  void queue(Pos p);
  std::vector<uint64_t> pending_;  // position hashes for the next run (unsorted, may repeat)
  std::vector<uint64_t> recent_;
  std::vector<Pos> work_;                 // the current run, sorted and unique
  std::vector<uint64_t> keys_, scratch_;  // sorting a run
  std::vector<uint32_t> radix_count_;      // kept: 256 KB made anew each run cost 0.2 ms
  static constexpr size_t kRadixFrom = 1 << 14;
  size_t work_pos_ = 0;
  std::vector<Change> changes_;  // scratch of one chunk
  const MapBlock* read_block_ = nullptr;
  Pos read_pos_;
  bool read_valid_ = false;
  double clock_ = 0;
  uint64_t runs_ = 0;
};

}  // namespace engine
