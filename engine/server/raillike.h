#pragma once
// Joining numbers of rail-like nodes: nodes whose group `connect_to_raillike` holds the same
// number join each other when drawn. A word gets its number the first time a world is asked
// for it, counting from 1, so every package naming the same word gets the same number.
#include <string_view>

namespace engine {

class World;

int raillike_group(World& w, std::string_view word);

}  // namespace engine
