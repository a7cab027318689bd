#pragma once
// world.conf: the few facts a world folder is created with (game, map generator, seed), as
// `key = value` lines. Keys this engine does not know are kept and written back.
#include <cstdint>
#include <map>
#include <string>

namespace engine {

struct WorldConf {
  std::string game = "grundel_game";
  std::string mapgen = "v7";
  uint64_t seed = 0;
  std::map<std::string, std::string> other;
  bool operator==(const WorldConf&) const = default;
};

inline constexpr const char* WORLD_CONF_FILE = "world.conf";

enum class ConfRead { ok, missing, invalid };

// Reads `dir`/world.conf into `out` (missing keys keep the defaults). A malformed file answers
// invalid with the reason in `error` and is left alone: the caller must not write over it.
ConfRead load_world_conf(const std::string& dir, WorldConf& out, std::string* error = nullptr);
// Replaces the file atomically.
bool save_world_conf(const std::string& dir, const WorldConf& conf);

// The text form (for tests and tools); parse answers false with the reason on bad input.
std::string world_conf_text(const WorldConf& conf);
bool parse_world_conf(const std::string& text, WorldConf& out, std::string* error = nullptr);

}  // namespace engine
