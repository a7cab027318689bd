#pragma once
// MapBlock: a 16x16x16 cube of nodes with its metadata, timers and saved objects, plus the
// coordinate helpers (block of a node, local index, position hashes).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/inventory/metadata.h"
#include "engine/map/node_pool.h"

namespace engine {

inline constexpr int32_t BLOCK_SIZE = 16;
inline constexpr int BLOCK_VOLUME = BLOCK_SIZE * BLOCK_SIZE * BLOCK_SIZE;

// Usable node coordinates on every axis; blocks -1932..1932.
inline constexpr int32_t MAP_MIN = -30912;
inline constexpr int32_t MAP_MAX = 30927;
inline constexpr int32_t BLOCK_MIN = MAP_MIN / BLOCK_SIZE;
inline constexpr int32_t BLOCK_MAX = MAP_MAX / BLOCK_SIZE;

inline constexpr bool in_map(Pos p) {
  return p.x >= MAP_MIN && p.x <= MAP_MAX && p.y >= MAP_MIN && p.y <= MAP_MAX && p.z >= MAP_MIN &&
         p.z <= MAP_MAX;
}
inline constexpr bool block_in_map(Pos bp) {
  return bp.x >= BLOCK_MIN && bp.x <= BLOCK_MAX && bp.y >= BLOCK_MIN && bp.y <= BLOCK_MAX &&
         bp.z >= BLOCK_MIN && bp.z <= BLOCK_MAX;
}

// Floor division by 16 (x = -1 lies in block -1); arithmetic shift is exact in C++20.
inline constexpr int32_t block_coord(int32_t v) {
  return v >> 4;
}
inline constexpr Pos block_of(Pos p) {
  return {block_coord(p.x), block_coord(p.y), block_coord(p.z)};
}
// The block's lowest node position.
inline constexpr Pos block_origin(Pos bp) {
  return bp * BLOCK_SIZE;
}
// Index of a node inside its block: x + 16*y + 256*z in local coordinates.
inline constexpr uint16_t local_index(Pos p) {
  return uint16_t((p.x & 15) | ((p.y & 15) << 4) | ((p.z & 15) << 8));
}
inline constexpr uint16_t local_index(int x, int y, int z) {
  return uint16_t(x | (y << 4) | (z << 8));
}
inline constexpr Pos local_pos(uint16_t i) {
  return {i & 15, (i >> 4) & 15, (i >> 8) & 15};
}

// Position hash: each coordinate offset by 32768 into 16 bits, z in the highest
// (hash = (z+32768) * 2^32 + (y+32768) * 2^16 + (x+32768)). Exact and invertible for every
// coordinate in -32768..32767, which covers all node and block positions of the map; the
// hashes of distinct positions differ and sort like the positions in scan order.
inline constexpr int64_t node_hash(Pos p) {
  return (int64_t(uint16_t(p.z + 32768)) << 32) | (int64_t(uint16_t(p.y + 32768)) << 16) |
         int64_t(uint16_t(p.x + 32768));
}
inline constexpr Pos node_unhash(int64_t h) {
  return {int32_t(h & 0xffff) - 32768, int32_t((h >> 16) & 0xffff) - 32768,
          int32_t((h >> 32) & 0xffff) - 32768};
}
// The key of a block is the position hash of its block coordinates.
inline constexpr int64_t block_key(Pos bp) {
  return node_hash(bp);
}
inline constexpr Pos block_from_key(int64_t key) {
  return node_unhash(key);
}

struct NodeTimer {
  double timeout = 0;
  double elapsed = 0;
  bool operator==(const NodeTimer&) const = default;
};

// An object saved with its block while the block is unloaded (the objects module deposits
// and takes these back).
struct StaticObject {
  std::string name;
  Vec3 pos;
  std::string data;
  bool operator==(const StaticObject&) const = default;
};
// A list of saved objects that several owners read and none changes (a save round and the
// list's maker).
using SharedObjects = std::shared_ptr<const std::vector<StaticObject>>;

// Why a block differs from its saved form (bits; any set bit means "save it").
enum ModReason : uint32_t {
  MOD_NONE = 0,
  MOD_NODE = 1u << 0,
  MOD_LIGHT = 1u << 1,
  MOD_META = 1u << 2,
  MOD_TIMER = 1u << 3,
  MOD_OBJECTS = 1u << 4,
  MOD_GENERATED = 1u << 5,
  MOD_BUFFER = 1u << 6,
};

// The metadata of one block by local index. Each entry tells its block of every change to it
// (through the change mark), so that no caller has to remember to; creating an empty entry, as
// a read does, is no change (empty metadata is not saved). A copy belongs to no block.
class BlockMeta {
 public:
  using Entries = std::map<uint16_t, NodeMeta>;
  using iterator = Entries::iterator;
  using const_iterator = Entries::const_iterator;

  BlockMeta() = default;
  BlockMeta(const BlockMeta& o) : entries_(o.entries_) {}
  BlockMeta& operator=(const BlockMeta& o);
  void swap(BlockMeta& o);  // the entries change blocks; each side keeps its own mark

  // Set by the owning block; attaches every entry.
  void set_change_mark(ChangeMark m);

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator find(uint16_t i) { return entries_.find(i); }
  const_iterator find(uint16_t i) const { return entries_.find(i); }
  size_t count(uint16_t i) const { return entries_.count(i); }
  const NodeMeta& at(uint16_t i) const { return entries_.at(i); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  std::pair<iterator, bool> emplace(uint16_t i, NodeMeta m);
  // The entry, made empty when missing.
  NodeMeta& operator[](uint16_t i);
  size_t erase(uint16_t i);
  void clear();

  bool operator==(const BlockMeta& o) const { return entries_ == o.entries_; }

 private:
  Entries entries_;
  ChangeMark mark_;
};

// (content, count) pairs of a block, sorted by content. Up to four are kept inline, since most
// blocks hold no more contents than that: a block of one node then needs no allocation for them.
class ContentCounts {
 public:
  struct Entry {
    content_t first;
    uint16_t second;
    bool operator==(const Entry&) const = default;
    bool operator<(const Entry& o) const {
      return first != o.first ? first < o.first : second < o.second;
    }
  };
  using iterator = Entry*;
  using const_iterator = const Entry*;

  ContentCounts() = default;
  ContentCounts(const ContentCounts& o) { assign(o.begin(), o.end()); }
  ContentCounts& operator=(const ContentCounts& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  ~ContentCounts() {
    if (cap_ > INLINE) delete[] heap_;
  }

  Entry* data() { return cap_ > INLINE ? heap_ : inline_; }
  const Entry* data() const { return cap_ > INLINE ? heap_ : inline_; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Entry& operator[](size_t k) { return data()[k]; }
  const Entry& operator[](size_t k) const { return data()[k]; }

  void clear() { size_ = 0; }
  // Shrinks only (what the counting needs).
  void resize(size_t n) { size_ = uint16_t(std::min<size_t>(n, size_)); }
  void assign(size_t n, Entry e) {
    reserve(n);
    std::fill_n(data(), n, e);
    size_ = uint16_t(n);
  }
  template <class It>
  void assign(It first, It last) {
    size_t n = size_t(std::distance(first, last));
    reserve(n);
    Entry* d = data();
    for (size_t k = 0; first != last; ++first, ++k) d[k] = Entry{first->first, first->second};
    size_ = uint16_t(n);
  }
  iterator insert(iterator at, Entry e) {
    size_t k = size_t(at - begin());
    reserve(size_t(size_) + 1);
    Entry* d = data();
    std::move_backward(d + k, d + size_, d + size_ + 1);
    d[k] = e;
    ++size_;
    return d + k;
  }
  iterator erase(iterator at) {
    Entry* d = data();
    size_t k = size_t(at - d);
    std::move(d + k + 1, d + size_, d + k);
    --size_;
    return d + k;
  }

 private:
  static constexpr uint16_t INLINE = 4;
  void reserve(size_t n) {
    if (n <= cap_) return;
    size_t cap = std::max<size_t>(n, size_t(cap_) * 2);
    Entry* p = new Entry[cap];
    std::copy(data(), data() + size_, p);
    if (cap_ > INLINE) delete[] heap_;
    heap_ = p;
    cap_ = uint16_t(cap);
  }
  union {
    Entry inline_[INLINE];
    Entry* heap_;
  };
  uint16_t size_ = 0;
  uint16_t cap_ = INLINE;
};

class BlockTable;
struct BlockSnapshot;

// Which bit of a block table's content masks stands for each content. By default content id
// % 64; a table may give the contents that the same lookups always ask for together one bit
// of their own, so that a mask test lets no block through that holds none of them. Ids past
// the table share the bits from `rest_first` on.
class ContentBits {
 public:
  ContentBits() = default;
  ContentBits(std::vector<uint8_t> bit_of, unsigned rest_first)
      : bit_(std::move(bit_of)), rest_first_(uint8_t(rest_first & 63)),
        rest_count_(uint8_t(64 - (rest_first & 63))) {
    for (uint8_t& b : bit_) b &= 63;
  }
  uint64_t bit(content_t c) const {
    return uint64_t(1) << (c < bit_.size() ? bit_[c] : rest_first_ + c % rest_count_);
  }

 private:
  std::vector<uint8_t> bit_;
  uint8_t rest_first_ = 0, rest_count_ = 64;
};

class MapBlock {
  // The node array, made when the first cell differs from the others: a block whose cells are
  // all the same node keeps that one node only.
  struct alignas(64) NodeBytes {
    unsigned char b[BLOCK_VOLUME * sizeof(Node)];
    static void* operator new(size_t) { return node_pool::take(); }
    static void operator delete(void* p) noexcept { node_pool::give(p); }
  };
  static_assert(sizeof(NodeBytes) == node_pool::ARRAY_BYTES);

  // What a node read and a content test need lies in the first 64 bytes: position, mask,
  // node array or flat node, and the content counts (inline up to four contents), so that
  // one cache line answers them for a block met cold.
  Pos pos_;
  uint32_t modified_ = MOD_NONE;
  mutable uint64_t mask_ = 0;
  mutable std::unique_ptr<NodeBytes> store_;
  Node flat_;  // every cell's node while there is no array
  // (content, count) pairs sorted by content, no zero counts. After a bulk write that changed
  // many rows they are counted again when next asked for (stale meanwhile, mask_ all ones).
  mutable bool counts_stale_ = false;
  mutable ContentCounts counts_;
  std::vector<int64_t>* change_list_ = nullptr;
  void listed() {
    if (change_list_) change_list_->push_back(block_key(pos_));
  }
  static void listed_cb(void* self) { static_cast<MapBlock*>(self)->listed(); }
  ChangeMark meta_mark() { return ChangeMark{&modified_, MOD_META, &MapBlock::listed_cb, this}; }
  // The block table keeps the block's mask in its own bits (ContentBits) in the block's
  // slot, so that a scan over all loaded blocks reads one dense array and never touches the
  // blocks it skips. A copy of a block belongs to no table.
  struct MaskCopy {
    uint64_t* at = nullptr;
    const ContentBits* bits = nullptr;  // the table's bits
    MaskCopy() = default;
    MaskCopy(const MaskCopy&) {}
    MaskCopy& operator=(const MaskCopy&) = delete;
  };
  MaskCopy mask_copy_;
  // A save round that still reads this block's nodes from the block itself (save_round.h);
  // the first node write hands it a copy first. Step thread only.
  BlockSnapshot* snapshot_ = nullptr;
  friend class BlockTable;
  friend struct BlockSnapshot;

 public:
  explicit MapBlock(Pos bp, Node fill = Node{CONTENT_IGNORE, 0, 0}) : pos_(bp) { fill_all(fill); }
  // A block whose nodes are left unwritten, for a writer that overwrites every node through
  // nodes_mut() and then sets the content counts (or calls fill_all) before anything reads it.
  struct Unfilled {};
  MapBlock(Pos bp, Unfilled) : pos_(bp), store_(new NodeBytes) {}
  // A copy belongs to no table and no save round.
  MapBlock(const MapBlock& o);
  MapBlock& operator=(const MapBlock&) = delete;  // would leave the table's mask copy stale
  ~MapBlock();

  Pos pos() const { return pos_; }
  Pos origin() const { return block_origin(pos_); }

  // ---- nodes ----
  // A pointer or reference into the nodes is good until the next write to the block.
  const Node& node(uint16_t i) const { return store_ ? data()[i] : flat_; }
  // Every cell holds the same node, kept without a node array (flat_node() tells which).
  bool flat() const { return !store_; }
  const Node& flat_node() const { return flat_; }
  // All nodes at once; a flat block makes its array for this (readers that can, ask flat()).
  // Step thread only.
  const Node* nodes() const {
    if (!store_) unflatten();
    return data();
  }
  // Writes a node; keeps the content set exact. Does not mark the block modified.
  void set_node(uint16_t i, Node n) {
    if (!store_) {
      if (n == flat_) return;
      unflatten();
    }
    Node& cur = data()[i];
    if (cur.content != n.content) {
      count_remove(cur.content);
      count_add(n.content);
    }
    cur = n;
  }
  void set_light(uint16_t i, uint8_t light) {
    if (!store_) {
      if (light == flat_.light) return;
      unflatten();
    }
    data()[i].light = light;
  }
  void set_state(uint16_t i, uint8_t state) {
    if (!store_) {
      if (state == flat_.state) return;
      unflatten();
    }
    data()[i].state = state;
  }
  // Every cell to n; the node array goes.
  void fill_all(Node n);
  // Bulk access for codecs and buffers: after writing through it, call recount_contents(),
  // or note_content_change() for each cell whose content changed.
  Node* nodes_mut() {
    if (!store_) unflatten();
    return data();
  }
  void recount_contents();
  // Sets the content counts of nodes written through nodes_mut() when the writer counted
  // them itself (entries may repeat a content and hold zeros); they must match the nodes.
  void set_content_counts(std::span<const std::pair<content_t, uint16_t>> counts);
  void note_content_change(content_t old_c, content_t new_c) {
    if (old_c == new_c) return;
    count_remove(old_c);
    count_add(new_c);
  }
  // Adds n (which may be negative) to the count of c after bulk writes that gathered their
  // changes per content; the sum of all adjustments of one write is zero.
  void adjust_count(content_t c, int n);

  // Leaves the content counts to be made again on first use (a bulk writer that changed
  // too much to follow cell by cell).
  void mark_counts_stale() {
    counts_stale_ = true;
    mask_ = ~uint64_t(0);
    if (mask_copy_.at) *mask_copy_.at = ~uint64_t(0);
  }

  // The distinct contents held, ascending (exact after every write).
  std::vector<content_t> contents() const {
    fresh();
    std::vector<content_t> out;
    out.reserve(counts_.size());
    for (auto& [c, n] : counts_) out.push_back(c);
    return out;
  }
  size_t content_kinds() const {
    fresh();
    return counts_.size();
  }
  content_t content_at(size_t k) const {
    fresh();
    return counts_[k].first;
  }
  // The cells of the k-th content held.
  int count_at(size_t k) const {
    fresh();
    return counts_[k].second;
  }
  bool holds(content_t c) const {
    fresh();
    auto it = std::lower_bound(counts_.begin(), counts_.end(), c,
                               [](const auto& e, content_t v) { return e.first < v; });
    return it != counts_.end() && it->first == c;
  }
  int count_of(content_t c) const;
  bool is_uniform() const {
    fresh();
    return counts_.size() == 1;
  }
  // Bit (c % 64) set for every content c held: a one-word test that most searches stop at.
  uint64_t content_mask() const {
    fresh();
    return mask_;
  }

  // ---- flags ----
  uint32_t modified() const { return modified_; }
  bool is_modified() const { return modified_ != MOD_NONE; }
  void mark_modified(uint32_t reason) {
    if (modified_ == MOD_NONE) listed();
    modified_ |= reason;
  }
  // Where the block's key goes each time it turns modified (its map's list of changed
  // blocks); nullptr while it is in no map.
  void set_change_list(std::vector<int64_t>* list) { change_list_ = list; }
  void clear_modified() { modified_ = MOD_NONE; }
  // A save round still reads the nodes from this block.
  bool in_save_round() const { return snapshot_ != nullptr; }
  bool generated = false;       // the map generator has filled it
  bool light_computed = false;  // light holds a computed state
  double last_used = 0;         // game time of the last access that keeps it loaded
  // Game time the block was last active (-1: never). Node timers and periodic actions catch
  // up from it when the block becomes active again; saved with the block.
  double timestamp = -1;
  // The timestamp as last read from or written to the database: a block whose timestamp moved
  // on since is saved when it unloads, so catch-up after a restart starts from the right time.
  double saved_timestamp = -1;

  // ---- metadata, timers and saved objects, keyed by local index ----
  // Most blocks have none of them, so they are kept apart and made on the first write access:
  // read through meta(), timers() and objects(), change through the _mut forms. Changes of the
  // metadata mark the block (MOD_META) by themselves.
  const BlockMeta& meta() const { return extras_ ? extras_->meta : no_extras().meta; }
  const std::map<uint16_t, NodeTimer>& timers() const {
    return extras_ ? extras_->timers : no_extras().timers;
  }
  const std::vector<StaticObject>& objects() const {
    return extras_ ? extras_->objects : no_extras().objects;
  }
  BlockMeta& meta_mut() { return extras().meta; }
  std::map<uint16_t, NodeTimer>& timers_mut() { return extras().timers; }
  std::vector<StaticObject>& objects_mut() { return extras().objects; }
  // Drops every metadata entry, timer and saved object (the metadata marks the block when
  // something stored goes).
  void clear_extras() {
    if (bare()) return;
    extras_->meta.clear();
    extras_->timers.clear();
    extras_->objects.clear();
  }
  // Neither metadata entries, timers nor saved objects.
  bool bare() const {
    return !extras_ ||
           (extras_->meta.empty() && extras_->timers.empty() && extras_->objects.empty());
  }

 private:
  void count_add(content_t c);
  void count_remove(content_t c);
  void remask() const;
  struct Extras {
    BlockMeta meta;
    std::map<uint16_t, NodeTimer> timers;
    std::vector<StaticObject> objects;
  };
  std::unique_ptr<Extras> extras_;
  Extras& extras() {
    if (!extras_) {
      extras_ = std::make_unique<Extras>();
      extras_->meta.set_change_mark(meta_mark());
    }
    return *extras_;
  }
  static const Extras& no_extras();
  // Before the first node write while a save round reads the nodes from here.
  void release_snapshot();
  void mask_add(content_t c) const {
    mask_ |= content_bit(c);
    if (mask_copy_.at) *mask_copy_.at |= mask_copy_.bits->bit(c);
  }
  // The mask in a table's bits (all ones while the counts are stale).
  uint64_t mask_in(const ContentBits& bits) const {
    if (counts_stale_) return ~uint64_t(0);
    uint64_t m = 0;
    for (auto& e : counts_) m |= bits.bit(e.first);
    return m;
  }
  void fresh() const {
    if (counts_stale_) recount();
  }
  void recount() const;
  // Makes the node array, every cell the flat node (a flat block is never in a save round).
  void unflatten() const;
  // Node is an aggregate, so the byte storage holds Node objects without a constructor
  // running over all of them (which the unfilled constructor exists to avoid).
  Node* data() {
    if (snapshot_) [[unlikely]]
      release_snapshot();
    return std::launder(reinterpret_cast<Node*>(store_->b));
  }
  const Node* data() const { return std::launder(reinterpret_cast<const Node*>(store_->b)); }

 public:
  static constexpr uint64_t content_bit(content_t c) { return uint64_t(1) << (c & 63); }
};

}  // namespace engine
