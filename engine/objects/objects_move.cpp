// The object step: integration of velocity and acceleration, collision with walkable node
// boxes and other physical objects, climbing steps, automatic turning and the step callback.
#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "engine/map/map.h"
#include "engine/objects/collision.h"
#include "engine/objects/objects.h"

namespace engine {

namespace {

constexpr double TWO_PI = 2 * std::numbers::pi;
// One sweep moves at most this far on any axis, so the obstacles gathered stay few.
constexpr double MAX_SWEEP = 1.0;
// Caps the sweeps of one move; a reach above 32 nodes is split into 32 longer sweeps, so the cost
// of a very fast object stays bounded.
constexpr int MAX_SUBSTEPS = 32;

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The collision box in the properties may have its corners in either order; clipping and overlap
// tests need min below max on each axis.
Aabb sorted_box(const Aabb& b) {
  return {{std::min(b.min.x, b.max.x), std::min(b.min.y, b.max.y), std::min(b.min.z, b.max.z)},
          {std::max(b.min.x, b.max.x), std::max(b.min.y, b.max.y), std::max(b.min.z, b.max.z)}};
}

Aabb box_union(const Aabb& a, const Aabb& b) {
  return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
          {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}

// Goes through object_node for its clamping, so that a huge or NaN coordinate still gives a
// bounded loop range in gather.
int32_t node_coord(double v) {
  return object_node({v, 0, 0}).x;
}

// Brings an angle into one turn counted from 0. fmod keeps the sign of its input, so -pi/2 stays
// negative and becomes 3*pi/2 by the added turn.
double wrap_angle(double a) {
  a = std::fmod(a, TWO_PI);
  return a < 0 ? a + TWO_PI : a;
}

}  // namespace

// Asks about the block of object_cell, not of the raw node, so that an object just past a map edge
// freezes and wakes with the outermost block.
bool ObjectManager::frozen(const Object& o) const {
  Pos bp = block_of(object_cell(o.pos));
  if (block_active) return !block_active(bp);
  return map_.get_block(bp) == nullptr;
}

// Fills boxes_ and box_src_ with what may obstruct `self` inside `region`. The two run in
// parallel: the hit index that clip_axis gives for boxes_ is used to look up the source in
// box_src_, so a push to one needs a push to the other.
void ObjectManager::gather(const Object& self, const Aabb& region) {
  boxes_.clear();
  box_src_.clear();
  // One row lower than the region, so that a box reaching up out of the node below is found too.
  Pos lo{node_coord(region.min.x), node_coord(region.min.y) - 1, node_coord(region.min.z)};
  Pos hi{node_coord(region.max.x), node_coord(region.max.y), node_coord(region.max.z)};
  Pos cached_bp{INT32_MIN, 0, 0};
  const MapBlock* blk = nullptr;
  for (int32_t z = lo.z; z <= hi.z; ++z)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t x = lo.x; x <= hi.x; ++x) {
        Pos p{x, y, z};
        // The row just past an edge, where objects still count as inside, repeats the
        // outermost nodes; farther out nothing is loaded.
        Pos q = onto_map_edge(p);
        Pos bp = block_of(q);
        // x runs innermost, so neighbouring nodes mostly share a block and the map is asked again
        // only when the block changes. The starting INT32_MIN matches no block, since node
        // coordinates are clamped long before.
        if (!(bp == cached_bp)) {
          cached_bp = bp;
          blk = map_.get_block(bp);
        }
        // Unloaded space is solid: nothing falls out of the loaded map.
        Node n = blk ? blk->node(local_index(q)) : Node{CONTENT_IGNORE, 0, 0};
        CollisionShapes::Shape s = shapes_->collision(n);
        for (uint32_t i = 0; i < s.count; ++i) {
          // Placed at p, not q: past an edge the shape of the outermost node is repeated one cell
          // farther out.
          Aabb b = s.boxes[i].offset(Vec3(p));
          if (!b.intersects(region)) continue;
          boxes_.push_back(b);
          Collision c;
          c.node = p;
          box_src_.push_back(c);
        }
      }
  // Collision between objects is mutual: both sides need collide_with_objects, and the other one
  // must be physical as well.
  if (!self.props.collide_with_objects) return;
  ObjectId parent = self.attach ? self.attach->parent : 0;
  // The index files an object by its position alone, so the search is widened to find those
  // standing outside the region whose boxes reach into it. The object itself, its parent and its
  // direct children are no obstacles; otherwise attached objects would block each other.
  for_each_in_cells(lo - Pos{1, 1, 1}, hi + Pos{1, 2, 1}, [&](const Object& q) {
    if (q.id == self.id || q.id == parent || !q.props.physical || !q.props.collide_with_objects)
      return;
    if (q.attach && q.attach->parent == self.id) return;
    Aabb b = sorted_box(q.props.collisionbox).offset(q.pos);
    if (!b.intersects(region)) return;
    boxes_.push_back(b);
    Collision c;
    c.type = Collision::Type::object;
    c.object = q.id;
    box_src_.push_back(c);
  });
}

// Moves the object once over dt: gathers obstacles for the whole path, clips y first, then x and
// z, tries to climb where a side was blocked, and only then stores velocity and position. Hits are
// appended to `mr`, so that those of several sweeps add up.
void ObjectManager::sweep(Object& o, double dt, MoveResult& mr) {
  Vec3 v1 = o.velocity + o.acceleration * dt;
  // The mean of the old and new velocity gives the exact path under constant acceleration: from
  // rest with -10 over 0.1 s, v1 is -1 and the move is -0.05.
  Vec3 d = (o.velocity + v1) * (dt * 0.5);
  Aabb rel = sorted_box(o.props.collisionbox);
  double step = std::max(o.props.stepheight, 0.0);
  Aabb box = rel.offset(o.pos);
  Aabb region = box_union(box, box.offset(d));
  region.min -= Vec3{COLLISION_EPS, COLLISION_EPS, COLLISION_EPS};
  // Raised by the step height, because the climb below clips against the same gathered boxes.
  region.max += Vec3{COLLISION_EPS, step + COLLISION_EPS, COLLISION_EPS};
  gather(o, region);

  // Probes a hair downward and gives the index of the supporting box, negative when there is none.
  auto on_ground = [&](const Aabb& b) {
    int hit;
    clip_axis(b, 1, -2 * COLLISION_EPS, boxes_, hit);
    return hit;
  };
  int ground_before = step > 0 ? on_ground(box) : -1;

  // Notes the velocity before and after the hit and stops that axis. It works on v1, so a later
  // hit in the same sweep sees the axes already stopped.
  auto record = [&](int axis, int hit, Vec3& v) {
    Collision c = box_src_[size_t(hit)];
    c.axis = axis;
    c.old_velocity = v;
    axis_of(v, axis) = 0;
    c.new_velocity = v;
    mr.collides = true;
    mr.collisions.push_back(c);
  };

  Vec3 pos = o.pos;
  int hy;
  double dy = clip_axis(box, 1, d.y, boxes_, hy);
  int ground_hit = -1;
  // A box counts as hit only when it really shortened the move.
  if (hy >= 0 && dy != d.y) {
    if (d.y < 0) ground_hit = hy;
    record(1, hy, v1);
  }
  pos.y += dy;
  box = box.offset({0, dy, 0});

  // The state after the vertical move is kept as the starting point for the climb, which replaces
  // the plain sideways move.
  const Aabb box_y = box;
  const Vec3 pos_y = pos;
  int hx, hz;
  double dx = clip_axis(box, 0, d.x, boxes_, hx);
  box = box.offset({dx, 0, 0});
  double dz = clip_axis(box, 2, d.z, boxes_, hz);
  box = box.offset({0, 0, dz});
  bool bx = hx >= 0 && dx != d.x, bz = hz >= 0 && dz != d.z;

  // Only an object that stood on something before the sweep or landed during it may climb, so
  // nothing steps up in mid-air.
  if ((bx || bz) && step > 0 && (ground_hit >= 0 || ground_before >= 0)) {
    // Climb: up by the step height, across, then down onto whatever is there.
    int hu, hx2, hz2, hd;
    double up = clip_axis(box_y, 1, step, boxes_, hu);
    Aabb b2 = box_y.offset({0, up, 0});
    double dx2 = clip_axis(b2, 0, d.x, boxes_, hx2);
    b2 = b2.offset({dx2, 0, 0});
    double dz2 = clip_axis(b2, 2, d.z, boxes_, hz2);
    b2 = b2.offset({0, 0, dz2});
    double down = clip_axis(b2, 1, -up, boxes_, hd);
    b2 = b2.offset({0, down, 0});
    // The climb is taken only if it gets farther sideways. With a step height of 0.6 before a
    // ledge of 0.5, up is 0.6 and down about -0.1, so the object ends about 0.5 higher.
    if (dx2 * dx2 + dz2 * dz2 > dx * dx + dz * dz + COLLISION_EPS) {
      dx = dx2;
      dz = dz2;
      hx = hx2;
      hz = hz2;
      bx = hx >= 0 && dx != d.x;
      bz = hz >= 0 && dz != d.z;
      pos = pos_y + Vec3{0, up + down, 0};
      box = b2;
      if (hd >= 0) ground_hit = hd;
      if (v1.y < 0) v1.y = 0;
    }
  }
  // Recorded only after the climb is settled, so a side that was climbed over is not reported as a
  // collision.
  if (bx) record(0, hx, v1);
  if (bz) record(2, hz, v1);
  pos.x += dx;
  pos.z += dz;

  if (ground_hit < 0) ground_hit = on_ground(box);
  if (ground_hit >= 0) {
    mr.touching_ground = true;
    if (box_src_[size_t(ground_hit)].type == Collision::Type::object) mr.standing_on_object = true;
  }
  // A position that overflowed is dropped: the object stays where it was and loses its velocity.
  if (!finite(pos)) {
    o.velocity = {};
    return;
  }
  o.velocity = v1;
  place(o, pos);
}

// Resets `mr`, then moves the object in one or more sweeps. The result is left cleared when dtime
// is not positive (NaN included) or when neither velocity nor acceleration is set.
void ObjectManager::move_into(Object& o, double dtime, MoveResult& mr) {
  mr.touching_ground = mr.collides = mr.standing_on_object = false;
  mr.collisions.clear();
  if (!(dtime > 0)) return;
  if (!finite(o.velocity)) o.velocity = {};
  if (!finite(o.acceleration)) o.acceleration = {};
  if (o.velocity == Vec3{} && o.acceleration == Vec3{}) return;
  // Non-physical objects pass through everything, so one integration over the whole dtime is
  // enough.
  if (!o.props.physical) {
    Vec3 v1 = o.velocity + o.acceleration * dtime;
    Vec3 p = o.pos + (o.velocity + v1) * (dtime * 0.5);
    o.velocity = v1;
    if (finite(p)) place(o, p);
    return;
  }
  // An upper bound of the path on one axis, taking the acceleration at double its share. With v
  // 10, a -9.81 and dtime 0.1 it is about 1.1, which makes two sweeps of 0.05 s.
  auto reach = [&](double v, double a) {
    return std::abs(v) * dtime + std::abs(a) * dtime * dtime;
  };
  double far =
      std::max({reach(o.velocity.x, o.acceleration.x), reach(o.velocity.y, o.acceleration.y),
                reach(o.velocity.z, o.acceleration.z)});
  int n = std::clamp(int(std::ceil(far / MAX_SWEEP)), 1, MAX_SUBSTEPS);
  double dt = dtime / n;
  bool ground = false, on_object = false;
  for (int i = 0; i < n; ++i) {
    // The ground flags describe the end of the move, so only the last sweep's values count, while
    // `collides` and the collision list gather over all sweeps.
    mr.touching_ground = mr.standing_on_object = false;
    sweep(o, dt, mr);
    ground = mr.touching_ground;
    on_object = mr.standing_on_object;
  }
  mr.touching_ground = ground;
  mr.standing_on_object = on_object;
}

// Fills a result of its own instead of scratch_, which an entity's on_step may still be reading
// when it calls this.
MoveResult ObjectManager::move(Object& obj, double dtime) {
  MoveResult mr;
  shapes_->refresh_if_needed();
  move_into(obj, dtime, mr);
  return mr;
}

// Applies the constant spin first; facing the movement, when on, then turns the yaw from there.
void ObjectManager::turn(Object& o, double dtime) {
  const ObjectProperties& p = o.props;
  if (p.automatic_rotate != 0 && std::isfinite(p.automatic_rotate))
    o.rotation.y = wrap_angle(o.rotation.y + p.automatic_rotate * dtime);
  if (!p.automatic_face_movement_dir) return;
  double vx = o.velocity.x, vz = o.velocity.z;
  // Below a sideways speed of 0.001 there is no usable direction, so the yaw is kept.
  if (vx * vx + vz * vz < 1e-6) return;
  // Yaw 0 looks to +z and grows counter-clockwise seen from above.
  double target = wrap_angle(std::atan2(-vx, vz) +
                             p.automatic_face_movement_dir_offset * std::numbers::pi / 180.0);
  double max_rate = p.automatic_face_movement_max_rotation_per_sec;
  // A negative or non-finite rate means no limit: the object faces its target at once.
  if (max_rate < 0 || !std::isfinite(max_rate)) {
    o.rotation.y = target;
    return;
  }
  // remainder gives the shorter way round. From 350 to 10 degrees it is +20, and at 90 degrees per
  // second over 0.1 s the yaw moves 9, to 359.
  double diff = std::remainder(target - o.rotation.y, TWO_PI);
  double lim = max_rate * std::numbers::pi / 180.0 * dtime;
  o.rotation.y = wrap_angle(o.rotation.y + std::clamp(diff, -lim, lim));
}

// Objects lie apart in memory: their fields are fetched ahead, and each entity a few objects
// later, so that a walk over all of them does not wait on memory for every one.
void ObjectManager::fetch_ahead(size_t i) const {
  const size_t n = objects_.size();
  if (i + 8 < n) {
    const char* ahead = reinterpret_cast<const char*>(objects_[i + 8].get());
    for (size_t off = 0; off < kHotObjectBytes; off += 64) __builtin_prefetch(ahead + off);
  }
  // Reading the entity pointer touches the object itself, which was requested four calls earlier.
  if (i + 4 < n)
    if (const Entity* e = objects_[i + 4]->entity.get()) __builtin_prefetch(e);
}

void ObjectManager::step(double dtime) {
  // An unusable dtime becomes 0: the clock and the objects stand still, but the step callbacks
  // run.
  if (!std::isfinite(dtime) || dtime < 0) dtime = 0;
  clock_ += dtime;
  ++check_serial_;
  shapes_->refresh_if_needed();
  // Objects spawned during the step are appended and wait for the next one.
  size_t n = objects_.size();
  // The active set holds still during the object step, and objects made together lie
  // together: the last block's answer is kept.
  Pos asked{INT32_MIN, 0, 0};
  bool asked_frozen = false;
  for (size_t i = 0; i < n; ++i) {
    fetch_ahead(i);
    // The raw pointer outlasts a growing objects_: a spawn inside on_step may move the vector's
    // storage, but not the objects it owns.
    Object* o = objects_[i].get();
    if (o->removed || o->is_player) continue;
    if (block_active) {
      Pos bp = block_of(object_cell(o->pos));
      if (!(bp == asked)) {
        asked = bp;
        asked_frozen = !block_active(bp);
      }
      if (asked_frozen) continue;
    } else if (frozen(*o)) {
      continue;
    }
    if (!o->attach) {
      move_into(*o, dtime, scratch_);
    } else {
      // Carried by its parent: no movement of its own.
      scratch_.touching_ground = scratch_.collides = scratch_.standing_on_object = false;
      scratch_.collisions.clear();
    }
    turn(*o, dtime);
    if (!o->entity) continue;
    // Its step asks for itself first.
    last_id_ = o->id;
    last_ = o;
    // One entity's exception is reported and the walk goes on, so the remaining objects still
    // step.
    try {
      o->entity->on_step(dtime, scratch_);
    } catch (const std::exception& e) {
      report_error("on_step", *o, e.what());
    }
  }
}

}  // namespace engine
