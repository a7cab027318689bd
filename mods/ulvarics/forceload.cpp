// Clean-up of the forceload file that older versions of the package wrote: each block it names
// is released once, then the file goes.
#include <cmath>

#include "engine/core/log.h"
#include "engine/map/block.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

namespace {

constexpr std::string_view FORCELOAD_FILE = "ulvaric_forceloaded";
constexpr double kHashLimit = 281474976710656.0;  // 2^48: three 16-bit coordinates

}  // namespace

void load_forceload_cleanup(engine::Loader& l) {
  engine::World& w = l.world();
  if (!w.read_world_file(FORCELOAD_FILE)) return;
  std::optional<engine::Value> t = file2table(w, FORCELOAD_FILE);
  if (!t) {
    // Kept: it may still be recovered by hand.
    w.log().error("ulvarics: " + std::string(FORCELOAD_FILE) + " holds no table; left as it is");
    return;
  }
  for (const engine::Value& key : t->keys()) {
    std::optional<double> h = key.to_number();
    if (!h || *h < 0 || *h >= kHashLimit || std::floor(*h) != *h) {
      w.log().error("ulvarics: " + std::string(FORCELOAD_FILE) + " names no map block with key " +
                    engine::serialize_inline(key));
      continue;
    }
    w.release_loaded(engine::block_origin(engine::node_unhash(int64_t(*h))));
  }
  w.delete_world_file(FORCELOAD_FILE);
}

}  // namespace ulvaric
