#pragma once
// BlockTable: the loaded blocks by block key, an open-addressing hash table (linear probing,
// backward-shift deletion). Block lookups sit on every hot path of the map, so this avoids
// the node allocation and pointer chase of a std::unordered_map.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/map/block.h"

namespace engine {

class BlockTable {
 public:
  BlockTable() : slots_(16) {}

  MapBlock* find(int64_t key) const {
    const Slot* s = slot_of(key);
    return s ? s->block.get() : nullptr;
  }
  // The block when its content mask shares a bit with `mask`; the block itself is not
  // touched otherwise.
  MapBlock* find_masked(int64_t key, uint64_t mask) const {
    const Slot* s = slot_of(key);
    return s && (s->mask & mask) ? s->block.get() : nullptr;
  }
  // The content mask of the block under the key, in the table's bits; false when none is.
  bool mask_of(int64_t key, uint64_t& out) const {
    const Slot* s = slot_of(key);
    if (s) out = s->mask;
    return s != nullptr;
  }
  // Stores the block under its key, replacing (and destroying) one already there.
  MapBlock* put(std::unique_ptr<MapBlock> b) {
    int64_t key = block_key(b->pos());
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.block) {
        s.key = key;
        s.block = std::move(b);
        attach(s);
        ++size_;
        return s.block.get();
      }
      if (s.key == key) {
        s.block = std::move(b);
        attach(s);
        return s.block.get();
      }
    }
  }
  std::unique_ptr<MapBlock> take(int64_t key) {
    size_t mask = slots_.size() - 1;
    size_t i = hash(key) & mask;
    for (;; i = (i + 1) & mask) {
      if (!slots_[i].block) return nullptr;
      if (slots_[i].key == key) break;
    }
    std::unique_ptr<MapBlock> out = std::move(slots_[i].block);
    out->mask_copy_.at = nullptr;
    --size_;
    // Shift later entries of the probe run back so that lookups never stop early.
    for (size_t j = (i + 1) & mask; slots_[j].block; j = (j + 1) & mask) {
      size_t home = hash(slots_[j].key) & mask;
      bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
      if (movable) {
        slots_[i] = std::move(slots_[j]);
        link(slots_[i]);
        i = j;
      }
    }
    slots_[i].mask = 0;  // the slot left empty
    return out;
  }
  size_t size() const { return size_; }
  // The bits of the slots' content masks; every loaded block's mask is made again in them.
  void set_content_bits(ContentBits bits) {
    bits_ = std::move(bits);
    for (Slot& s : slots_)
      if (s.block) s.mask = s.block->mask_in(bits_);
  }
  const ContentBits& content_bits() const { return bits_; }
  // Slots of the table (a power of two); for_each_in_slots walks a range of them, so that a
  // pass over every block can be spread over calls. A block moved by a removal or growth in
  // between may be met twice or only on the next pass.
  size_t slot_count() const { return slots_.size(); }
  template <class Fn>  // fn(MapBlock&)
  void for_each_in_slots(size_t begin, size_t end, Fn&& fn) const {
    end = std::min(end, slots_.size());
    // The blocks lie all over the heap: asking for one a few slots ahead hides most of the
    // wait for each (a pass over 100,000 blocks is several times faster).
    constexpr size_t AHEAD = 8;
    for (size_t i = begin; i < end; ++i) {
      if (i + AHEAD < end)
        if (const MapBlock* next = slots_[i + AHEAD].block.get()) __builtin_prefetch(next);
      if (slots_[i].block) fn(*slots_[i].block);
    }
  }
  template <class Fn>  // fn(int64_t key, const MapBlock&), no block deref needed for the key
  void for_each_keyed(Fn&& fn) const {
    for (const Slot& s : slots_)
      if (s.block) fn(s.key, *s.block);
  }
  // fn(int64_t key, const MapBlock&) for the blocks whose content mask shares a bit with
  // `mask`; the others are skipped without being touched (an empty slot's mask is 0).
  template <class Fn>
  void for_each_matching(uint64_t mask, Fn&& fn) const {
    for (const Slot& s : slots_)
      if (s.mask & mask) fn(s.key, *s.block);
  }
  template <class Fn>  // fn(MapBlock&)
  void for_each(Fn&& fn) const {
    for_each_in_slots(0, slots_.size(), fn);
  }

 private:
  struct Slot {
    int64_t key = 0;
    uint64_t mask = 0;  // the block's content mask, kept by the block
    std::unique_ptr<MapBlock> block;
  };
  // A block coming into a slot: its mask in the table's bits.
  void attach(Slot& s) const {
    s.mask = s.block->mask_in(bits_);
    link(s);
  }
  // A block moved to another slot, its mask with it.
  void link(Slot& s) const {
    s.block->mask_copy_.at = &s.mask;
    s.block->mask_copy_.bits = &bits_;
  }
  // The slot holding the key's block, nullptr when none does.
  const Slot* slot_of(int64_t key) const {
    size_t m = slots_.size() - 1;
    for (size_t i = hash(key) & m;; i = (i + 1) & m) {
      const Slot& s = slots_[i];
      if (!s.block) return nullptr;
      if (s.key == key) return &s;
    }
  }
  static size_t hash(int64_t key) {
    uint64_t h = uint64_t(key) * 0x9E3779B97F4A7C15ull;
    return size_t(h ^ (h >> 32));
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(old.size() * 2);
    size_ = 0;
    for (Slot& s : old)
      if (s.block) put(std::move(s.block));
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  ContentBits bits_;
};

}  // namespace engine
