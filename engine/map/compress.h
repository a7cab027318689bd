#pragma once
// zstd helpers for saved data. Decompression is bounded so that a damaged or hostile row can
// never make the engine allocate without limit.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace engine {

// Larger outputs are refused by default: a map block with all its metadata stays far below.
inline constexpr size_t DEFAULT_MAX_DECOMPRESSED = 64u << 20;

// Keeps the zstd contexts between calls (one per user; not thread-safe).
class Compressor {
 public:
  explicit Compressor(int level = 3);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Replaces `out`; false only when zstd itself fails.
  bool compress(std::string_view in, std::string& out);
  // False on damaged data or when the result would exceed max_size.
  bool decompress(std::string_view in, std::string& out,
                  size_t max_size = DEFAULT_MAX_DECOMPRESSED);

 private:
  int level_;
  ZSTD_CCtx_s* cctx_ = nullptr;
  ZSTD_DCtx_s* dctx_ = nullptr;
};

// One-shot forms (a fresh context per call).
std::string zstd_compress(std::string_view in, int level = 3);
std::optional<std::string> zstd_decompress(std::string_view in,
                                           size_t max_size = DEFAULT_MAX_DECOMPRESSED);

}  // namespace engine
