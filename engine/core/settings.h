#pragma once
// engine::Settings: the world's settings file plus command-line overrides, with the engine's
// own defaults for its own keys. A read answers, in order: an override, the file's (or set)
// value, the engine default; package keys have no default and read as unset when missing.
// A typed read of an engine setting whose value is malformed or out of its range answers
// the default and logs one warning naming the key (once per value).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class SettingType { text, boolean, number, whole };

// One of the engine's own settings: its default and, for numbers, the accepted range (both
// ends included).
struct EngineSetting {
  std::string_view key, value;
  SettingType type = SettingType::text;
  double min = 0, max = 0;
};

class Settings {
 public:
  // Reads `key = value` lines ("#" comments, blank lines, multi-line values between a
  // `key = """` line and a `"""` line). Replaces values of keys the file names. False when
  // the file cannot be read (nothing changes then).
  bool load(const std::string& path);
  void load_text(std::string_view text);

  // Command-line values: they win over the file and are never written back.
  // Setters refuse (false) a key that could not be written back (empty, spaces at its ends,
  // a leading '#', '=', a line break or NUL) and a value with a NUL or a line that is only
  // the multi-line mark.
  bool set_override(const std::string& key, std::string value);
  // Changes the value (and drops an override of that key, so the change is seen).
  bool set(const std::string& key, std::string value);
  bool set_bool(const std::string& key, bool v) { return set(key, v ? "true" : "false"); }
  bool set_number(const std::string& key, double v);
  static bool valid_key(std::string_view key);
  static bool valid_value(std::string_view value);
  // Removes the value and any override; the engine default applies again.
  void remove(const std::string& key);

  std::optional<std::string> get(std::string_view key) const;
  // true/false, yes/no, 1/0, on/off (any case); malformed reads as unset (an engine
  // setting's default, with a warning).
  std::optional<bool> get_bool(std::string_view key) const;
  // Malformed or non-finite reads as unset; an engine setting answers its default (with a
  // warning) also for a value outside its range or, for a whole-number one, not whole.
  std::optional<double> get_number(std::string_view key) const;
  // A whole number in range; anything else reads as unset.
  std::optional<int64_t> get_int(std::string_view key) const;

  // Where the warnings about bad values go (the world's log). Reads are made on one thread.
  using WarningSink = std::function<void(const std::string& line)>;
  void set_warning_sink(WarningSink sink) { warn_ = std::move(sink); }
  // Set in the file, by set() or as an override (engine defaults do not count).
  bool is_set(std::string_view key) const;
  // Keys set in the file, by set() or as overrides, sorted.
  std::vector<std::string> names() const;

  // Writes every value (overrides excluded) atomically, keeping the loaded file's comments
  // and key order and appending new keys sorted. False on a write error.
  bool write(const std::string& path) const;
  std::string to_text() const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::map<std::string, std::string, std::less<>> overrides_;
  // Lines of the last loaded text: comments kept verbatim, key lines by key.
  struct Line {
    bool is_key = false;
    std::string text;  // the comment or blank line, or the key
  };
  std::vector<Line> layout_;
  WarningSink warn_;
  // Keys already warned about since their value last changed.
  mutable std::set<std::string, std::less<>> warned_;
  void forget_warning(std::string_view key);
  void warn_bad(const EngineSetting& e, std::string_view value, std::string_view why) const;
};

// nullptr for keys that are not the engine's own.
const EngineSetting* engine_setting(std::string_view key);
std::span<const EngineSetting> engine_settings();  // in a fixed order (for the README)
// "0 to 16" for numbers, "true or false" for booleans, "" for texts.
std::string engine_setting_range_text(const EngineSetting& e);

bool has_engine_default(std::string_view key);
std::optional<std::string> engine_default(std::string_view key);
// Every engine default as (key, value), in a fixed order (for the README).
std::vector<std::pair<std::string, std::string>> engine_defaults();

}  // namespace engine
