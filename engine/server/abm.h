#pragma once
// Periodic node actions (run on matching nodes of active blocks every interval, with a chance)
// and load-time node actions (run on matching nodes when a block becomes active).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/map/block.h"

namespace engine {

class World;
class Registry;
class MapBlock;

struct AbmDef {
  std::string label;
  std::vector<std::string> nodenames;  // names or "group:x"
  std::vector<std::string> neighbors;  // one of them among the 26 surrounding cells; empty: any
  double interval = 10;
  int chance = 50;  // 1 in chance per matching node and run
  bool catch_up = true;
  std::function<void(World&, Pos, Node, int active_object_count, int active_object_count_wider)>
      action;
  std::string package;  // set at registration
};

struct LbmDef {
  std::string label;
  std::vector<std::string> nodenames;  // names or "group:x"
  bool run_at_every_load = false;
  std::function<void(World&, Pos, Node, double dtime_s)> action;
  std::string package;  // set at registration
};

// A set of content ids: a dense membership table plus the ids in ascending order.
class ContentSet {
 public:
  // Resolves names and "group:x" against the registry; unknown names are ignored.
  void resolve(const Registry& reg, const std::vector<std::string>& names);
  bool contains(content_t c) const { return c < member_.size() && member_[c]; }
  bool empty() const { return ids_.empty(); }
  const std::vector<content_t>& ids() const { return ids_; }
  void add(content_t c);
  void clear();

 private:
  std::vector<uint8_t> member_;
  std::vector<content_t> ids_;
};

// Runs the periodic actions over the active blocks. An action's runs are spread over its
// interval: every block has a fixed turn within the interval (from its position), and each
// step visits the blocks whose turn came, so every active block is still visited once per
// interval (the first time within the second interval after the start) and the chance holds
// per visit. A step as long as the interval visits every block.
// Owned by SimState.
class AbmRunner {
 public:
  void add(AbmDef def) {
    defs_.push_back({std::move(def), {}, {}, kPhaseStart, -1});
    resolved_ = false;
  }
  size_t size() const { return defs_.size(); }
  const AbmDef& def(size_t i) const { return defs_[i].def; }

  // Re-resolves the name sets (after load; also done lazily on the first run).
  void resolve(const Registry& reg);

  // Advances every action's clock by dtime and visits the blocks whose turn came among
  // `blocks` (block positions). `blocks_version` changes whenever the list does.
  void run(World& w, double dtime, const std::vector<Pos>& blocks, uint64_t blocks_version);
  // The same for a list that may have changed since the last run (looked at again).
  void run(World& w, double dtime, const std::vector<Pos>& blocks) {
    turns_version_ = ~uint64_t(0);
    run(w, dtime, blocks, ~uint64_t(0) - 1);
  }

  // The catch-up run for a block that was inactive for `dtime_unloaded` seconds: every action
  // with catch-up whose interval passed at least once runs once on the block, its chance
  // divided by the number of missed intervals.
  void catch_up(World& w, Pos blockpos, double dtime_unloaded);

  // Wanted ids of all actions together (for the quick block test); valid after resolve().
  const ContentSet& any_wanted() const { return any_wanted_; }

 private:
  // An action's clock counts in units of 2^-32 intervals; a block's turn is the offset
  // (0 .. 2^32-1) within each interval. The clock starts one interval back, so that no block
  // is visited before an interval has passed.
  static constexpr int64_t kInterval = int64_t(1) << 32;
  static constexpr int64_t kPhaseStart = -kInterval;

  struct Entry {
    AbmDef def;
    ContentSet wanted;
    ContentSet neighbors;
    int64_t phase;
    int64_t skip;  // matching cells to pass over before the next run (-1: not drawn yet)
    uint64_t wanted_bits = 0;    // table bits of the wanted contents
    uint64_t neighbor_bits = 0;  // table bits of the neighbour contents
  };
  // Actions whose clocks moved over the same span this step: their blocks are the same.
  struct Group {
    int64_t from = 0, to = 0;  // the span (from, to] of the clock; every_step: all blocks
    bool every_step = false;
    std::vector<size_t> actions;
    ContentSet wanted;
    uint64_t mask = 0;  // table bits of every wanted content
  };
  struct Turn {
    uint32_t offset;
    Pos block;
  };
  // Resolved, and the map's block table masks in this runner's bits.
  void ready(World& w);
  void order_blocks(const std::vector<Pos>& blocks, uint64_t version);
  void run_group(World& w, Group& g);
  void visit(World& w, Pos bp, const Group& g, int64_t turns);
  // Runs the actions listed in due_ (indices into defs_, chances in chances_, skips in
  // skips_) on the nodes of one block.
  void scan_block(World& w, Pos blockpos);
  void block_ids(const MapBlock& b);
  bool has_neighbor(const World& w, const MapBlock& b, uint16_t index, const ContentSet& set) const;
  // Whether the block or one of its 26 neighbours may hold one of the action's neighbour
  // contents, by the table's masks (exact unless sets share bits or counts are stale).
  bool neighbours_may_hold(const World& w, Pos blockpos, const Entry& e);

  std::vector<Entry> defs_;
  ContentSet any_wanted_;
  std::vector<Group> groups_;  // scratch
  size_t group_count_ = 0;
  std::vector<Turn> turns_;  // the active blocks by turn
  uint64_t turns_version_ = ~uint64_t(0);
  size_t turns_size_ = 0;
  // The keys of the list that turns_ was made from; ordered_: they were strictly ascending,
  // so that the next list can be merged in.
  std::vector<int64_t> keys_;
  bool ordered_ = false;
  std::vector<int64_t> new_keys_, came_, went_;  // scratch
  std::vector<size_t> due_;
  std::vector<int> chances_;
  // Per entry of due_: whether its neighbours may be around (-1: not known since the last
  // action ran in the block).
  std::vector<int8_t> near_;
  std::vector<int64_t> skips_;                // per entry of due_
  std::vector<uint32_t> row_masks_;           // per entry of due_: its cells in the row
  std::vector<std::vector<uint16_t>> picks_;  // per entry of due_: its contents in row_ids_
  std::vector<content_t> row_ids_;            // the contents of the block any entry of due_ wants
  std::vector<int> row_counts_;               // per entry of row_ids_: its cells in the block
  std::vector<int> block_cells_;              // per entry of due_: its counted cells in the block
  std::vector<uint32_t> row_bits_;            // per entry of row_ids_: its cells in the row
  std::vector<uint8_t> walk_;                 // per entry of due_: its next hit is in the row
  ContentSet due_wanted_;                     // scratch of a catch-up run
  uint64_t around_[27] = {};    // table masks of the block being scanned and its neighbours
  uint32_t around_loaded_ = 0;  // bit k: around_[k] is a loaded block's
  bool around_known_ = false;
  bool resolved_ = false;
  ContentBits content_bits_;  // the block table's mask bits for these actions
  bool bits_given_ = false;   // content_bits_ handed to the map
};

// Runs load-time actions on blocks as they become active.
class LbmRunner {
 public:
  void add(LbmDef def) {
    defs_.push_back({std::move(def), {}});
    resolved_ = false;
  }
  size_t size() const { return defs_.size(); }
  void resolve(const Registry& reg);

  // Runs the actions due for a block that becomes active. `last_active` is the game time the
  // block was last active (negative: never); an action introduced after that (per
  // `introduced`) runs, and those marked run_at_every_load always do.
  void on_activate(World& w, Pos blockpos, double last_active, double dtime_s);

  // Game time each label was first seen in this world; kept by SimState and saved with the
  // environment state.
  std::vector<std::pair<std::string, double>>& introduced() { return introduced_; }
  // Records `now` for labels not yet known; answers whether there were any.
  bool introduce_new(double now);

 private:
  struct Entry {
    LbmDef def;
    ContentSet wanted;
  };
  double introduced_at(const std::string& label) const;

  std::vector<Entry> defs_;
  std::vector<std::pair<std::string, double>> introduced_;
  bool resolved_ = false;
};

}  // namespace engine
