/*
 * Reads and writes a world folder's settings as text lines of key, equals sign and value. Loading
 * first looks at the name itself, then reads the text and parses it into a local WorldConf, which
 * is moved to the caller only when the whole text has passed. Saving checks that each key and
 * value would read back unchanged, builds the text and replaces the file. Both directions lean on
 * the same trimming rule, so a change to it alters what may be saved as well as what is read.
 */
#include "engine/map/world_conf.h"

#include <charconv>
#include <filesystem>

#include "engine/core/worldfile.h"

namespace engine {

namespace {

// The `\r` in the set lets files with CRLF line ends parse, since lines are split at `\n` alone.
std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

bool set_error(std::string* error, std::string msg) {
  if (error) *error = std::move(msg);
  return false;
}

// Values are single-line (a newline would split one entry into two on the next read) and
// unpadded (surrounding blanks are trimmed away on reading).
bool one_line(const std::string& s) {
  return s.find_first_of("\r\n") == std::string::npos && trim(s) == s;
}

}  // namespace

bool parse_world_conf(const std::string& text, WorldConf& out, std::string* error) {
  WorldConf conf;
  size_t line_no = 0;
  size_t entries = 0;
  size_t start = 0;
  // `<=` is needed with the step past `end`: for "a=b" the line ends at 3 and `start` becomes 4,
  // which ends the loop. Text ending in a newline gives one more, empty line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++line_no;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The first '=' splits the line, so "note = a = b" gives the key "note" and the value "a = b".
    size_t eq = t.find('=');
    if (eq == std::string::npos)
      return set_error(error, "line " + std::to_string(line_no) + ": no '='");
    std::string key = trim(std::string_view(t).substr(0, eq));
    std::string value = trim(std::string_view(t).substr(eq + 1));
    if (key.empty()) return set_error(error, "line " + std::to_string(line_no) + ": empty key");
    ++entries;
    if (key == "game") {
      conf.game = value;
    } else if (key == "mapgen") {
      conf.mapgen = value;
    } else if (key == "seed") {
      uint64_t v = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // The pointer test refuses "12abc", where parsing stops after 12; a sign or a number over 64
      // bits sets `ec`.
      if (value.empty() || ec != std::errc() || p != value.data() + value.size())
        return set_error(error, "line " + std::to_string(line_no) + ": bad seed '" + value + "'");
      conf.seed = v;
    } else {
      // A repeated key keeps its last value, as the known keys do.
      conf.other[key] = value;
    }
  }
  // Every world.conf this engine writes has entries; one without any was cut short.
  if (entries == 0) return set_error(error, "no entries (an empty file)");
  if (conf.game.empty()) return set_error(error, "empty game");
  if (conf.mapgen.empty()) return set_error(error, "empty mapgen");
  out = std::move(conf);
  return true;
}

std::string world_conf_text(const WorldConf& conf) {
  std::string s = "game = " + conf.game + "\nmapgen = " + conf.mapgen +
                  "\nseed = " + std::to_string(conf.seed) + "\n";
  for (const auto& [k, v] : conf.other) s += k + " = " + v + "\n";
  return s;
}

ConfRead load_world_conf(const std::string& dir, WorldConf& out, std::string* error) {
  std::filesystem::path p = std::filesystem::path(dir) / WORLD_CONF_FILE;
  std::error_code ec;
  // Only a name that is not there at all is a new world; anything there that cannot be read
  // (a folder, a link to nothing, no permission) is refused like a damaged file.
  std::filesystem::file_status st = std::filesystem::symlink_status(p, ec);
  // Tested before `ec`, which may be set for a missing name too.
  if (st.type() == std::filesystem::file_type::not_found) return ConfRead::missing;
  if (ec) {
    set_error(error, "cannot look at " + p.string() + ": " + ec.message());
    return ConfRead::invalid;
  }
  auto text = read_file(p.string());
  if (!text) {
    set_error(error, "cannot read " + p.string());
    return ConfRead::invalid;
  }
  if (!parse_world_conf(*text, out, error)) return ConfRead::invalid;
  return ConfRead::ok;
}

bool save_world_conf(const std::string& dir, const WorldConf& conf) {
  auto key_ok = [](const std::string& k) {
    return !k.empty() && one_line(k) && k.find('=') == std::string::npos && k[0] != '#' &&
           trim(k) == k;
  };
  if (conf.game.empty() || conf.mapgen.empty() || !one_line(conf.game) || !one_line(conf.mapgen))
    return false;
  // A known key in `other` would be written after the real one and win on the next read.
  for (const auto& [k, v] : conf.other)
    if (!key_ok(k) || !one_line(v) || k == "game" || k == "mapgen" || k == "seed") return false;
  return write_file_atomic((std::filesystem::path(dir) / WORLD_CONF_FILE).string(),
                           world_conf_text(conf));
}

}  // namespace engine
