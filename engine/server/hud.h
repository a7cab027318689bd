#pragma once
// HUD elements a player sees on top of the view: bars, images, texts and waypoint markers.
#include <string>

#include "engine/core/vec.h"

namespace engine {

// A point on the screen or a size: x and y only.
struct HudVec {
  double x = 0, y = 0;
  bool operator==(const HudVec&) const = default;
};

struct HudDef {
  // "statbar", "image", "text", "inventory", "waypoint", "image_waypoint", "compass", "minimap".
  std::string type = "image";
  HudVec position;  // 0..1 of the screen
  std::string name;
  HudVec scale{1, 1};
  std::string text;  // image or text; waypoints: the unit shown after the distance
  int number = 0;    // bar value, text colour or waypoint colour
  int item = 0;      // bar maximum or selected inventory slot
  int direction = 0;
  HudVec alignment;
  HudVec offset;
  Vec3 world_pos;  // waypoints
  HudVec size;
  int z_index = 0;
  bool operator==(const HudDef&) const = default;
};

}  // namespace engine
