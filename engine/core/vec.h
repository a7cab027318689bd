#pragma once
// Node positions (integers), real positions (doubles) and boxes.
#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

struct Pos {
  int32_t x = 0, y = 0, z = 0;
  constexpr Pos() = default;
  constexpr Pos(int32_t x_, int32_t y_, int32_t z_) : x(x_), y(y_), z(z_) {}
  constexpr Pos operator+(Pos o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Pos operator-(Pos o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Pos operator-() const { return {-x, -y, -z}; }
  constexpr Pos operator*(int32_t k) const { return {x * k, y * k, z * k}; }
  constexpr Pos& operator+=(Pos o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Pos& operator-=(Pos o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr bool operator==(const Pos&) const = default;
  // Lexicographic by z, then y, then x: the engine's scan order.
  constexpr auto operator<=>(const Pos& o) const {
    if (auto c = z <=> o.z; c != 0) return c;
    if (auto c = y <=> o.y; c != 0) return c;
    return x <=> o.x;
  }
};

struct Vec3 {
  double x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  constexpr explicit Vec3(Pos p) : x(p.x), y(p.y), z(p.z) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(double k) const { return {x * k, y * k, z * k}; }
  constexpr Vec3 operator/(double k) const { return {x / k, y / k, z / k}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3& operator*=(double k) { x *= k; y *= k; z *= k; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr double dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  double length() const { return std::sqrt(dot(*this)); }
  double distance(Vec3 o) const { return (*this - o).length(); }
  // Unit vector; the zero vector stays zero (never NaN).
  Vec3 normalized() const {
    double l = length();
    return l > 0 ? *this / l : Vec3{};
  }
};

// The node that holds a real position; halves round up (0.5 -> 1, -0.5 -> 0).
inline int32_t round_coord(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }
inline Pos round_to_node(Vec3 v) { return {round_coord(v.x), round_coord(v.y), round_coord(v.z)}; }

// Each component rounded down.
inline Vec3 vec_floor(Vec3 v) { return {std::floor(v.x), std::floor(v.y), std::floor(v.z)}; }

// An axis-aligned box of nodes, both corners included.
struct NodeBox {
  Pos min, max;
  bool contains(Pos p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
           p.z <= max.z;
  }
  int64_t volume() const {
    return int64_t(max.x - min.x + 1) * (max.y - min.y + 1) * (max.z - min.z + 1);
  }
  bool operator==(const NodeBox&) const = default;
};
// Sorts both corners so that min <= max on every axis.
inline NodeBox make_box(Pos a, Pos b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
          {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
}

// A real axis-aligned box (collision and selection boxes, relative or absolute).
struct Aabb {
  Vec3 min, max;
  bool operator==(const Aabb&) const = default;
  Aabb offset(Vec3 d) const { return {min + d, max + d}; }
  bool intersects(const Aabb& o) const {
    return min.x < o.max.x && max.x > o.min.x && min.y < o.max.y && max.y > o.min.y &&
           min.z < o.max.z && max.z > o.min.z;
  }
};

// "(x,y,z)" with each number in the shortest form that reads back exactly.
std::string pos_to_string(Pos p);
std::string pos_to_string(Vec3 v);
// Parses "(x,y,z)" or "x,y,z" (spaces allowed); false on anything else.
bool parse_pos(const std::string& text, Pos& out);
bool parse_vec(const std::string& text, Vec3& out);

}  // namespace engine

template <>
struct std::hash<engine::Pos> {
  size_t operator()(const engine::Pos& p) const noexcept {
    uint64_t h = (uint64_t(uint32_t(p.x)) * 0x9E3779B97F4A7C15ull) ^
                 (uint64_t(uint32_t(p.y)) * 0xC2B2AE3D27D4EB4Full) ^
                 (uint64_t(uint32_t(p.z)) * 0x165667B19E3779F9ull);
    return size_t(h ^ (h >> 29));
  }
};
