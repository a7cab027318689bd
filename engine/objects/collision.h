#pragma once
// Node shapes for movement and pointing, kept in a dense table by content id so the step
// never looks into definitions, and the box sweeps the movement is built from.
#include <cstdint>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"

namespace engine {

class Registry;

inline constexpr double COLLISION_EPS = 1e-7;

class CollisionShapes {
 public:
  explicit CollisionShapes(const Registry& reg) : reg_(reg) {}

  // Rebuilds when the registry may have changed (it is not frozen yet, or grew).
  void refresh_if_needed();

  struct Shape {
    const Aabb* boxes = nullptr;
    uint32_t count = 0;
  };
  // Node-relative boxes (a full node spans -0.5..0.5). Collision: empty when not walkable.
  Shape collision(Node n) {
    ensure(n.content);
    const Entry& e = entries_[n.content];
    return shape(e.coll_first, e.coll_count, e.rotates, n.state);
  }
  // Selection boxes regardless of pointability.
  Shape selection(Node n) {
    ensure(n.content);
    const Entry& e = entries_[n.content];
    return shape(e.sel_first, e.sel_count, e.rotates, n.state);
  }
  bool pointable(content_t c) {
    ensure(c);
    return entries_[c].pointable;
  }
  bool liquid(content_t c) {
    ensure(c);
    return entries_[c].liquid;
  }

 private:
  struct Entry {
    uint32_t coll_first = 0, coll_count = 0;
    uint32_t sel_first = 0, sel_count = 0;
    bool rotates = false;  // 24 facing variants stored one after another
    bool pointable = false;
    bool liquid = false;
  };
  void ensure(content_t c) {
    if (c >= entries_.size()) rebuild(size_t(c) + 1);
  }
  Shape shape(uint32_t first, uint32_t count, bool rotates, uint8_t state) const {
    if (count == 0) return {};
    uint32_t variant = rotates ? (state & 31u) % 24u : 0u;
    return {&boxes_[first + variant * count], count};
  }
  // Ids past the registry's (corrupt data) get the "unknown" node's shapes.
  void rebuild(size_t min_size = 0);
  uint32_t add_boxes(const std::vector<Aabb>& boxes, bool rotates);

  const Registry& reg_;
  std::vector<Entry> entries_;
  std::vector<Aabb> boxes_;
  bool built_frozen_ = false;
};

// A box turned by a full facing 0..23 (axis in value / 4, turns about it in value % 4).
Aabb rotate_box_facedir(const Aabb& b, int facedir);

// Moves `b` along `axis` by `delta` against `boxes`: answers the displacement allowed and
// sets `hit` to the index of the box that stops it (-1 when none). Boxes already overlapping
// `b` do not block, so an object stuck inside a node can get out.
double clip_axis(const Aabb& b, int axis, double delta, const std::vector<Aabb>& boxes, int& hit);

// The segment from + t * (to - from), t in 0..1, against a box: the entry t and the face
// normal's axis and sign. A segment starting inside the box hits at t = 0.
bool segment_box(Vec3 from, Vec3 to, const Aabb& box, double& t, int& axis, int& sign);

inline double axis_of(const Vec3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
inline double& axis_of(Vec3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace engine
