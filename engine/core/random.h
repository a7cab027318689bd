#pragma once
// Seeded random sources. All are repeatable for a given seed on every platform.
#include <cstdint>

namespace engine {

// The general source of a world (xoshiro256** seeded through splitmix64).
class Random {
 public:
  explicit Random(uint64_t seed = 0) { this->seed(seed); }
  void seed(uint64_t seed);
  uint64_t next_u64();
  uint32_t next_u32() { return static_cast<uint32_t>(next_u64() >> 32); }
  // Uniform in [min, max], both included, without modulo bias; the bounds may come in
  // either order.
  int64_t next_int(int64_t min, int64_t max);
  // Uniform in [0, 1).
  double next_double();
  // True with probability 1 / n (always for n <= 1).
  bool one_in(int64_t n) { return n <= 1 || next_int(1, n) == 1; }

 private:
  uint64_t s_[4];
};

// The classic linear-congruential generator: state = state * 1103515245 + 12345 (64-bit
// arithmetic), each draw the 15 bits above the low 16.
class PseudoRandom {
 public:
  static constexpr int max_value = 32767;
  explicit PseudoRandom(uint64_t seed = 0) : state_(seed) {}
  void seed(uint64_t seed) { state_ = seed; }
  int next();  // 0..32767
  // [min, max] (bounds in either order): one draw modulo the range when it is at most
  // 32768 values wide, otherwise 15-bit draws joined until they cover it.
  int64_t next(int64_t min, int64_t max);
  uint64_t state() const { return state_; }

 private:
  uint64_t state_;
};

// PCG32 (XSH RR output of a 64-bit LCG state).
class PcgRandom {
 public:
  explicit PcgRandom(uint64_t seed = 0, uint64_t sequence = 0xda3e39cb94b95bdbULL) {
    this->seed(seed, sequence);
  }
  void seed(uint64_t seed, uint64_t sequence = 0xda3e39cb94b95bdbULL);
  uint32_t next();
  // [min, max] (bounds in either order), without modulo bias.
  int32_t next(int32_t min, int32_t max);
  // The mean of `tries` draws in [min, max], rounded to the nearest whole number: a bell
  // shape that narrows as tries grows (tries below 1 count as 1).
  int32_t rand_normal_dist(int32_t min, int32_t max, int tries = 6);

 private:
  uint64_t state_ = 0, inc_ = 0;
};

}  // namespace engine
