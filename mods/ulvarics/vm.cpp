// The map-block cache: one bulk buffer per map block for the length of a transaction, so that a
// walk reads each block once and writes back only the blocks whose names changed.
#include "engine/core/log.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

namespace {

// Buffers kept for the next transaction; more are let go.
constexpr size_t kSpareBuffers = 64;

// Tries the entry used last, then the key index, and only then reads the block into a slot, so a
// walk within one block costs a single key comparison per node.
CacheEntry& entry_for(engine::World& w, State& st, engine::Pos p) {
  Cache& c = st.cache;
  const int64_t key = engine::block_key(engine::block_of(p));
  // After close, used is 0 and last is SIZE_MAX, so the range test fails first and no entry of an
  // earlier transaction can match.
  if (c.last < c.used && c.entries[c.last].key == key) return c.entries[c.last];
  auto it = c.by_key.find(key);
  if (it != c.by_key.end()) {
    c.last = it->second;
    return c.entries[it->second];
  }
  // Slots from used upward are left over from earlier transactions and are filled again before the
  // list grows.
  if (c.used == c.entries.size()) c.entries.emplace_back();
  const size_t i = c.used++;
  CacheEntry& e = c.entries[i];
  e.key = key;
  // A reused slot may still carry the flag of an earlier transaction; left set, it would make
  // vm_commit write back a block that was only read.
  e.dirty = false;
  // One position covers exactly its block; a missing block is loaded, never generated.
  w.map().read_buffer_into(e.buf, p, p);
  c.by_key.emplace(key, i);
  c.last = i;
  return e;
}

// Shared by begin, commit and abort. It writes nothing: pending swaps are forgotten, and of 100
// entries 64 stay for reuse.
void close(State& st) {
  st.vm_active = false;
  Cache& c = st.cache;
  c.used = 0;
  c.by_key.clear();
  c.last = SIZE_MAX;
  if (c.entries.size() > kSpareBuffers) c.entries.resize(kSpareBuffers);
}

}  // namespace

void vm_begin(engine::World& w) {
  State& st = state_of(w);
  if (st.vm_active)
    w.log().error("ulvarics: a map transaction began while another was open; its changes are lost");
  // Has to come before the flag is set, since close clears it.
  close(st);
  st.vm_active = true;
}

void vm_commit(engine::World& w) {
  State& st = state_of(w);
  if (!st.vm_active) return;
  Cache& c = st.cache;
  // Slots past used may still be marked dirty from an earlier transaction, so the loop must stop
  // at used.
  for (size_t i = 0; i < c.used; ++i)
    if (c.entries[i].dirty) w.write_buffer(c.entries[i].buf);
  close(st);
}

void vm_abort(engine::World& w) {
  close(state_of(w));
}

bool vm_open(engine::World& w) {
  return state_of(w).vm_active;
}

namespace {

std::optional<engine::Node> cached_node(engine::World& w, State& st, engine::Pos p) {
  if (!engine::in_map(p)) return std::nullopt;
  CacheEntry& e = entry_for(w, st, p);
  if (!e.buf.area().contains(p)) return std::nullopt;
  const size_t i = e.buf.area().index(p);
  const engine::content_t id = e.buf.content()[i];
  if (id == engine::CONTENT_IGNORE) return std::nullopt;
  return engine::Node{id, e.buf.light()[i], e.buf.state()[i]};
}

// Replaces the content id alone; light and state in the buffer stay as read. The block becomes
// dirty even when the id equals the old one.
void cached_swap(engine::World& w, State& st, engine::Pos p, engine::content_t id) {
  if (!engine::in_map(p)) return;
  CacheEntry& e = entry_for(w, st, p);
  if (!e.buf.area().contains(p)) return;
  e.buf.content()[e.buf.area().index(p)] = id;
  e.dirty = true;
}

}  // namespace

// Belongs between vm_begin and vm_commit, as the cache is used without asking whether a
// transaction is open.
std::optional<engine::Node> vm_get_node(engine::World& w, engine::Pos p) {
  return cached_node(w, state_of(w), p);
}

void vm_swap_node(engine::World& w, engine::Pos p, engine::content_t id) {
  cached_swap(w, state_of(w), p, id);
}

namespace {

// The content id of a registered node; nothing (an "error" line) for any other name.
std::optional<engine::content_t> id_of(engine::World& w, std::string_view name) {
  if (!w.node_def(name)) {
    w.log().error("ulvarics: cannot swap in '" + std::string(name) + "': no such node");
    return std::nullopt;
  }
  return w.content_id(name);
}

}  // namespace

void vm_swap_node(engine::World& w, engine::Pos p, std::string_view name) {
  if (auto id = id_of(w, name)) vm_swap_node(w, p, *id);
}

// An open transaction answers from its cache, so a walk sees its own swaps before they reach the
// map.
std::optional<engine::Node> get_node_force(engine::World& w, State& st, engine::Pos p) {
  if (st.vm_active) return cached_node(w, st, p);
  if (std::optional<engine::Node> n = w.get_node_if_loaded(p)) return n;
  if (!engine::in_map(p)) return std::nullopt;
  // The outcome shows in the second lookup, which gives nothing if the block is still not loaded.
  w.map().load_block(engine::block_of(p));
  return w.get_node_if_loaded(p);
}

void swap_node_force(engine::World& w, State& st, engine::Pos p, engine::content_t id) {
  if (st.vm_active) return cached_swap(w, st, p, id);
  // Besides loading the block, this read supplies the light and state to carry over, because
  // swap_node takes a whole node.
  std::optional<engine::Node> n = get_node_force(w, st, p);
  if (!n) return;
  w.swap_node(p, engine::Node{id, n->light, n->state});
}

std::optional<engine::Node> get_node_force(engine::World& w, engine::Pos p) {
  return get_node_force(w, state_of(w), p);
}

void swap_node_force(engine::World& w, engine::Pos p, engine::content_t id) {
  swap_node_force(w, state_of(w), p, id);
}

void swap_node_force(engine::World& w, engine::Pos p, std::string_view name) {
  if (auto id = id_of(w, name)) swap_node_force(w, p, *id);
}

}  // namespace ulvaric
