/*
 * Turns positions into text and back. Both parsers run split_three first, which yields three
 * trimmed, non-empty parts, and then read each part as a number. The output is assigned only once
 * all three have parsed, so a failed call leaves it unchanged.
 */
#include "engine/core/vec.h"

#include <charconv>
#include <cstring>

#include "engine/core/strings.h"

namespace engine {

std::string pos_to_string(Pos p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

std::string pos_to_string(Vec3 v) {
  return "(" + number_to_string(v.x) + "," + number_to_string(v.y) + "," + number_to_string(v.z) +
         ")";
}

namespace {

// Splits "(a,b,c)" or "a,b,c" into three trimmed parts.
bool split_three(std::string_view text, std::string_view (&parts)[3]) {
  text = trim(text);
  if (!text.empty() && text.front() == '(') {
    // A lone "(" fails here too, so size() - 2 below cannot wrap around.
    if (text.back() != ')') return false;
    text = text.substr(1, text.size() - 2);
  }
  for (int i = 0; i < 3; ++i) {
    size_t comma = text.find(',');
    // The first two parts need a comma after them, the third must have none: "1,2" fails at i = 1,
    // "1,2,3,4" at i = 2.
    if ((i < 2) != (comma != std::string_view::npos)) return false;
    parts[i] = trim(text.substr(0, comma));
    if (parts[i].empty()) return false;
    text = i < 2 ? text.substr(comma + 1) : std::string_view{};
  }
  return true;
}

}  // namespace

bool parse_pos(const std::string& text, Pos& out) {
  std::string_view parts[3];
  if (!split_three(text, parts)) return false;
  int32_t v[3];
  for (int i = 0; i < 3; ++i) {
    std::string_view s = parts[i];
    // from_chars takes a minus but no plus.
    if (s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v[i]);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
  }
  out = {v[0], v[1], v[2]};
  return true;
}

bool parse_vec(const std::string& text, Vec3& out) {
  std::string_view parts[3];
  if (!split_three(text, parts)) return false;
  double v[3];
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(parts[i]);
    if (!n) return false;
    v[i] = *n;
  }
  out = {v[0], v[1], v[2]};
  return true;
}

}  // namespace engine
