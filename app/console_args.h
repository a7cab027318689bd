#pragma once
// What the console's commands share: the words of a command line, the console's refusal, and
// the parsing and printing of positions, numbers and object references.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "engine/core/vec.h"
#include "engine/objects/object_handle.h"

namespace app {

// A command's refusal: becomes the "error: ..." answer.
struct ConsoleError {
  std::string text;
};
[[noreturn]] void fail(std::string text);

// The words of a command line after the command, and its raw remainder.
struct Console::Args {
  std::vector<std::string> words;
  std::string rest;  // everything after the command word, trimmed
  size_t at = 0;

  bool more() const { return at < words.size(); }
  std::string next(const char* what) {
    if (!more()) fail(std::string("missing ") + what);
    return words[at++];
  }
  std::optional<std::string> maybe() {
    if (!more()) return std::nullopt;
    return words[at++];
  }
  void done() const {
    if (more()) fail("unexpected '" + words[at] + "'");
  }
  // The raw remainder after the first n words, trimmed ("" when there is none).
  std::string rest_after(size_t n) const;
};

// Positions a console line may name: a little beyond the usable map, never near overflow.
inline constexpr int32_t kCoordLimit = 31000;

std::string one_line(std::string_view text);
std::string fixed(double v, int decimals = 2);
// "(2.50,8.50,2.50)": how the console prints real positions.
std::string show_vec(engine::Vec3 v);

engine::Pos parse_position(const std::string& text);
engine::Vec3 parse_vector(const std::string& text);
double parse_real(const std::string& text, double lo, double hi, const char* what);
int64_t parse_whole(const std::string& text, int64_t lo, int64_t hi, const char* what);
// "#12" names an object; nullopt when the text does not start with '#'.
std::optional<engine::ObjectId> parse_object_ref(const std::string& text);

// Loads the block of p from the database, or generates it, so admin commands reach anywhere.
void make_loaded(engine::World& w, engine::Pos p);

}  // namespace app
