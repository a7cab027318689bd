#pragma once
// A 64-bit digest of a few fields, for telling cheaply whether a value made from them would
// come out the same as last time. Not for security, and not stable across versions: digests
// are never stored.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace engine {

class Digest {
 public:
  Digest& add(std::string_view s) {
    add_int(int64_t(s.size()));  // "ab"+"c" and "a"+"bc" differ
    bytes(s.data(), s.size());
    return *this;
  }
  Digest& add(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    bytes(&bits, sizeof bits);
    return *this;
  }
  Digest& add_int(int64_t n) {
    bytes(&n, sizeof n);
    return *this;
  }
  Digest& add(bool b) { return add_int(b ? 1 : 0); }
  // A value that counts only when it crosses a multiple of `step` (a timer kept roughly).
  Digest& add_coarse(double v, double step) {
    double k = std::floor(v / step);
    return add(std::isfinite(k) ? k : v);
  }
  uint64_t value() const { return h_; }

 private:
  // Eight bytes at a time, each word mixed in by a multiply and a shift.
  void word(uint64_t w) {
    h_ = (h_ ^ w) * 0x9e3779b97f4a7c15ull;
    h_ ^= h_ >> 29;
  }
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (; n >= 8; n -= 8, c += 8) {
      uint64_t w;
      std::memcpy(&w, c, 8);
      word(w);
    }
    if (n > 0) {
      uint64_t w = 0;
      std::memcpy(&w, c, n);
      word(w ^ (uint64_t(n) << 56));
    }
  }
  uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace engine
