#include "engine/map/node_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/sanitizer.h"

namespace engine::node_pool {
namespace {

constexpr size_t REGION_BYTES = 2u << 20;
constexpr size_t ARRAYS_PER_REGION = REGION_BYTES / ARRAY_BYTES;
// Freed arrays kept with their pages (4 MiB): a block copied and dropped again by a save round,
// or unloaded and read back, does not pay for new pages.
constexpr size_t KEEP_RESIDENT = 256;
// Arrays past those go back to the system together, their address runs joined: a call for
// each array (and the TLB flush each one brings) made an unload wave cost 5 us a block.
constexpr size_t RELEASE_BATCH = 64;

struct Pool {
  std::mutex m;
  std::vector<void*> resident;  // freed, pages kept
  std::vector<void*> pending;   // freed, pages kept until a batch goes back
  std::vector<void*> released;  // freed, pages given back
  char* carve = nullptr;        // next unused array of the newest region
  size_t carve_left = 0;
  size_t in_use = 0;
  size_t mapped = 0;
};

Pool& pool() {
  // Never destroyed: blocks freed by static destructors still give their arrays back.
  static Pool* p = new Pool;
  return *p;
}

}  // namespace

#if ENGINE_ADDRESS_SANITIZER

void* take() {
  void* p = ::operator new(ARRAY_BYTES, std::align_val_t(64));
  std::lock_guard lock(pool().m);
  ++pool().in_use;
  return p;
}

void give(void* p) noexcept {
  if (!p) return;
  ::operator delete(p, std::align_val_t(64));
  std::lock_guard lock(pool().m);
  --pool().in_use;
}

#else

void* take() {
  Pool& P = pool();
  std::lock_guard lock(P.m);
  void* p = nullptr;
  if (!P.resident.empty()) {
    p = P.resident.back();
    P.resident.pop_back();
  } else if (!P.pending.empty()) {
    p = P.pending.back();
    P.pending.pop_back();
  } else if (!P.released.empty()) {
    p = P.released.back();
    P.released.pop_back();
  } else {
    if (P.carve_left == 0) {
      void* r =
          mmap(nullptr, REGION_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (r == MAP_FAILED) throw std::bad_alloc();
      P.carve = static_cast<char*>(r);
      P.carve_left = ARRAYS_PER_REGION;
      P.mapped += REGION_BYTES;
      // The lists may need room for every array of the region when they all come back, and
      // growing them then (inside give, which must not throw) is not possible.
      P.resident.reserve(KEEP_RESIDENT);
      P.pending.reserve(RELEASE_BATCH);
      size_t all = P.mapped / ARRAY_BYTES;
      if (P.released.capacity() < all) P.released.reserve(std::max(all, 2 * P.released.capacity()));
    }
    p = P.carve;
    P.carve += ARRAY_BYTES;
    --P.carve_left;
  }
  ++P.in_use;
  return p;
}

void give(void* p) noexcept {
  if (!p) return;
  Pool& P = pool();
  std::lock_guard lock(P.m);
  --P.in_use;
  if (P.resident.size() < KEEP_RESIDENT) {
    P.resident.push_back(p);
    return;
  }
  P.pending.push_back(p);
  if (P.pending.size() < RELEASE_BATCH) return;
  // The mappings stay; their pages read as zeros when an array is taken again.
  std::sort(P.pending.begin(), P.pending.end());
  for (size_t i = 0; i < P.pending.size();) {
    size_t j = i + 1;
    while (j < P.pending.size() &&
           static_cast<char*>(P.pending[j]) == static_cast<char*>(P.pending[j - 1]) + ARRAY_BYTES)
      ++j;
    madvise(P.pending[i], (j - i) * ARRAY_BYTES, MADV_DONTNEED);
    i = j;
  }
  P.released.insert(P.released.end(), P.pending.begin(), P.pending.end());
  P.pending.clear();
}

#endif

Stats stats() {
  Pool& P = pool();
  std::lock_guard lock(P.m);
  return {P.in_use, P.resident.size() + P.pending.size(), P.mapped};
}

}  // namespace engine::node_pool
