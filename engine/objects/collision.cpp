/*
 * Turns node definitions into flat box lists looked up by content id, and provides the sweep and
 * segment tests that work on such boxes. A rebuild fills entries_ and boxes_ together, with the 24
 * facings worked out ahead, so a lookup is index arithmetic. The box pointers handed out point
 * into boxes_, so a later rebuild, which a lookup of an id beyond the table also triggers, makes
 * them invalid.
 */
#include "engine/objects/collision.h"

#include <algorithm>
#include <utility>

#include "engine/content/registry.h"

namespace engine {

namespace {

constexpr Aabb FULL_NODE{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};

// Null means the definition has no usable fixed boxes, and rebuild() then falls back to its next
// source.
const std::vector<Aabb>* fixed_boxes(const NodeBoxDef& b) {
  return b.type == NodeBoxDef::Type::fixed && !b.fixed.empty() ? &b.fixed : nullptr;
}

// Facing 20 has axis 5 and no turns, so (x, y, z) becomes (-x, -y, z) and a lower slab becomes an
// upper one.
Vec3 rotate_point(Vec3 p, int facedir) {
  int axis = facedir / 4, turns = facedir % 4;
  for (int i = 0; i < turns; ++i) p = {p.z, p.y, -p.x};  // +z turns to +x
  switch (axis) {                                        // then +y turns to the facing's axis
    case 1:
      return {p.x, -p.z, p.y};
    case 2:
      return {p.x, p.z, -p.y};
    case 3:
      return {p.y, -p.x, p.z};
    case 4:
      return {-p.y, p.x, p.z};
    case 5:
      return {-p.x, -p.y, p.z};
    default:
      return p;
  }
}

}  // namespace

Aabb rotate_box_facedir(const Aabb& b, int facedir) {
  if (facedir <= 0 || facedir >= 24) return b;
  // Quarter turns keep the box aligned to the axes but can swap which corner is lower, so each
  // component is sorted again.
  Vec3 p = rotate_point(b.min, facedir), q = rotate_point(b.max, facedir);
  return {{std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)},
          {std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)}};
}

void CollisionShapes::refresh_if_needed() {
  // Until a build has seen a frozen registry, each call rebuilds.
  if (!built_frozen_ || entries_.size() < reg_.node_count()) rebuild();
}

uint32_t CollisionShapes::add_boxes(const std::vector<Aabb>& boxes, bool rotates) {
  uint32_t first = uint32_t(boxes_.size());
  // Variants lie one box count apart, as shape() expects: two boxes stored from index 10 have
  // facing 3 at index 16.
  for (int f = 0; f < (rotates ? 24 : 1); ++f)
    for (const Aabb& b : boxes) boxes_.push_back(rotate_box_facedir(b, f));
  return first;
}

void CollisionShapes::rebuild(size_t min_size) {
  entries_.clear();
  boxes_.clear();
  size_t n = std::max<size_t>({reg_.node_count(), CONTENT_UNKNOWN + 1, min_size});
  entries_.resize(n);
  const std::vector<Aabb> full{FULL_NODE};
  for (size_t id = 0; id < n; ++id) {
    const NodeDef& d = reg_.node(content_t(id));
    Entry& e = entries_[id];
    bool turning = d.paramtype2 == StateUse::facedir || d.paramtype2 == StateUse::colorfacedir;
    // Outside the generated map nothing may be walked into.
    bool walkable = d.walkable || id == CONTENT_IGNORE;
    const std::vector<Aabb>* coll = fixed_boxes(d.collision_box);
    if (!coll) coll = fixed_boxes(d.node_box);
    const std::vector<Aabb>* sel = fixed_boxes(d.selection_box);
    if (!sel) sel = fixed_boxes(d.node_box);
    // One flag serves both lists, so a full-node fallback is also stored 24 times when the other
    // list has its own boxes.
    e.rotates = turning && (coll || sel);
    if (walkable) {
      e.coll_count = uint32_t(coll ? coll->size() : 1);
      e.coll_first = add_boxes(coll ? *coll : full, e.rotates);
    }
    e.sel_count = uint32_t(sel ? sel->size() : 1);
    e.sel_first = add_boxes(sel ? *sel : full, e.rotates);
    e.pointable = d.pointable && id != CONTENT_IGNORE;
    e.liquid = d.liquidtype != LiquidType::none;
  }
  built_frozen_ = reg_.frozen();
}

double clip_axis(const Aabb& b, int axis, double delta, const std::vector<Aabb>& boxes, int& hit) {
  hit = -1;
  if (delta == 0) return 0;
  int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
  double bmin = axis_of(b.min, axis), bmax = axis_of(b.max, axis);
  double b1lo = axis_of(b.min, a1), b1hi = axis_of(b.max, a1);
  double b2lo = axis_of(b.min, a2), b2hi = axis_of(b.max, a2);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Aabb& s = boxes[i];
    // Contact within the tolerance is not overlap, otherwise the floor under a resting object
    // would block it sideways.
    if (b1lo >= axis_of(s.max, a1) - COLLISION_EPS || b1hi <= axis_of(s.min, a1) + COLLISION_EPS)
      continue;
    if (b2lo >= axis_of(s.max, a2) - COLLISION_EPS || b2hi <= axis_of(s.min, a2) + COLLISION_EPS)
      continue;
    if (delta > 0) {
      double gap = axis_of(s.min, axis) - bmax;
      if (gap < -COLLISION_EPS) continue;  // already inside or behind
      if (gap < delta) {
        // A slightly negative gap counts as contact and allows no movement, rather than pushing
        // the box back.
        delta = std::max(gap, 0.0);
        hit = int(i);
      }
    } else {
      double gap = axis_of(s.max, axis) - bmin;
      if (gap > COLLISION_EPS) continue;
      if (gap > delta) {
        delta = std::min(gap, 0.0);
        hit = int(i);
      }
    }
  }
  return delta;
}

bool segment_box(Vec3 from, Vec3 to, const Aabb& box, double& t, int& axis, int& sign) {
  Vec3 d = to - from;
  double t0 = 0, t1 = 1;
  axis = -1;
  sign = 0;
  for (int k = 0; k < 3; ++k) {
    double o = axis_of(from, k), dk = axis_of(d, k);
    double lo = axis_of(box.min, k), hi = axis_of(box.max, k);
    if (dk == 0) {
      if (o < lo || o > hi) return false;
      continue;
    }
    double ta = (lo - o) / dk, tb = (hi - o) / dk;
    int s = -1;  // entering through the lower face
    if (dk < 0) {
      std::swap(ta, tb);
      s = 1;
    }
    // The latest entry over the axes is the real one; a start inside the box leaves axis at -1 and
    // sign at 0.
    if (ta > t0) {
      t0 = ta;
      axis = k;
      sign = s;
    }
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  t = t0;
  return true;
}

}  // namespace engine
