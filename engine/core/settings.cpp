/*
 * Resolves a setting from layers: overrides_ first, then values_, then the constant table of
 * engine defaults. load_text fills values_ and records the order of the lines in layout_; to_text
 * joins the two again, so comments and key order survive a load, a change and a write. The typed
 * reads start from get, parse its string and fall back to the table when an engine setting's value
 * is bad. warned_ holds the keys already reported, so code that changes a key's value must call
 * forget_warning.
 */
#include "engine/core/settings.h"

#include <algorithm>
#include <cmath>

#include "engine/core/strings.h"
#include "engine/core/worldfile.h"

namespace engine {

namespace {

using T = SettingType;

// The engine's own settings, their defaults and ranges: the one list (the README copies it).
constexpr EngineSetting engine_setting_table[] = {
    {"creative_mode", "false", T::boolean},
    {"enable_damage", "true", T::boolean},
    {"enable_pvp", "true", T::boolean},
    {"singleplayer", "false", T::boolean},
    {"active_radius", "3", T::whole, 0, 16},
    {"time_speed", "72", T::number, 0, 1e6},
    {"world_start_time", "6000", T::number, 0, 24000},
    {"autosave_interval", "5", T::number, 0, 86400},
    {"unload_timeout", "30", T::number, 0, 1e9},
    {"chunksize", "5", T::whole, 1, 10},
    {"water_level", "1", T::whole, -30000, 30000},
    {"mgflat_ground_level", "8", T::whole, -30000, 30000},
    {"map_generator", "v7"},
    {"default_privs", "interact, shout"},
    {"max_objects_per_block", "64", T::whole, 1, 65535},
    {"dedicated_server_step", "0.05", T::number, 0.001, 10},
    // "auto": the cores less one; a whole number from 0 (chunks made inside the step) up.
    {"generator_threads", "auto"},
};

// Whole numbers in full ("1000000", not "1e+06"): the range is read by people.
std::string plain_number(double v) {
  // The bound keeps the cast to int64_t in range. 1000000 gives "1000000", while 0.001 is not
  // whole and goes to number_to_string.
  if (v == std::floor(v) && std::abs(v) < 1e15) return std::to_string(int64_t(v));
  return number_to_string(v);
}

std::optional<bool> parse_bool(std::string_view text) {
  std::string s = to_lower(trim(text));
  if (s == "true" || s == "yes" || s == "1" || s == "on") return true;
  if (s == "false" || s == "no" || s == "0" || s == "off") return false;
  return std::nullopt;
}

constexpr std::string_view multiline_mark = "\"\"\"";

}  // namespace

const EngineSetting* engine_setting(std::string_view key) {
  for (const EngineSetting& e : engine_setting_table)
    if (e.key == key) return &e;
  return nullptr;
}

std::span<const EngineSetting> engine_settings() {
  return engine_setting_table;
}

std::string engine_setting_range_text(const EngineSetting& e) {
  switch (e.type) {
    case T::boolean:
      return "true or false";
    case T::number:
    case T::whole:
      return plain_number(e.min) + " to " + plain_number(e.max);
    case T::text:
      break;
  }
  return "";
}

bool has_engine_default(std::string_view key) {
  return engine_setting(key) != nullptr;
}

std::optional<std::string> engine_default(std::string_view key) {
  if (const EngineSetting* e = engine_setting(key)) return std::string(e->value);
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> engine_defaults() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const EngineSetting& e : engine_setting_table) out.emplace_back(e.key, e.value);
  return out;
}

bool Settings::load(const std::string& path) {
  auto text = read_file(path);
  if (!text) return false;
  load_text(*text);
  return true;
}

// Merges into values_ but starts layout_ afresh: a key from an earlier load that this text lacks
// keeps its value, and to_text then appends it after the laid-out lines. overrides_ is untouched,
// so an override still wins after a reload.
void Settings::load_text(std::string_view text) {
  layout_.clear();
  std::vector<std::string> lines = split(text, '\n');
  // Kept, the empty piece after a final newline would become a blank line in layout_, and each
  // load and write would add one more.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = trim(line);
    size_t eq = t.find('=');
    if (t.empty() || t.front() == '#' || eq == std::string_view::npos) {
      layout_.push_back({false, std::string(line)});
      continue;
    }
    std::string key(trim(t.substr(0, eq)));
    std::string_view value = trim(t.substr(eq + 1));
    if (key.empty()) {
      layout_.push_back({false, std::string(line)});
      continue;
    }
    std::string v;
    if (value == multiline_mark) {
      // Up to the closing mark line; an unclosed value runs to the end of the text.
      std::vector<std::string> body;
      // This moves the outer loop's index too. With the opening line at 0, one body line at 1 and
      // the mark at 2, the break leaves i at 2 and the outer loop goes on at 3.
      for (++i; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (trim(l) == multiline_mark) break;
        body.emplace_back(l);
      }
      // No newline follows the last body line; to_text adds one before its closing mark, so the
      // two cancel out.
      v = join(body, "\n");
    } else {
      v = std::string(value);
    }
    values_[key] = v;
    forget_warning(key);
    bool in_layout = false;
    // A repeated key takes its last value but keeps the place of its first line, so to_text writes
    // it once.
    for (const Line& l : layout_) in_layout = in_layout || (l.is_key && l.text == key);
    if (!in_layout) layout_.push_back({true, key});
  }
}

// Refuses what load_text would read differently. The key "a=b" with the value "v" would be written
// as "a=b = v" and come back as key "a" with the value "b = v".
bool Settings::valid_key(std::string_view key) {
  if (key.empty() || trim(key).size() != key.size() || key.front() == '#') return false;
  for (char c : key) {
    if (c == '=' || c == '\n' || c == '\r' || c == '\0') return false;
  }
  return true;
}

bool Settings::valid_value(std::string_view value) {
  // A line holding only the multi-line mark could not be written back.
  for (const std::string& line : split(value, '\n')) {
    std::string_view l = line;
    // load_text also drops a trailing '\r' and trims before it compares with the mark, so both
    // places must agree on what closes a value.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (trim(l) == multiline_mark) return false;
  }
  return value.find('\0') == std::string_view::npos;
}

bool Settings::set_override(const std::string& key, std::string value) {
  if (!valid_key(key) || !valid_value(value)) return false;
  overrides_[key] = std::move(value);
  forget_warning(key);
  return true;
}

bool Settings::set(const std::string& key, std::string value) {
  if (!valid_key(key) || !valid_value(value)) return false;
  if (auto it = overrides_.find(key); it != overrides_.end()) overrides_.erase(it);
  values_[key] = std::move(value);
  forget_warning(key);
  return true;
}

bool Settings::set_number(const std::string& key, double v) {
  return set(key, number_to_string(v));
}

// The key's line in layout_ stays behind: to_text skips it while the key has no value, and a later
// set brings the key back in that place.
void Settings::remove(const std::string& key) {
  if (auto it = overrides_.find(key); it != overrides_.end()) overrides_.erase(it);
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  forget_warning(key);
}

void Settings::forget_warning(std::string_view key) {
  if (auto it = warned_.find(key); it != warned_.end()) warned_.erase(it);
}

void Settings::warn_bad(const EngineSetting& e, std::string_view value,
                        std::string_view why) const {
  // The key is recorded even when no sink is set, so a sink installed after a bad read hears
  // nothing about that key until its value changes.
  if (!warned_.emplace(e.key).second || !warn_) return;
  constexpr size_t kShown = 64;  // a long value is cut in the line
  std::string shown(value.substr(0, kShown));
  if (value.size() > kShown) shown += "...";
  warn_("setting " + std::string(e.key) + ": \"" + shown + "\" " + std::string(why) +
        "; the default " + std::string(e.value) + " applies");
}

// An empty value counts as set: with "time_speed =" in the file this returns "" and not "72", and
// get_number then warns and answers the default.
std::optional<std::string> Settings::get(std::string_view key) const {
  if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return engine_default(key);
}

std::optional<bool> Settings::get_bool(std::string_view key) const {
  auto v = get(key);
  if (!v) return std::nullopt;
  if (auto b = parse_bool(*v)) return b;
  const EngineSetting* e = engine_setting(key);
  // Only a boolean engine setting has a default to fall back on here. A numeric one, such as
  // time_speed at 72, gives nullopt without a warning.
  if (!e || e->type != T::boolean) return std::nullopt;
  warn_bad(*e, *v, "is not true or false");
  return parse_bool(e->value);
}

std::optional<double> Settings::get_number(std::string_view key) const {
  auto v = get(key);
  if (!v) return std::nullopt;
  std::optional<double> n = parse_number(trim(*v));
  const EngineSetting* e = engine_setting(key);
  if (!e || (e->type != T::number && e->type != T::whole)) return n;
  // The missing number is tested first, since the later checks dereference n. For active_radius,
  // "17" fails the range and "2.5" the whole-number test; both read as 3.
  if (!n) {
    warn_bad(*e, *v, "is not a number");
  } else if (*n < e->min || *n > e->max) {
    warn_bad(*e, *v, "is outside " + engine_setting_range_text(*e));
  } else if (e->type == T::whole && *n != std::floor(*n)) {
    warn_bad(*e, *v, "is not a whole number");
  } else {
    return n;
  }
  // The default is parsed straight from the table with no range check, so a table entry must
  // itself be valid.
  return parse_number(e->value);
}

std::optional<int64_t> Settings::get_int(std::string_view key) const {
  auto v = get_number(key);
  // 2^63 itself does not fit; every double below it that is whole does.
  if (!v || *v != std::floor(*v) || *v < -9223372036854775808.0 || *v >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<int64_t>(*v);
}

bool Settings::is_set(std::string_view key) const {
  return overrides_.find(key) != overrides_.end() || values_.find(key) != values_.end();
}

// A key from overrides_ is added only when values_ lacks it, so none appears twice; the sort then
// mixes the two groups.
std::vector<std::string> Settings::names() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : values_) out.push_back(k);
  for (const auto& [k, v] : overrides_) {
    if (values_.find(k) == values_.end()) out.push_back(k);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Settings::to_text() const {
  std::string out;
  auto write_key = [&](const std::string& key, const std::string& value) {
    out += key;
    out += " = ";
    // A value spanning lines, or with spaces at its ends, keeps its exact text this way.
    if (value.find('\n') != std::string::npos || trim(value).size() != value.size()) {
      out += multiline_mark;
      out += '\n';
      out += value;
      out += '\n';
      out += multiline_mark;
    } else {
      out += value;
    }
    out += '\n';
  };
  std::map<std::string_view, bool, std::less<>> written;
  for (const Line& l : layout_) {
    if (!l.is_key) {
      out += l.text;
      out += '\n';
      continue;
    }
    auto it = values_.find(l.text);
    if (it == values_.end() || written[it->first]) continue;
    written[it->first] = true;
    write_key(it->first, it->second);
  }
  // These keys have no line in layout_; values_ is a sorted map, so they come out in order.
  for (const auto& [k, v] : values_) {
    if (!written[k]) write_key(k, v);
  }
  return out;
}

bool Settings::write(const std::string& path) const {
  return write_file_atomic(path, to_text());
}

}  // namespace engine
