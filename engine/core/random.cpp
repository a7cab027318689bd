/*
 * Implements three seeded generators, which advance their own state with each raw draw and reduce
 * raw draws to a range. The range functions put the bounds in order and compute the width in
 * unsigned arithmetic, where a wide span can't overflow. Random and PcgRandom redraw unsuitable
 * values, so one call may use up several raw draws.
 */
#include "engine/core/random.h"

#include <cmath>
#include <utility>

namespace engine {

namespace {

uint64_t splitmix64(uint64_t& x) {
  // x advances through the reference, so the calls in seed yield different words, and xoshiro
  // never starts from the all-zero state it couldn't leave.
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) {
  // k must be 1 to 63; 0 would shift by 64, which is undefined.
  return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::seed(uint64_t seed) {
  uint64_t x = seed;
  for (uint64_t& s : s_) s = splitmix64(x);
}

uint64_t Random::next_u64() {
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int64_t Random::next_int(int64_t min, int64_t max) {
  if (min > max) std::swap(min, max);
  uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
  // For the full span, span + 1 would wrap to 0 and be used as a divisor.
  if (span == UINT64_MAX) return static_cast<int64_t>(next_u64());
  uint64_t range = span + 1;
  // Reject the top partial copy of the range so every value is equally likely.
  uint64_t limit = UINT64_MAX - (UINT64_MAX % range + 1) % range;
  // For [-10, 10] the range is 21 and 2^64 leaves 16 over, so the 16 highest values are redrawn.
  uint64_t r;
  do {
    r = next_u64();
  } while (r > limit);
  return static_cast<int64_t>(static_cast<uint64_t>(min) + r % range);
}

double Random::next_double() {
  // 53 bits fit a double exactly, and the largest result is 1 - 2^-53.
  return static_cast<double>(next_u64() >> 11) * 0x1.0p-53;
}

int PseudoRandom::next() {
  state_ = state_ * 1103515245ull + 12345ull;
  return static_cast<int>((state_ >> 16) & 0x7fff);
}

int64_t PseudoRandom::next(int64_t min, int64_t max) {
  if (min > max) std::swap(min, max);
  // Wraps to 0 for the full 64-bit span, which the code below tests for.
  uint64_t range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min) + 1;
  if (range != 0 && range <= 32768) {
    return static_cast<int64_t>(static_cast<uint64_t>(min) + static_cast<uint64_t>(next()) % range);
  }
  uint64_t r = 0;
  for (int bits = 0; bits < 64; bits += 15) {
    r = r << 15 | static_cast<uint64_t>(next());
    // A range of 100001 stops after two draws, or 30 bits. Testing bits + 15 first avoids a shift
    // by 64 or more.
    if (range != 0 && (bits + 15 >= 64 || (range >> (bits + 15)) == 0)) break;
  }
  if (range != 0) r %= range;
  return static_cast<int64_t>(static_cast<uint64_t>(min) + r);
}

void PcgRandom::seed(uint64_t seed, uint64_t sequence) {
  state_ = 0;
  // The increment must be odd for the state to run through its full period.
  inc_ = (sequence << 1) | 1;
  next();
  state_ += seed;
  next();
}

uint32_t PcgRandom::next() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ull + inc_;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  uint32_t rot = static_cast<uint32_t>(old >> 59);
  // The mask turns a shift by 32, undefined here, into 0 when rot is 0.
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

int32_t PcgRandom::next(int32_t min, int32_t max) {
  if (min > max) std::swap(min, max);
  uint32_t range = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1;
  if (range == 0) return static_cast<int32_t>(next());  // the whole 32-bit span
  // Values below the threshold would make the low results more likely.
  uint32_t threshold = (0u - range) % range;
  uint32_t r;
  do {
    r = next();
  } while (r < threshold);
  return static_cast<int32_t>(static_cast<uint32_t>(min) + r % range);
}

int32_t PcgRandom::rand_normal_dist(int32_t min, int32_t max, int tries) {
  if (tries < 1) tries = 1;
  int64_t sum = 0;
  for (int i = 0; i < tries; ++i) sum += next(min, max);
  return static_cast<int32_t>(std::llround(static_cast<double>(sum) / tries));
}

}  // namespace engine
