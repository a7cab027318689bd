// Storage for the node arrays of blocks (16 KiB each). They come from large mapped regions
// instead of the heap, and the pages of a freed array go back to the system at once: after a
// big unload the process shrinks by itself, with no heap trim (which walks the whole heap and
// stalls the step while it does). A few freed arrays stay resident for the next block.
// Thread-safe: blocks are made on generation threads.
#pragma once

#include <cstddef>

namespace engine::node_pool {

inline constexpr size_t ARRAY_BYTES = 16384;

// A page-aligned array of ARRAY_BYTES; throws std::bad_alloc when the system has no memory.
void* take();
// Gives back an array from take(); nullptr is ignored.
void give(void* p) noexcept;

struct Stats {
  size_t in_use = 0;    // arrays handed out
  size_t resident = 0;  // freed arrays whose pages are kept
  size_t mapped = 0;    // bytes mapped in all
};
Stats stats();

}  // namespace engine::node_pool
