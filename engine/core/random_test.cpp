/*
 * Pins the generators to fixed sequences and then checks their ranges and distributions. Seeds are
 * constant, so the statistical checks give the same outcome on each run; their limits are wide
 * compared with the expected scatter. A change in how many raw draws a call uses shifts the values
 * after it and breaks the fixed lists.
 */
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace engine {
namespace {

TEST(PcgRandom, MatchesTheReferenceSequence) {
  // The published first outputs of PCG32 for state 42, sequence 54.
  PcgRandom r(42, 54);
  const uint32_t want[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t w : want) EXPECT_EQ(r.next(), w);
}

TEST(PseudoRandom, MatchesTheClassicSequence) {
  // The textbook sequence of this generator from seed 1.
  PseudoRandom r(1);
  const int want[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  for (int w : want) EXPECT_EQ(r.next(), w);
}

TEST(PseudoRandom, UsesAll64SeedBits) {
  // Seeds differing only above bit 31 agree on the first draw, then the state diverges in
  // its high bits; the state carries all 64.
  PseudoRandom a(1), b(1 + (uint64_t{1} << 40));
  // A difference in bit 40 can't move down through the multiplication and addition, and a draw
  // reads bits 16 to 30.
  EXPECT_EQ(a.next(), b.next());
  EXPECT_NE(a.state(), b.state());
}

TEST(Random, FixedSequences) {
  Random g(0);
  const uint64_t want[] = {0x99ec5f36cb75f2b4ull, 0xbf6e1f784956452aull, 0x1a5f849d4933e6e0ull,
                           0x6aa594f1262d2d2cull};
  for (uint64_t w : want) EXPECT_EQ(g.next_u64(), w);
  Random h(12345);
  // These values depend on the range reduction as well as on the raw sequence.
  const int64_t ints[] = {8, 9, -3, 4, 6, 6, 3, -9};
  for (int64_t w : ints) EXPECT_EQ(h.next_int(-10, 10), w);
  PcgRandom p(7);
  const int32_t dice[] = {6, 2, 1, 5, 1, 6, 6, 3};
  for (int32_t w : dice) EXPECT_EQ(p.next(1, 6), w);
  PcgRandom q(7);
  const int32_t normal[] = {-3, 1, -2, -1, -3, -6, -6, 3};
  for (int32_t w : normal) EXPECT_EQ(q.rand_normal_dist(-20, 20), w);
  PseudoRandom r(0x123456789abcdefull);
  // The range of 100001 exceeds 32768, so this covers the path that joins two 15-bit draws.
  const int64_t wide[] = {24465, 1692, 6675, 42056, 24578, 96540};
  for (int64_t w : wide) EXPECT_EQ(r.next(0, 100000), w);
}

TEST(Random, ReseedingRepeats) {
  Random a(99);
  std::vector<uint64_t> first;
  for (int i = 0; i < 5; ++i) first.push_back(a.next_u64());
  a.seed(99);
  for (uint64_t v : first) EXPECT_EQ(a.next_u64(), v);
  Random b(100);
  EXPECT_NE(b.next_u64(), first[0]);
}

// Each generator's range draw, as one interface for the shared range checks.
struct RangeCase {
  const char* name;
  // The shared signature is 64-bit, but the PcgRandom wrapper narrows its bounds, so they must fit
  // in int32_t.
  std::function<int64_t(int64_t, int64_t)> draw;
};

TEST(Random, RangesIncludeBothEndsAndAcceptSwappedBounds) {
  Random g(1);
  PcgRandom p(1);
  PseudoRandom r(1);
  const std::vector<RangeCase> gens = {
      {"Random", [&](int64_t a, int64_t b) { return g.next_int(a, b); }},
      {"PcgRandom", [&](int64_t a, int64_t b) { return int64_t{p.next(int32_t(a), int32_t(b))}; }},
      {"PseudoRandom", [&](int64_t a, int64_t b) { return r.next(a, b); }},
  };
  for (const RangeCase& gen : gens) {
    std::map<int64_t, int> seen;
    for (int i = 0; i < 2000; ++i) {
      // The bounds are reversed on purpose; -2 to 5 makes the eight values counted below.
      int64_t v = gen.draw(5, -2);
      ASSERT_GE(v, -2) << gen.name;
      ASSERT_LE(v, 5) << gen.name;
      ++seen[v];
    }
    EXPECT_EQ(seen.size(), 8u) << gen.name;
    // Roughly even: each of 8 values near 250 of 2000.
    for (auto [v, n] : seen) {
      // The standard deviation of a count is about 15, so the limits lie more than six deviations
      // from 250.
      EXPECT_GT(n, 150) << gen.name << " " << v;
      EXPECT_LT(n, 350) << gen.name << " " << v;
    }
    EXPECT_EQ(gen.draw(4, 4), 4) << gen.name;
  }
}

TEST(Random, WideRanges) {
  Random g(3);
  bool high = false;
  for (int i = 0; i < 100; ++i) {
    // Takes the early return for the full 64-bit span.
    int64_t v = g.next_int(INT64_MIN, INT64_MAX);
    high = high || v > (int64_t{1} << 40);
  }
  EXPECT_TRUE(high);
  PcgRandom p(3);
  bool negative = false;
  // Once a negative value turns up, || stops further draws.
  for (int i = 0; i < 100; ++i) negative = negative || p.next(INT32_MIN, INT32_MAX) < 0;
  EXPECT_TRUE(negative);
  // Wider than one 15-bit draw: the upper part of the range is reached.
  PseudoRandom r(3);
  int64_t top = 0;
  for (int i = 0; i < 200; ++i) {
    int64_t v = r.next(0, 1'000'000);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 1'000'000);
    top = std::max(top, v);
  }
  // A single 15-bit draw couldn't exceed 32767; about a tenth of joined draws should pass this
  // mark.
  EXPECT_GT(top, 900'000);
}

TEST(Random, DoubleInUnitInterval) {
  Random g(5);
  double sum = 0;
  for (int i = 0; i < 10000; ++i) {
    double d = g.next_double();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    sum += d;
  }
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);
  Random h(5);
  // For n of 1 or less one_in returns before drawing, so these two calls don't advance h.
  EXPECT_TRUE(h.one_in(1));
  EXPECT_TRUE(h.one_in(0));
  int hits = 0;
  for (int i = 0; i < 4000; ++i) hits += h.one_in(4);
  // 4000 tries at 1 in 4 scatter by about 27 around 1000.
  EXPECT_NEAR(hits, 1000, 120);
}

TEST(PcgRandom, NormalDistributionNarrowsWithTries) {
  PcgRandom p(11);
  auto spread = [&](int tries) {
    double sq = 0;
    for (int i = 0; i < 3000; ++i) {
      int v = p.rand_normal_dist(-100, 100, tries);
      EXPECT_GE(v, -100);
      EXPECT_LE(v, 100);
      // The range is symmetric around 0, so the mean square serves as the variance.
      sq += double(v) * v;
    }
    return sq / 3000;
  };
  double one = spread(1), six = spread(6), many = spread(30);
  // Averaging divides the variance by tries: about 3367 for one, 561 for six and 112 for thirty.
  // The expected ratios of 6 and 5 leave room above the tested 3.
  EXPECT_GT(one, six * 3);
  EXPECT_GT(six, many * 3);
  // Zero tries count as one, which also avoids dividing by zero.
  EXPECT_EQ(p.rand_normal_dist(3, 3, 0), 3);
}

}  // namespace
}  // namespace engine
