/*
 * Turns words of a console line into positions, numbers and object ids, and turns values back into
 * answer text. Bad input ends in fail, which throws a ConsoleError that becomes the error answer,
 * so a command that parses its arguments before acting has changed nothing when one is refused.
 * make_loaded reports a block it cannot get by the same route.
 */
#include "app/console_args.h"

#include <cmath>
#include <cstdio>

#include "app/options.h"
#include "engine/core/strings.h"
#include "engine/server/world.h"

namespace app {

using engine::Pos;
using engine::Vec3;

[[noreturn]] void fail(std::string text) {
  throw ConsoleError{std::move(text)};
}

std::string one_line(std::string_view text) {
  return engine::escape_log_line(text);
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // A small negative such as -0.001 prints as "-0.00" at two decimals; the sign is dropped so that
  // it reads as plain zero.
  if (s == "-0.00" || s == "-0.0" || s == "-0") s.erase(0, 1);
  return s;
}

std::string show_vec(Vec3 v) {
  return "(" + fixed(v.x) + "," + fixed(v.y) + "," + fixed(v.z) + ")";
}

Pos parse_position(const std::string& text) {
  Pos p;
  if (!engine::parse_pos(text, p)) fail("bad position '" + text + "' (want X,Y,Z)");
  for (int32_t c : {p.x, p.y, p.z})
    if (c < -kCoordLimit || c > kCoordLimit) fail("position out of the map: " + text);
  return p;
}

Vec3 parse_vector(const std::string& text) {
  Vec3 v;
  if (!engine::parse_vec(text, v)) fail("bad position '" + text + "' (want X,Y,Z)");
  // The test is written as "not within" because every comparison with NaN is false, so NaN is
  // refused too.
  for (double c : {v.x, v.y, v.z})
    if (!(std::abs(c) <= kCoordLimit)) fail("position out of the map: " + text);
  return v;
}

double parse_real(const std::string& text, double lo, double hi, const char* what) {
  auto v = engine::parse_number(text);
  if (!v || *v < lo || *v > hi)
    fail(std::string("bad ") + what + " '" + text + "' (want " + engine::number_to_string(lo) +
         " to " + engine::number_to_string(hi) + ")");
  return *v;
}

int64_t parse_whole(const std::string& text, int64_t lo, int64_t hi, const char* what) {
  auto v = engine::parse_number(text);
  if (!v || *v != std::floor(*v) || *v < double(lo) || *v > double(hi))
    fail(std::string("bad ") + what + " '" + text + "' (want a whole number from " +
         std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return int64_t(*v);
}

std::optional<engine::ObjectId> parse_object_ref(const std::string& text) {
  // Without the '#' the caller may still read the text as a player name; with it, a bad number is
  // an error.
  if (text.empty() || text[0] != '#') return std::nullopt;
  auto v = parse_unsigned(text.substr(1));
  if (!v || *v == 0 || *v > 0xffffffffull) fail("bad object '" + text + "' (want #ID)");
  return engine::ObjectId(*v);
}

void make_loaded(engine::World& w, Pos p) {
  if (!w.is_loaded(p)) w.generate_area(p, p);
  if (!w.is_loaded(p)) fail("cannot load " + engine::pos_to_string(p));
}

// Skips n words in the raw text, so spacing inside the remainder survives: n = 2 on "a 1,2,3 x  y"
// gives "x  y". With fewer words, i stops at the end and the result is empty.
std::string Console::Args::rest_after(size_t n) const {
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (size_t w = 0; w < n; ++w) {
    while (i < rest.size() && blank(rest[i])) ++i;
    while (i < rest.size() && !blank(rest[i])) ++i;
  }
  return std::string(engine::trim(std::string_view(rest).substr(i)));
}

}  // namespace app
