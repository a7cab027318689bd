/*
 * Packs generated strings with a Compressor and with zstd_compress and zstd_decompress, and checks
 * that the same bytes come back. Damaged frames must give nullopt, and an output limit must hold
 * both for a frame that records its content size and for one that does not. The test data comes
 * from a seeded generator, so a failure repeats with the same bytes.
 */
#include "engine/map/compress.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <random>

namespace engine {
namespace {

// Byte i is i / 64 % 5, so bytes 64 to 127 hold 1 and byte 320 is back at 0, except that about one
// byte in seven is random.
std::string sample(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // Runs of a few values, like map data: compressible but not trivial.
  for (size_t i = 0; i < n; ++i) s[i] = char((rng() % 7 == 0) ? rng() % 256 : i / 64 % 5);
  return s;
}

TEST(Compress, RoundTripsSizesFromEmptyToLarge) {
  Compressor c;
  for (size_t n : {size_t(0), size_t(1), size_t(100), size_t(65536), size_t(1) << 20}) {
    std::string in = sample(n, unsigned(n)), packed, back;
    ASSERT_TRUE(c.compress(in, packed)) << n;
    ASSERT_TRUE(c.decompress(packed, back)) << n;
    EXPECT_EQ(back, in) << n;
    EXPECT_EQ(zstd_decompress(zstd_compress(in)), in) << n;
  }
}

TEST(Compress, DamagedInputIsRefused) {
  std::string in = sample(20000, 1);
  std::string packed = zstd_compress(in);
  ASSERT_FALSE(packed.empty());
  struct Case {
    const char* name;
    std::string data;
  };
  std::string flipped = packed;
  flipped[flipped.size() / 2] ^= 0x55;
  std::string bad_magic = packed;
  bad_magic[0] ^= 1;
  const std::vector<Case> cases = {
      {"empty", ""},
      {"plain text", "not compressed at all"},
      {"truncated", packed.substr(0, packed.size() - 3)},
      {"trailing bytes", packed + "xyz"},
      {"bad magic", bad_magic},
      {"two frames", packed + packed},
  };
  for (const auto& c : cases) EXPECT_EQ(zstd_decompress(c.data), std::nullopt) << c.name;
  // A flipped byte is caught by zstd's own checks or yields other bytes, never a crash.
  auto out = zstd_decompress(flipped);
  if (out) {
    EXPECT_NE(*out, in);
  }
}

TEST(Compress, OutputLimitIsEnforcedWithAndWithoutRecordedSize) {
  std::string in(100000, 'a');
  std::string recorded = zstd_compress(in);
  // A frame without its size, as a streaming writer makes it.
  std::string streamed(ZSTD_compressBound(in.size()) + 64, '\0');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  size_t n = ZSTD_compress2(cctx, streamed.data(), streamed.size(), in.data(), in.size());
  ZSTD_freeCCtx(cctx);
  ASSERT_FALSE(ZSTD_isError(n));
  streamed.resize(n);
  // Without this check the loop below could run on two sized frames and miss the path for an
  // unknown size.
  ASSERT_EQ(ZSTD_getFrameContentSize(streamed.data(), streamed.size()), ZSTD_CONTENTSIZE_UNKNOWN);

  for (const std::string* frame : {&recorded, &streamed}) {
    // The limit is inclusive: 100000 bytes pass at a limit of 100000 and are refused at 99999.
    EXPECT_EQ(zstd_decompress(*frame, in.size()), in);
    EXPECT_EQ(zstd_decompress(*frame, in.size() - 1), std::nullopt);
  }
  EXPECT_EQ(zstd_decompress(streamed.substr(0, streamed.size() - 2)), std::nullopt);
}

}  // namespace
}  // namespace engine
