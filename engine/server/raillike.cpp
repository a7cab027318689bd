/*
 * Keeps one map from word to number in the world's package state, so numbering is separate for
 * each world and follows the order of first requests.
 */
#include "engine/server/raillike.h"

#include <map>
#include <string>

#include "engine/server/world.h"

namespace engine {

namespace {

struct RaillikeNumbers {
  std::map<std::string, int, std::less<>> by_word;
};

}  // namespace

int raillike_group(World& w, std::string_view word) {
  auto& numbers = w.package_state<RaillikeNumbers>().by_word;
  auto it = numbers.find(word);
  if (it != numbers.end()) return it->second;
  // No entry is erased here, so size plus one is unused: with two words stored, the third gets 3.
  const int n = int(numbers.size()) + 1;
  numbers.emplace(std::string(word), n);
  return n;
}

}  // namespace engine
