#include "engine/core/facing.h"

#include <cmath>
#include <numbers>

namespace engine {

namespace {

// Maps the node's top (+y) onto the axis of a full facing, as a rotation of whole vectors.
template <class V>
V place_axis(int axis, V v) {
  switch (axis) {
    case 1:
      return {v.x, -v.z, v.y};  // top to +z
    case 2:
      return {v.x, v.z, -v.y};  // top to -z
    case 3:
      return {v.y, -v.x, v.z};  // top to +x
    case 4:
      return {-v.y, v.x, v.z};  // top to -x
    case 5:
      return {-v.x, -v.y, v.z};  // upside down, turned about z
    default:
      return v;
  }
}

// A quarter turn about y carries +z to +x.
template <class V>
V turn(int quarters, V v) {
  for (int i = 0; i < (quarters & 3); ++i) v = {v.z, v.y, -v.x};
  return v;
}

template <class V>
V rotate(int facedir, V v) {
  if (facedir < 0 || facedir > 23) facedir = 0;
  return place_axis(facedir / 4, turn(facedir % 4, v));
}

}  // namespace

int dir_to_facedir(Vec3 dir, bool six_directions) {
  double ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
  if (six_directions && ay > ax && ay > az) return dir.y > 0 ? 8 : 4;
  if (ax > az) return dir.x < 0 ? 3 : 1;
  return dir.z < 0 ? 2 : 0;
}

Pos facedir_to_dir(int facedir) {
  return rotate(facedir, Pos{0, 0, 1});
}

Pos rotate_by_facedir(int facedir, Pos local) {
  return rotate(facedir, local);
}
Vec3 rotate_by_facedir(int facedir, Vec3 local) {
  return rotate(facedir, local);
}

int facedir_turn(int facedir, int quarters) {
  if (facedir < 0 || facedir > 23) facedir = 0;
  return facedir / 4 * 4 + (((facedir % 4 + quarters) % 4) + 4) % 4;
}

int dir_to_wallmounted(Vec3 dir) {
  double ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
  if (ax == 0 && ay == 0 && az == 0) return 1;
  if (ay > ax && ay > az) return dir.y > 0 ? 0 : 1;
  if (ax > az) return dir.x > 0 ? 2 : 3;
  return dir.z > 0 ? 4 : 5;
}

Pos wallmounted_to_dir(int wallmounted) {
  switch (wallmounted) {
    case 0:
      return {0, 1, 0};
    case 2:
      return {1, 0, 0};
    case 3:
      return {-1, 0, 0};
    case 4:
      return {0, 0, 1};
    case 5:
      return {0, 0, -1};
    default:
      return {0, -1, 0};
  }
}

double dir_to_yaw(Vec3 dir) {
  if (dir.x == 0 && dir.z == 0) return 0;
  double yaw = std::atan2(-dir.x, dir.z);
  if (yaw < 0) yaw += 2 * std::numbers::pi;
  // atan2 of a tiny negative can round up to exactly 2*pi.
  return yaw >= 2 * std::numbers::pi ? 0 : yaw;
}

Vec3 yaw_to_dir(double yaw) {
  return {-std::sin(yaw), 0, std::cos(yaw)};
}

}  // namespace engine
