#pragma once
// One cell of the map: a content id, a light byte (day bank low nibble, night bank high
// nibble) and a state byte.
#include <cstdint>

namespace engine {

using content_t = uint16_t;

// Built-in contents, registered before any package.
inline constexpr content_t CONTENT_AIR = 0;
inline constexpr content_t CONTENT_IGNORE = 1;
inline constexpr content_t CONTENT_UNKNOWN = 2;

struct Node {
  content_t content = CONTENT_IGNORE;
  uint8_t light = 0;
  uint8_t state = 0;
  bool operator==(const Node&) const = default;
  uint8_t day_light() const { return light & 0x0f; }
  uint8_t night_light() const { return light >> 4; }
};

}  // namespace engine
