#pragma once
// engine::Map: the loaded map blocks, node access, metadata and timers, searches, bulk
// buffers, light and the hooks other simulators and the persistence layer attach to.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/map/block.h"
#include "engine/map/block_table.h"
#include "engine/map/features.h"
#include "engine/map/light.h"
#include "engine/map/map_buffer.h"

namespace engine {

class Registry;
class NodeMeta;

// Told after every raw write (set_node_raw, buffer write-back). Simulators (liquids, falling
// nodes) queue their work here; they must not change the map from inside the call.
struct MapChangeSink {
  virtual ~MapChangeSink() = default;
  virtual void node_changed(Pos p, Node old_node, Node new_node) = 0;
};

// The result of an area search: positions in scan order (z, then y, then x ascending) and,
// for each wanted name in the order given, how many found positions match it.
struct NodeSearchResult {
  std::vector<Pos> positions;
  std::vector<int> counts;
};

struct BufferWriteOptions {
  // Recompute light for the changed cells (the buffer's light bytes are then not written);
  // false writes the buffer's light bytes as they are (a generator that lit the buffer).
  bool update_light = true;
  // Tell the change sinks about every changed cell.
  bool notify = true;
  uint32_t reason = MOD_BUFFER;
};

class Map {
 public:
  explicit Map(const Registry& reg);
  ~Map();
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  const Registry& registry() const { return reg_; }
  // Rebuilds the per-content feature table from the registry (after load).
  void refresh_features();
  const FeatureTable& features() const { return features_; }
  FeatureTable& features_mut() { return features_; }

  // ---- blocks ----
  MapBlock* get_block(Pos bp);
  const MapBlock* get_block(Pos bp) const;
  // The bits the block table's content masks use (MapBlock::content_bit until set). Lookups
  // that always ask for the same sets of contents give each set its bits, and no block then
  // passes a mask test without holding one of them. Every loaded block is looked at once.
  void set_content_bits(ContentBits bits);
  uint64_t table_bit(content_t c) const { return blocks_.content_bits().bit(c); }
  // The loaded block when it may hold a content of `mask` (table_bit of each); a block that
  // cannot is not touched.
  const MapBlock* get_block_holding(Pos bp, uint64_t mask) const {
    return block_in_map(bp) ? blocks_.find_masked(block_key(bp), mask) : nullptr;
  }
  // The loaded block's content mask in table bits, without touching the block; false when
  // the block is not loaded.
  bool table_mask(Pos bp, uint64_t& out) const {
    return block_in_map(bp) && blocks_.mask_of(block_key(bp), out);
  }
  // The block, made and filled with `fill` when missing (nullptr outside the map).
  MapBlock* create_block(Pos bp, Node fill = Node{CONTENT_IGNORE, 0, 0});
  // Puts a block in, replacing one at the same position; answers the stored block.
  MapBlock* insert_block(std::unique_ptr<MapBlock> block);
  // Takes a block out (for saving and unloading); nullptr when it is not loaded.
  std::unique_ptr<MapBlock> take_block(Pos bp);
  bool remove_block(Pos bp) { return take_block(bp) != nullptr; }
  // The loaded block, else the one the block source brings (nullptr when it has none).
  MapBlock* load_block(Pos bp);
  size_t block_count() const { return blocks_.size(); }
  // Loaded block positions, in no particular order.
  std::vector<Pos> block_positions() const;
  template <class Fn>  // fn(MapBlock&)
  void for_each_block(Fn&& fn) {
    blocks_.for_each([&](MapBlock& b) { fn(b); });
  }
  // A pass over the loaded blocks spread over calls: fn(MapBlock&) for the blocks in `count`
  // table slots from `cursor`; answers the cursor of the next call (0 after the last slot).
  // fn must not add or remove blocks.
  template <class Fn>
  size_t for_each_block_slice(size_t cursor, size_t count, Fn&& fn) {
    size_t slots = blocks_.slot_count();
    if (cursor >= slots) cursor = 0;
    size_t end = std::min(slots, cursor + count);
    blocks_.for_each_in_slots(cursor, end, [&](MapBlock& b) { fn(b); });
    return end >= slots ? 0 : end;
  }
  size_t block_slots() const { return blocks_.slot_count(); }
  // The keys of the blocks that turned modified since the last call (sorted, once each; a
  // block may be unmodified or gone again by now). Every block that is modified in the map
  // is among them or was among those of an earlier call.
  void take_changed(std::vector<int64_t>& keys);
  // Grows by one each time a block leaves the map.
  uint64_t removals() const { return removals_; }
  // The keys of the blocks that left the map after the first `removals` of them, oldest
  // first; false when that reaches back further than the map remembers.
  bool removed_since(uint64_t removals, std::vector<int64_t>& keys) const;

  // The game time that blocks made or put in now count as last used at (the world sets it
  // each step), so that a fresh block waits unload_timeout before it unloads.
  void set_clock(double now) { clock_ = now; }
  double clock() const { return clock_; }

  // Set by the persistence layer: brings a saved block, or nullptr when there is none.
  std::function<std::unique_ptr<MapBlock>(Pos bp)> block_source;

  // ---- nodes ----
  std::optional<Node> get_node(Pos p) const;
  Node get_node_or_ignore(Pos p) const;
  bool is_loaded(Pos p) const { return get_block(block_of(p)) != nullptr; }
  // Writes content and state (the light byte of `n` is ignored): no callbacks, metadata and
  // timers kept; updates the content set, marks the block modified, updates light and tells
  // the change sinks. False where not loaded or when `n` is "ignore".
  bool set_node_raw(Pos p, Node n);

  // ---- metadata and timers ----
  // nullptr where not loaded, or when absent and !create. Every change made through the
  // answer marks the block modified by itself; creating empty metadata does not.
  NodeMeta* meta(Pos p, bool create);
  const NodeMeta* find_meta(Pos p) const;
  bool remove_meta(Pos p);
  // Metadata positions inside a box, in scan order.
  std::vector<Pos> meta_positions(Pos a, Pos b) const;
  // Marks the block of p (changes the block cannot see by itself, such as saved objects whose
  // entities changed).
  void mark_modified(Pos p, uint32_t reason);

  NodeTimer* timer(Pos p);
  const NodeTimer* timer(Pos p) const;
  bool timer_set(Pos p, double timeout, double elapsed = 0);
  bool timer_stop(Pos p);
  // The loaded blocks holding node timers, ascending scan order (so that timer runs visit
  // only them, not every active block).
  void blocks_with_timers(std::vector<MapBlock*>& out);

  // ---- blocks kept loaded on request ----
  // Adds the block to the kept set (it stays there even when no saved block exists yet) and
  // loads it through the block source; answers whether it is loaded now. False outside the map.
  bool keep_loaded(Pos bp);
  void release_loaded(Pos bp);
  bool is_kept_loaded(Pos bp) const;
  std::vector<Pos> kept_loaded_blocks() const;  // ascending scan order
  // Changes whenever the kept set does.
  uint64_t kept_version() const { return kept_version_; }

  // ---- change sinks ----
  void add_sink(MapChangeSink* sink);
  void remove_sink(MapChangeSink* sink);

  // ---- searches; names are node names (aliases resolved) or "group:x" ----
  // The nearest matching node in the cube |d| <= radius on each axis, by Euclidean distance,
  // ties broken in scan order (z, then y, then x ascending). Unloaded cells read as "ignore".
  // Radii above 1024, boxes of more than 2^21 blocks and positions far outside the map
  // find nothing.
  std::optional<Pos> find_node_near(Pos center, int radius, const std::vector<std::string>& names,
                                    bool include_center = false) const;
  NodeSearchResult find_nodes_in_area(Pos a, Pos b, const std::vector<std::string>& names) const;
  // Only nodes whose cell above holds "air".
  NodeSearchResult find_nodes_in_area_under_air(Pos a, Pos b,
                                                const std::vector<std::string>& names) const;

  // ---- bulk buffers ----
  // Reads the whole blocks covering the box (loading missing ones through the block source,
  // never generating; cells of blocks that stay missing read "ignore"). With create_missing,
  // missing blocks are made filled with "ignore" (map generation writes into them).
  MapBuffer read_buffer(Pos a, Pos b, bool create_missing = false);
  // The same into an existing buffer, reusing its storage (hot paths, generators).
  void read_buffer_into(MapBuffer& buf, Pos a, Pos b, bool create_missing = false);
  // Exactly the cells of the box (not whole blocks), loading missing blocks through the block
  // source; cells of blocks that stay missing read "ignore".
  void read_cells_into(MapBuffer& buf, Pos a, Pos b);
  // Writes back every cell that differs from the map, except cells that read "ignore" in the
  // buffer; metadata and timers are kept. Only changed blocks are marked. Answers the number
  // of changed cells.
  size_t write_buffer(const MapBuffer& buf, const BufferWriteOptions& opt = {});

  // ---- light ----
  std::optional<uint8_t> light_byte(Pos p) const;
  // max(night, day * ratio), rounded; nothing where not loaded.
  std::optional<int> light_at(Pos p, double day_night_ratio) const;
  // Computes light for a box from its contents, the light of the loaded cells around it and
  // sunlight from above (an unloaded cell above the box counts as open sky when sky_above),
  // then spreads the box's light out into loaded neighbours. Marks the blocks light-computed.
  void compute_light(Pos a, Pos b, bool sky_above = true);
  // Incremental update after cells changed (their light is recomputed with everything that
  // depended on it); used by set_node_raw and write_buffer.
  void update_light(const std::vector<Pos>& changed);
  // Between these, set_node_raw leaves the light of the cells it changes to one update at
  // the end (many changes close together share most of their work). Light reads in between
  // see the light from before.
  void hold_light_updates();
  void release_light_updates();

  // ---- line of sight ----
  // Blocked by walkable nodes other than air and by unloaded cells; answers the first
  // blocking position when blocked.
  std::pair<bool, std::optional<Pos>> line_of_sight(Vec3 a, Vec3 b) const;
  // The same rule tested at points `step` nodes apart along the segment, both ends included,
  // instead of in every cell it passes: cheaper over long distances, and a wall at least
  // `step` nodes thick along the segment always blocks. A step that is not above 0 walks
  // every cell.
  std::pair<bool, std::optional<Pos>> line_of_sight(Vec3 a, Vec3 b, double step) const;

  // Depth of nested World::set_node calls (the facade's guard against endless recursion).
  int nested_writes = 0;

  // Per-content lookup for wanted names; shared by searches and the World facade.
  struct ContentFilter {
    std::vector<uint8_t> any;                // by content id: matches some name
    uint64_t mask = 0;                       // MapBlock::content_bit of every match
    uint64_t table_mask = 0;                 // table_bit of every match
    std::vector<std::vector<uint8_t>> each;  // by name, then content id
    bool wants(content_t c) const { return c < any.size() && any[c]; }
  };
  ContentFilter make_filter(const std::vector<std::string>& names) const;
  // The same, remembered per name list until the registry's id count changes.
  const ContentFilter& filter_for(const std::vector<std::string>& names) const;

 private:
  friend class LightUpdater;
  NodeSearchResult find_in_area(Pos a, Pos b, const std::vector<std::string>& names,
                                bool under_air) const;
  MapBlock* block_for_write(Pos p);
  MapBlock* adopt(std::unique_ptr<MapBlock> b);  // into the table, listing its changes

  const Registry& reg_;
  FeatureTable features_;
  BlockTable blocks_;
  void note_timers(const MapBlock& b);

  std::vector<int64_t> kept_;  // sorted block keys
  uint64_t kept_version_ = 0;
  uint64_t removals_ = 0;
  std::vector<int64_t> changed_;  // keys of blocks that turned modified (see take_changed)
  std::vector<int64_t> removed_;  // the latest removals' keys; the first was number removed_base_
  uint64_t removed_base_ = 0;
  double clock_ = 0;
  // Sorted keys of blocks that held timers when last seen (stale entries dropped lazily).
  std::vector<int64_t> timer_blocks_;
  std::vector<MapChangeSink*> sinks_;
  std::unique_ptr<LightUpdater> light_;
  MapBuffer light_buffer_;               // reused by compute_light
  std::vector<LightChange> one_change_;  // reused by set_node_raw
  int light_held_ = 0;
  std::vector<LightChange> held_light_;  // changes whose light waits for release_light_updates
  mutable std::vector<std::pair<std::vector<std::string>, ContentFilter>> filters_;
  mutable size_t filters_ids_ = 0;
};

}  // namespace engine
