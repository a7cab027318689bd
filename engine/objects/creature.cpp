/*
 * Converts between yaws and horizontal directions, tests fields of view and rolls drop lists, all
 * without state except the caller's random source.
 */
#include "engine/objects/creature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

Vec3 yaw_direction(double yaw) {
  return {-std::sin(yaw), 0, std::cos(yaw)};
}

double yaw_facing(Vec3 offset, bool quarter_turn) {
  const double turn = quarter_turn ? std::numbers::pi / 2 : 0.0;
  // Without a horizontal part atan2 would depend on the signs of the zeros, so the answer is fixed
  // here.
  if (offset.x == 0 && offset.z == 0) return -turn;
  return std::atan2(-offset.x, offset.z) - turn;
}

bool in_field_of_view(Vec3 from, double yaw, double fov_degrees, Vec3 point) {
  const Vec3 flat{point.x - from.x, 0, point.z - from.z};
  const double len = flat.length();
  // There is no direction to normalize, and dividing by zero would give NaN.
  if (!(len > 0)) return true;
  // Rounding can push the dot product of two unit vectors just past 1.
  const double dot = std::clamp(yaw_direction(yaw).dot(flat / len), -1.0, 1.0);
  const double angle = std::acos(dot) * 180.0 / std::numbers::pi;
  return angle <= fov_degrees / 2;
}

Vec3 velocity_along_yaw(double yaw, double speed, double vertical) {
  const Vec3 d = yaw_direction(yaw) * speed;
  return {d.x, vertical, d.z};
}

std::optional<ItemStack> roll_drop(const DropEntry& entry, Random& random) {
  // A chance of 1 or less draws no number here, so it uses up one draw fewer from the source.
  if (entry.chance > 1 && random.next_int(1, entry.chance) != 1) return std::nullopt;
  const int64_t count = random.next_int(entry.min, entry.max);
  if (count < 1 || entry.name.empty()) return std::nullopt;
  // Larger counts are capped at 65535 before narrowing to int.
  return ItemStack(entry.name, int(std::min<int64_t>(count, 65535)));
}

std::vector<ItemStack> roll_drops(const std::vector<DropEntry>& entries, Random& random) {
  std::vector<ItemStack> out;
  for (const DropEntry& e : entries)
    if (std::optional<ItemStack> s = roll_drop(e, random)) out.push_back(std::move(*s));
  return out;
}

}  // namespace engine
