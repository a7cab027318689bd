#include "engine/map/node_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/sanitizer.h"
#include "engine/map/block.h"

namespace engine {
namespace {

TEST(NodePool, ArraysAreDistinctAlignedAndWholeAndComeBack) {
  const size_t before = node_pool::stats().in_use;
  std::vector<void*> got;
  std::set<uintptr_t> seen;
  // More than one region's worth, so that regions are mapped and their arrays given out.
  for (int i = 0; i < 300; ++i) {
    void* p = node_pool::take();
    ASSERT_EQ(uintptr_t(p) % 64, 0u);
    std::memset(p, i & 0xff, node_pool::ARRAY_BYTES);
    EXPECT_TRUE(seen.insert(uintptr_t(p)).second) << "handed out twice";
    got.push_back(p);
  }
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(static_cast<unsigned char*>(got[i])[node_pool::ARRAY_BYTES - 1], i & 0xff);
  EXPECT_EQ(node_pool::stats().in_use, before + 300);
  for (void* p : got) node_pool::give(p);
  node_pool::give(nullptr);
  EXPECT_EQ(node_pool::stats().in_use, before);
  EXPECT_LE(node_pool::stats().resident, 256u + 64u) << "the kept share and one batch";
  // Given-back arrays are used again before anything new is mapped.
  size_t mapped = node_pool::stats().mapped;
  for (int i = 0; i < 300; ++i) got[i] = node_pool::take();
  EXPECT_EQ(node_pool::stats().mapped, mapped);
  for (void* p : got) node_pool::give(p);
}

// Under AddressSanitizer the arrays come from the heap, which gives no pages back.
constexpr bool kHeapArrays = ENGINE_ADDRESS_SANITIZER;

TEST(NodePool, ArraysPastTheKeptShareGiveTheirPagesBackInBatches) {
  if (kHeapArrays) GTEST_SKIP() << "arrays come from the heap in this build";
  std::vector<void*> got;
  for (int i = 0; i < 384; ++i) {
    got.push_back(node_pool::take());
    std::memset(got.back(), 0xab, node_pool::ARRAY_BYTES);
  }
  for (void* p : got) node_pool::give(p);
  EXPECT_LE(node_pool::stats().resident, 256u + 64u);
  // Arrays whose pages went back read as zeros when handed out again.
  int zeroed = 0;
  for (int i = 0; i < 384; ++i) {
    got[i] = node_pool::take();
    const auto* c = static_cast<const unsigned char*>(got[i]);
    zeroed += c[0] == 0 && c[node_pool::ARRAY_BYTES - 1] == 0;
  }
  EXPECT_GE(zeroed, 64);
  for (void* p : got) node_pool::give(p);
}

TEST(NodePool, BlocksOnSeveralThreadsKeepTheCountsRight) {
  const size_t before = node_pool::stats().in_use;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        MapBlock b({t, i, 0}, Node{CONTENT_AIR, 0, 0});
        b.set_node(uint16_t(i), Node{content_t(10 + t), 0, 0});  // makes the array
        MapBlock copy(b);
        ASSERT_EQ(copy.node(uint16_t(i)).content, content_t(10 + t));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(node_pool::stats().in_use, before);
}

}  // namespace
}  // namespace engine
