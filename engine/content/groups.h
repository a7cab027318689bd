#pragma once
// Item groups: named whole-number tags on items, nodes and objects (armor groups).
#include <map>
#include <string>
#include <string_view>

namespace engine {

using Groups = std::map<std::string, int, std::less<>>;

// The value of a group, 0 when absent.
inline int group_of(const Groups& g, std::string_view name) {
  auto it = g.find(name);
  return it == g.end() ? 0 : it->second;
}

}  // namespace engine
