#pragma once
// The server program's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

inline constexpr const char* DEFAULT_WORLD_DIR = "worlds/world";
// Longest step length accepted from the command line or the console (seconds).
inline constexpr double DTIME_MAX = 10.0;

struct Options {
  std::string world_dir = DEFAULT_WORLD_DIR;
  std::string generator;         // "" : the saved one (new worlds: the setting, else v7)
  std::optional<uint64_t> seed;  // unset: the saved one (new worlds: a fresh one)
  std::vector<std::pair<std::string, std::string>> settings;  // --set, in order
  std::string script;                                         // "" : standard input
  std::optional<uint64_t> steps;  // set: run that many steps as fast as possible, then exit
  std::optional<double> dtime;    // unset: the setting dedicated_server_step
  bool quiet = false;
  bool help = false;
};

struct ParsedOptions {
  bool ok = false;
  Options options;
  std::string error;  // when !ok: one line saying what is wrong
};

// Parses the arguments after the program name. "--name value" and "--name=value" both work.
ParsedOptions parse_options(const std::vector<std::string>& args);

// The --help text (several lines, ends with a newline).
std::string usage_text();

// Strict unsigned decimal (no sign, no spaces), nullopt when out of range or malformed.
std::optional<uint64_t> parse_unsigned(const std::string& text);

}  // namespace app
