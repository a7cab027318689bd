#pragma once
// A 64-bit digest of a few fields (FNV-1a over their bytes), for telling cheaply whether a
// value made from them would come out the same as last time. Not for security.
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
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ c[i]) * 0x100000001b3ull;
  }
  uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace engine
