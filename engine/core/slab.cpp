#include "engine/core/slab.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "engine/core/sanitizer.h"

namespace engine::slab {
namespace {

constexpr size_t CHUNK_BYTES = 64 * 1024;  // aligned to its size: a piece finds its chunk
constexpr size_t CLASSES = MAX_BYTES / ALIGN;

struct Piece {
  Piece* next;
};

struct alignas(ALIGN) Chunk {
  uint32_t cls;         // size class: pieces of (cls + 1) * ALIGN bytes
  uint32_t live = 0;    // pieces handed out
  uint32_t carved = 0;  // pieces ever handed out; the rest has never been touched
  uint32_t capacity;
  Piece* free = nullptr;
  Chunk* prev = nullptr;  // in its class's list of chunks with room
  Chunk* next = nullptr;
  bool listed = false;
};
static_assert(sizeof(Chunk) == ALIGN);

struct Class {
  Chunk* room = nullptr;  // chunks with a free piece, the one to take from first
};

struct Pool {
  std::mutex m;
  Class classes[CLASSES];
  size_t in_use = 0;
  size_t chunks = 0;
};

Pool& pool() {
  // Never destroyed: objects freed by static destructors still come back.
  static Pool* p = new Pool;
  return *p;
}

[[maybe_unused]] size_t class_of(size_t bytes) {
  return bytes == 0 ? 0 : (bytes - 1) / ALIGN;
}

[[maybe_unused]] char* piece_at(Chunk* c, uint32_t i) {
  return reinterpret_cast<char*>(c) + ALIGN + size_t(i) * (c->cls + 1) * ALIGN;
}

[[maybe_unused]] void link(Class& k, Chunk* c) {
  c->prev = nullptr;
  c->next = k.room;
  if (k.room) k.room->prev = c;
  k.room = c;
  c->listed = true;
}

[[maybe_unused]] void unlink(Class& k, Chunk* c) {
  if (c->prev)
    c->prev->next = c->next;
  else
    k.room = c->next;
  if (c->next) c->next->prev = c->prev;
  c->prev = c->next = nullptr;
  c->listed = false;
}

}  // namespace

#if ENGINE_ADDRESS_SANITIZER

void* take(size_t bytes) {
  void* p = ::operator new(bytes, std::align_val_t(ALIGN));
  std::lock_guard lock(pool().m);
  ++pool().in_use;
  return p;
}

void give(void* p, size_t) noexcept {
  if (!p) return;
  ::operator delete(p, std::align_val_t(ALIGN));
  std::lock_guard lock(pool().m);
  --pool().in_use;
}

#else

void* take(size_t bytes) {
  Pool& P = pool();
  if (bytes > MAX_BYTES) {
    void* p = ::operator new(bytes, std::align_val_t(ALIGN));
    std::lock_guard lock(P.m);
    ++P.in_use;
    return p;
  }
  const size_t cls = class_of(bytes);
  std::lock_guard lock(P.m);
  Class& k = P.classes[cls];
  Chunk* c = k.room;
  if (!c) {
    void* mem = std::aligned_alloc(CHUNK_BYTES, CHUNK_BYTES);
    if (!mem) throw std::bad_alloc();
    c = new (mem) Chunk;
    c->cls = uint32_t(cls);
    c->capacity = uint32_t((CHUNK_BYTES - ALIGN) / ((cls + 1) * ALIGN));
    ++P.chunks;
    link(k, c);
  }
  void* p;
  if (c->free) {
    p = c->free;
    c->free = c->free->next;
  } else {
    p = piece_at(c, c->carved++);
  }
  if (++c->live == c->capacity) unlink(k, c);
  ++P.in_use;
  return p;
}

void give(void* p, size_t bytes) noexcept {
  if (!p) return;
  Pool& P = pool();
  if (bytes > MAX_BYTES) {
    ::operator delete(p, std::align_val_t(ALIGN));
    std::lock_guard lock(P.m);
    --P.in_use;
    return;
  }
  auto* c = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(p) & ~(CHUNK_BYTES - 1));
  std::lock_guard lock(P.m);
  --P.in_use;
  Class& k = P.classes[c->cls];
  auto* piece = static_cast<Piece*>(p);
  piece->next = c->free;
  c->free = piece;
  --c->live;
  if (!c->listed) link(k, c);
  // An empty chunk goes back unless it is the class's only room: a class that comes and goes
  // by one piece does not take and free a chunk each time.
  if (c->live == 0 && (c->prev || c->next)) {
    unlink(k, c);
    c->~Chunk();
    std::free(c);
    --P.chunks;
  }
}

#endif

Stats stats() {
  Pool& P = pool();
  std::lock_guard lock(P.m);
  return {P.in_use, P.chunks};
}

}  // namespace engine::slab
