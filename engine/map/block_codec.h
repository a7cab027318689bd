#pragma once
// The saved form of a map block: a version byte, then either the uniform form (every node the
// same and nothing else stored: the content name, light and state, at most 32 bytes for
// names up to 25 bytes, 8 more once the block has been active) or a zstd frame holding a name
// table, the content, light and state bytes, metadata, timers and saved objects. Content ids are
// local to the saved form, so ids may change between runs; names no package registers are kept
// through intern_unknown and written back under their saved name.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/map/block.h"
#include "engine/map/compress.h"

namespace engine {

class Registry;

// 2 added the timestamp (a flag bit and an f64 after the flags); 3 a CRC-32 of the rest of the
// row (4 bytes after the version byte), so that damage which still decompresses is caught.
// 1 and 2 still read.
inline constexpr uint8_t BLOCK_FORMAT_VERSION = 3;

class BlockCodec {
 public:
  explicit BlockCodec(Registry& reg, int zstd_level = 1);

  std::string encode(const MapBlock& b);
  // Names for encoding by content id, instead of the registry (a thread that must not read the
  // registry while the step thread may add to it); nullptr: the registry again.
  void set_name_table(const std::vector<std::string>* names) { names_ = names; }
  // Replaces every field of `out` but its position and last-used time, and clears its
  // modified flags; false (and `out` unspecified) on any malformed input. `out` may be an
  // unfilled block.
  bool decode(std::string_view data, MapBlock& out);
  // A fresh block at bp, or nothing on malformed input.
  std::unique_ptr<MapBlock> decode(std::string_view data, Pos bp);

 private:
  const std::string& name_of(content_t c) const;

  Registry& reg_;
  const std::vector<std::string>* names_ = nullptr;
  Compressor zstd_;
  std::string payload_, frame_;
  std::vector<uint16_t> local_of_;  // content id -> local id while encoding
  std::vector<content_t> ids_;      // local id -> content id while decoding
  std::vector<uint16_t> counts_;    // nodes per local id while decoding
  std::vector<std::pair<content_t, uint16_t>> tally_;
};

}  // namespace engine
