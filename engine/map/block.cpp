/*
 * Keeps a map block's metadata, node storage and content counts in step. BlockMeta attaches its
 * block's change mark to entries as they arrive, so a later edit made through an entry reaches the
 * block. MapBlock holds counts sorted by content and derives from them its mask and the copy in
 * the block table; single writes adjust the counts, while a bulk writer may mark them stale to
 * have them recounted on next use. A block of one repeated node has no array until unflatten()
 * makes one.
 */
#include "engine/map/block.h"

#include <bit>
#include <cstring>

#include "engine/map/node_rows.h"

namespace engine {

namespace {
// Gives the first entry whose content is not below c, which may be the end or another content, so
// callers compare before using it. The same place is where a missing entry is inserted to keep the
// order.
auto find_count(ContentCounts& v, content_t c) {
  return std::lower_bound(v.begin(), v.end(), c,
                          [](const auto& e, content_t x) { return e.first < x; });
}
void add_count(ContentCounts& v, content_t c, int n) {
  auto it = find_count(v, c);
  if (it != v.end() && it->first == c)
    it->second = uint16_t(it->second + n);
  else
    v.insert(it, {c, uint16_t(n)});
}
}  // namespace

// ---- metadata ----

BlockMeta& BlockMeta::operator=(const BlockMeta& o) {
  if (this == &o) return *this;
  // Taken before the entries are replaced; assigning nothing over nothing is no change.
  bool changed = !entries_.empty() || !o.entries_.empty();
  entries_ = o.entries_;
  // Entries copied in do not yet report to this block; without this, later edits to them would go
  // unnoticed.
  set_change_mark(mark_);
  if (changed) mark_.note();
  return *this;
}

void BlockMeta::swap(BlockMeta& o) {
  entries_.swap(o.entries_);
  // Swapping the maps moves the entries with their old marks, so both sides attach their own again
  // before noting the change.
  set_change_mark(mark_);
  o.set_change_mark(o.mark_);
  mark_.note();
  o.mark_.note();
}

void BlockMeta::set_change_mark(ChangeMark m) {
  mark_ = m;
  for (auto& [i, meta] : entries_) meta.set_change_mark(m);
}

// An entry already at i is kept and nothing is noted. A new one gets the mark, but counts as a
// change only if it stores something.
std::pair<BlockMeta::iterator, bool> BlockMeta::emplace(uint16_t i, NodeMeta m) {
  auto r = entries_.emplace(i, std::move(m));
  if (r.second) {
    r.first->second.set_change_mark(mark_);
    if (!r.first->second.empty()) mark_.note();
  }
  return r;
}

NodeMeta& BlockMeta::operator[](uint16_t i) {
  auto [it, added] = entries_.try_emplace(i);
  if (added) it->second.set_change_mark(mark_);
  return it->second;
}

size_t BlockMeta::erase(uint16_t i) {
  auto it = entries_.find(i);
  if (it == entries_.end()) return 0;
  // Asked before the erase, while the entry can still tell whether it held anything worth saving.
  if (!it->second.empty()) mark_.note();
  entries_.erase(it);
  return 1;
}

void BlockMeta::clear() {
  for (auto& [i, m] : entries_)
    if (!m.empty()) {
      mark_.note();
      break;
    }
  entries_.clear();
}

// ---- the block ----

MapBlock::MapBlock(const MapBlock& o)
    : pos_(o.pos_),
      modified_(o.modified_),
      mask_(o.mask_),
      store_(o.store_ ? std::make_unique<NodeBytes>(*o.store_) : nullptr),
      flat_(o.flat_),
      counts_stale_(o.counts_stale_),
      counts_(o.counts_),
      generated(o.generated),
      light_computed(o.light_computed),
      last_used(o.last_used),
      timestamp(o.timestamp),
      saved_timestamp(o.saved_timestamp) {
  if (o.extras_) {
    extras_ = std::make_unique<Extras>(*o.extras_);
    // The mark holds a pointer to its block, so the copy's metadata must be tied to the new block.
    extras_->meta.set_change_mark(meta_mark());
  }
}

const MapBlock::Extras& MapBlock::no_extras() {
  static const Extras none;
  return none;
}

MapBlock::~MapBlock() {
  // A save round may still read its nodes from here, so it is dealt with before the array goes.
  if (snapshot_) release_snapshot();
}

void MapBlock::count_add(content_t c) {
  fresh();
  add_count(counts_, c, 1);
  // Adding a content can only set bits, so the masks are extended without a full rebuild.
  mask_add(c);
}

void MapBlock::adjust_count(content_t c, int n) {
  fresh();
  if (n > 0) {
    add_count(counts_, c, n);
    mask_add(c);
    return;
  }
  auto it = find_count(counts_, c);
  if (n == 0 || it == counts_.end() || it->first != c) return;
  // Taking away as many cells as are counted, or more, removes the entry, which keeps zero counts
  // out of the list: 10 with n = -10 goes, 10 with n = -3 becomes 7.
  if (it->second <= -n) {
    counts_.erase(it);
    remask();
  } else {
    it->second = uint16_t(it->second + n);
  }
}

// set_node calls this before it writes the cell, so a recount made here still sees the old
// content.
void MapBlock::count_remove(content_t c) {
  fresh();
  auto it = find_count(counts_, c);
  if (it == counts_.end() || it->first != c) return;
  if (--it->second == 0) {
    counts_.erase(it);
    // Contents can share a bit, as ids 1 and 65 do, so the bit cannot simply be cleared; the mask
    // is rebuilt from what remains.
    remask();
  }
}

void MapBlock::fill_all(Node n) {
  if (snapshot_) release_snapshot();
  store_.reset();
  flat_ = n;
  // Must come before remask(), because mask_in() answers all ones while the counts are stale.
  counts_stale_ = false;
  counts_.assign(1, {n.content, uint16_t(BLOCK_VOLUME)});
  remask();
}

void MapBlock::unflatten() const {
  store_.reset(new NodeBytes);
  // One row of the pattern copied over the block: a plain loop of 4-byte stores is several
  // times slower.
  rows::RowBuf row;
  for (int x = 0; x < 16; ++x) std::memcpy(row.bytes + 4 * x, &flat_, sizeof flat_);
  for (int r = 0; r < BLOCK_VOLUME * int(sizeof(Node)); r += int(sizeof row.bytes))
    std::memcpy(store_->b + r, row.bytes, sizeof row.bytes);
}

void MapBlock::set_content_counts(std::span<const std::pair<content_t, uint16_t>> counts) {
  counts_stale_ = false;
  counts_.assign(counts.begin(), counts.end());
  std::sort(counts_.begin(), counts_.end());
  // Merge repeated contents and drop zeros in place.
  size_t out = 0;
  // Sorting has put equal contents side by side: (5,10), (3,0), (5,6) becomes (3,0), (5,6), (5,10)
  // and ends as (5,16). out does not pass k, so no unread entry is overwritten.
  for (size_t k = 0; k < counts_.size(); ++k) {
    auto [c, n] = counts_[k];
    if (n == 0) continue;
    if (out > 0 && counts_[out - 1].first == c)
      counts_[out - 1].second = uint16_t(counts_[out - 1].second + n);
    else
      counts_[out++] = {c, n};
  }
  counts_.resize(out);
  remask();
}

void MapBlock::remask() const {
  uint64_t m = 0;
  for (auto& e : counts_) m |= content_bit(e.first);
  mask_ = m;
  if (mask_copy_.at) *mask_copy_.at = mask_in(*mask_copy_.bits);
}

int MapBlock::count_of(content_t c) const {
  fresh();
  auto it = std::lower_bound(counts_.begin(), counts_.end(), c,
                             [](const auto& e, content_t v) { return e.first < v; });
  return it != counts_.end() && it->first == c ? it->second : 0;
}

void MapBlock::recount_contents() {
  recount();
}

// Const because reads trigger it through fresh(); it changes just the mutable counts and masks.
void MapBlock::recount() const {
  counts_stale_ = false;
  counts_.clear();
  if (flat()) {
    counts_.assign(1, {flat_.content, uint16_t(BLOCK_VOLUME)});
    remask();
    return;
  }
  // Each row is split by content with one compare of the whole row per distinct content, so
  // a row of one content (the common case) takes one; a run of one content across rows is
  // counted before the sorted list is touched.
  const Node* nodes = data();  // a read: the const view
  content_t run = nodes[0].content;
  int n = 0;
  for (int r = 0; r < BLOCK_VOLUME; r += 16) {
    const Node* row = nodes + r;
    // One bit per cell of the row not yet counted. With 10 cells of one content and 6 of another,
    // the first pass clears 10 bits and the second the other 6.
    uint32_t left = 0xffff;
    while (left) {
      const content_t c = row[std::countr_zero(left)].content;
      const uint32_t same = rows::content_bits(row, c) & left;
      left &= ~same;
      const int k = same == 0xffff ? 16 : rows::popcount16(same);
      if (c == run) {
        n += k;
        continue;
      }
      // A content may be flushed several times over the block; add_count sums the parts.
      add_count(counts_, run, n);
      run = c;
      n = k;
    }
  }
  // The last run is still pending when the rows end.
  add_count(counts_, run, n);
  remask();
}

}  // namespace engine
