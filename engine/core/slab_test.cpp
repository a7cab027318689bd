/*
 * Tests the pool of slab.h through take(), give() and the counts in stats(). One test fills pieces
 * of several sizes to show that none overlap, the next watches a single size class gain and return
 * chunks, and the last allocates objects through ENGINE_SLAB_ALLOCATED. Pieces may already be in
 * use when a test starts, so counts are compared with a reading taken beforehand.
 */
#include "engine/core/slab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/sanitizer.h"

namespace {

using namespace engine;

constexpr bool kHeapPieces = ENGINE_ADDRESS_SANITIZER;

TEST(Slab, PiecesAreAlignedDistinctAndKeepTheirContents) {
  struct Case {
    size_t bytes;
  };
  // Each size class edge, and one past the pooled sizes.
  for (Case c : {Case{1}, Case{64}, Case{65}, Case{1088}, Case{slab::MAX_BYTES},
                 Case{slab::MAX_BYTES + 1}}) {
    std::vector<unsigned char*> got;
    for (int i = 0; i < 200; ++i) {
      auto* p = static_cast<unsigned char*>(slab::take(c.bytes));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % slab::ALIGN, 0u) << c.bytes;
      // The values 0 to 199 fit in one byte, so each of the 200 live pieces has a fill of its own
      // and an overlap shows up below as a foreign first or last byte.
      std::memset(p, i, c.bytes);
      got.push_back(p);
    }
    std::set<unsigned char*> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), got.size()) << c.bytes;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i][0], static_cast<unsigned char>(i)) << c.bytes;
      EXPECT_EQ(got[i][c.bytes - 1], static_cast<unsigned char>(i)) << c.bytes;
    }
    for (unsigned char* p : got) slab::give(p, c.bytes);
  }
}

TEST(Slab, PiecesLieTogetherAndEmptyChunksGoBack) {
  if (kHeapPieces) GTEST_SKIP() << "pieces come from the heap in this build";
  const size_t bytes = 960;  // a class nothing else in this test program uses
  const slab::Stats before = slab::stats();
  std::vector<char*> got;
  for (int i = 0; i < 1000; ++i) got.push_back(static_cast<char*>(slab::take(bytes)));
  // Sixty-odd pieces a chunk: consecutive pieces mostly sit right after one another.
  int adjacent = 0;
  for (size_t i = 1; i < got.size(); ++i) adjacent += got[i] == got[i - 1] + bytes;
  EXPECT_GT(adjacent, 900);
  const slab::Stats full = slab::stats();
  EXPECT_EQ(full.in_use, before.in_use + 1000);
  // 65536 / 960 leaves room for at most 68 pieces in a chunk, so 1000 pieces need at least 14 more
  // chunks.
  EXPECT_GE(full.chunks, before.chunks + 1000 / 68);
  // A freed piece is the next one handed out.
  char* again = got[500];
  slab::give(again, bytes);
  EXPECT_EQ(slab::take(bytes), again);
  for (char* p : got) slab::give(p, bytes);
  const slab::Stats after = slab::stats();
  EXPECT_EQ(after.in_use, before.in_use);
  EXPECT_LE(after.chunks, before.chunks + 1);  // the class keeps one chunk at most
}

struct Base {
  ENGINE_SLAB_ALLOCATED
  virtual ~Base() = default;
  int tag = 7;
};
struct Derived : Base {
  char payload[500] = {};
};
// 128 is past slab::ALIGN, so the aligned operator new sends this class to the heap.
struct alignas(128) OverAligned : Base {
  int x = 3;
};

TEST(Slab, DerivedClassesArePooledAndFreedWithTheirOwnSize) {
  const size_t in_use = slab::stats().in_use;
  std::vector<std::unique_ptr<Base>> all;
  for (int i = 0; i < 100; ++i) {
    all.push_back(std::make_unique<Derived>());
    all.push_back(std::make_unique<Base>());
  }
  EXPECT_EQ(slab::stats().in_use, in_use + 200);
  auto big = std::make_unique<OverAligned>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big.get()) % 128, 0u);
  EXPECT_EQ(big->x, 3);
  // The virtual destructor makes the sized delete receive the size of the real class, though all
  // are held as Base.
  all.clear();
  big.reset();
  EXPECT_EQ(slab::stats().in_use, in_use);
}

}  // namespace
