#include "engine/map/compress.h"

#include <zstd.h>

#include <algorithm>

namespace engine {

Compressor::Compressor(int level) : level_(level) {}

Compressor::~Compressor() {
  ZSTD_freeCCtx(cctx_);
  ZSTD_freeDCtx(dctx_);
}

bool Compressor::compress(std::string_view in, std::string& out) {
  if (!cctx_ && !(cctx_ = ZSTD_createCCtx())) return false;
  out.resize(ZSTD_compressBound(in.size()));
  size_t n = ZSTD_compressCCtx(cctx_, out.data(), out.size(), in.data(), in.size(), level_);
  if (ZSTD_isError(n)) {
    out.clear();
    return false;
  }
  out.resize(n);
  return true;
}

bool Compressor::decompress(std::string_view in, std::string& out, size_t max_size) {
  if (!dctx_ && !(dctx_ = ZSTD_createDCtx())) return out.clear(), false;
  // Exactly one frame: trailing bytes mean the row is not what was written.
  size_t frame = ZSTD_findFrameCompressedSize(in.data(), in.size());
  if (ZSTD_isError(frame) || frame != in.size()) return out.clear(), false;
  unsigned long long size = ZSTD_getFrameContentSize(in.data(), in.size());
  if (size == ZSTD_CONTENTSIZE_ERROR) return out.clear(), false;
  if (size != ZSTD_CONTENTSIZE_UNKNOWN) {
    if (size > max_size) return out.clear(), false;
    // Not cleared first: a buffer reused for rows of one size is then never zero-filled.
    out.resize(size_t(size));
    size_t n = ZSTD_decompressDCtx(dctx_, out.data(), out.size(), in.data(), in.size());
    if (ZSTD_isError(n) || n != size) {
      out.clear();
      return false;
    }
    return true;
  }
  // Size not recorded in the frame: stream, growing the output up to the limit.
  out.clear();
  ZSTD_DCtx_reset(dctx_, ZSTD_reset_session_only);
  ZSTD_inBuffer ib{in.data(), in.size(), 0};
  size_t done = 0;
  for (;;) {
    if (done == out.size()) {
      if (out.size() >= max_size) {
        out.clear();
        return false;
      }
      out.resize(std::min(max_size, std::max<size_t>(4096, out.size() * 2)));
    }
    ZSTD_outBuffer ob{out.data() + done, out.size() - done, 0};
    size_t rc = ZSTD_decompressStream(dctx_, &ob, &ib);
    if (ZSTD_isError(rc)) {
      out.clear();
      return false;
    }
    done += ob.pos;
    if (rc == 0) break;  // frame complete
    if (ib.pos == ib.size && ob.pos < ob.size) {
      out.clear();  // truncated frame
      return false;
    }
  }
  out.resize(done);
  return true;
}

std::string zstd_compress(std::string_view in, int level) {
  Compressor c(level);
  std::string out;
  c.compress(in, out);
  return out;
}

std::optional<std::string> zstd_decompress(std::string_view in, size_t max_size) {
  Compressor c;
  std::string out;
  if (!c.decompress(in, out, max_size)) return std::nullopt;
  return out;
}

}  // namespace engine
