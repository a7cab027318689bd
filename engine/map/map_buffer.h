#pragma once
// VoxelArea (a box with a flat index) and MapBuffer (the bulk map buffer: content ids, light
// and state bytes of a box, read at once from the map and written back in one go).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"

namespace engine {

// A box of nodes, both corners included, with index = (x-min.x) + ystride*(y-min.y) +
// zstride*(z-min.z). Index order is the engine's scan order (z, then y, then x).
struct VoxelArea {
  Pos min{0, 0, 0};
  Pos max{-1, -1, -1};  // default: empty

  VoxelArea() = default;
  // Corners in any order.
  VoxelArea(Pos a, Pos b)
      : min{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
        max{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)} {}

  bool empty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }
  int32_t xsize() const { return empty() ? 0 : max.x - min.x + 1; }
  int32_t ysize() const { return empty() ? 0 : max.y - min.y + 1; }
  int32_t zsize() const { return empty() ? 0 : max.z - min.z + 1; }
  size_t ystride() const { return size_t(xsize()); }
  size_t zstride() const { return size_t(xsize()) * size_t(ysize()); }
  size_t volume() const { return zstride() * size_t(zsize()); }

  bool contains(Pos p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
           p.z <= max.z;
  }
  bool contains(const VoxelArea& o) const {
    return o.empty() || (contains(o.min) && contains(o.max));
  }
  bool contains_index(size_t i) const { return i < volume(); }
  // The position must be inside the area.
  size_t index(int32_t x, int32_t y, int32_t z) const {
    return size_t(x - min.x) + ystride() * size_t(y - min.y) + zstride() * size_t(z - min.z);
  }
  size_t index(Pos p) const { return index(p.x, p.y, p.z); }
  Pos position(size_t i) const {
    size_t zs = zstride(), ys = ystride();
    auto z = int32_t(i / zs);
    i -= size_t(z) * zs;
    auto y = int32_t(i / ys);
    auto x = int32_t(i - size_t(y) * ys);
    return {min.x + x, min.y + y, min.z + z};
  }
  bool operator==(const VoxelArea&) const = default;
};

class MapBuffer {
 public:
  MapBuffer() = default;
  // A stand-alone buffer over an area, every cell set to `fill` with light and state 0.
  explicit MapBuffer(VoxelArea area, content_t fill = CONTENT_IGNORE)
      : area_(area),
        content_(area.volume(), fill),
        light_(area.volume(), 0),
        state_(area.volume(), 0) {}

  // Re-shapes the buffer to an area, keeping its storage; cell values are unspecified.
  void reshape(VoxelArea area) {
    area_ = area;
    content_.resize(area.volume());
    light_.resize(area.volume());
    state_.resize(area.volume());
  }

  // Covers another area, keeping the storage (map generation reuses one buffer per chunk).
  void reset(VoxelArea area, content_t fill = CONTENT_IGNORE) {
    area_ = area;
    content_.assign(area.volume(), fill);
    light_.assign(area.volume(), 0);
    state_.assign(area.volume(), 0);
  }

  // The area read in (whole blocks when made by Map::read_buffer).
  const VoxelArea& area() const { return area_; }

  std::vector<content_t>& content() { return content_; }
  std::vector<uint8_t>& light() { return light_; }
  std::vector<uint8_t>& state() { return state_; }
  const std::vector<content_t>& content() const { return content_; }
  const std::vector<uint8_t>& light() const { return light_; }
  const std::vector<uint8_t>& state() const { return state_; }

  // Single-cell helpers; outside the area get answers "ignore" and set does nothing.
  Node get(Pos p) const {
    if (!area_.contains(p)) return Node{};
    size_t i = area_.index(p);
    return Node{content_[i], light_[i], state_[i]};
  }
  void set(Pos p, Node n) {
    if (!area_.contains(p)) return;
    size_t i = area_.index(p);
    content_[i] = n.content;
    light_[i] = n.light;
    state_[i] = n.state;
  }

 private:
  VoxelArea area_;
  std::vector<content_t> content_;
  std::vector<uint8_t> light_;
  std::vector<uint8_t> state_;
};

}  // namespace engine
