// A pool for the small things that the step walks by the thousand (objects and their
// entities). Taken one by one from the heap they end up spread over hundreds of megabytes of
// map data, and a walk over them touches a new page for nearly every one; taken from a few
// chunks of 64 KiB they lie together. Sizes up to MAX_BYTES, in steps of 64 bytes; larger ones
// come from the heap. Thread-safe.
#pragma once

#include <cstddef>
#include <new>

namespace engine::slab {

inline constexpr size_t MAX_BYTES = 2048;
inline constexpr size_t ALIGN = 64;

// `bytes` of memory aligned to ALIGN; throws std::bad_alloc when the system has no memory.
void* take(size_t bytes);
// Gives back memory from take() with the same `bytes`; nullptr is ignored.
void give(void* p, size_t bytes) noexcept;

struct Stats {
  size_t in_use = 0;  // pieces handed out (heap ones included)
  size_t chunks = 0;  // chunks held
};
Stats stats();

// Class-specific allocation for a base class: every class derived from it is pooled too (a
// derived class aligned past ALIGN comes from the heap).
#define ENGINE_SLAB_ALLOCATED                                                                   \
  static void* operator new(size_t n) {                                                         \
    return ::engine::slab::take(n);                                                             \
  }                                                                                             \
  static void* operator new(size_t n, std::align_val_t a) {                                     \
    return size_t(a) <= ::engine::slab::ALIGN ? ::engine::slab::take(n) : ::operator new(n, a); \
  }                                                                                             \
  static void operator delete(void* p, size_t n) noexcept {                                     \
    ::engine::slab::give(p, n);                                                                 \
  }                                                                                             \
  static void operator delete(void* p, size_t n, std::align_val_t a) noexcept {                 \
    if (size_t(a) <= ::engine::slab::ALIGN)                                                     \
      ::engine::slab::give(p, n);                                                               \
    else                                                                                        \
      ::operator delete(p, a);                                                                  \
  }

}  // namespace engine::slab
