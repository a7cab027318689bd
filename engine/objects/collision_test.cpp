/*
 * Checks movement against nodes and objects by stepping a small world and comparing where things
 * come to rest, then checks the box rotation and the axis sweep directly. The expected positions
 * follow from the spawned object reaching 0.3 from its position to each side it touches, and from
 * a default step of 0.05 seconds. A floor with its top at 0.5 therefore gives a resting height of
 * 0.8, and 20 steps make one second.
 */
#include "engine/objects/collision.h"

#include <gtest/gtest.h>

#include "engine/objects/objects_test_util.h"

namespace engine {
namespace {

using objects_test::Fixture;

TEST(Collision, ItemFallsOntoAFloorAndRestsWithZeroVerticalSpeed) {
  Fixture f;
  f.fill({-2, 0, -2}, {2, 0, 2}, f.stone);  // floor top at y = 0.5
  f.air({-2, 0, -2}, {2, 10, 2});
  ObjectId id = f.spawn({0, 3, 0});
  f.obj(id).velocity = {0, 2, 0};
  f.obj(id).acceleration = {0, -10, 0};
  f.steps(60);
  const Object& o = f.obj(id);
  EXPECT_NEAR(o.pos.y, 0.8, 1e-9);
  // The comparison is exact because landing has to set the speed to zero, not leave a small
  // remainder.
  EXPECT_EQ(o.velocity.y, 0.0);  // exactly
  EXPECT_TRUE(f.calls.last_moves.touching_ground);
  ASSERT_FALSE(f.calls.last_moves.collisions.empty());
  const Collision& c = f.calls.last_moves.collisions[0];
  EXPECT_EQ(c.type, Collision::Type::node);
  EXPECT_EQ(c.axis, 1);
  EXPECT_EQ(c.node, Pos(0, 0, 0));
  EXPECT_LT(c.old_velocity.y, 0);
  EXPECT_EQ(c.new_velocity.y, 0.0);
  // It stays there.
  double y = o.pos.y;
  f.steps(20);
  // Gravity still acts during these steps, so an exact match shows that resting contact does not
  // drift.
  EXPECT_EQ(f.obj(id).pos.y, y);
  EXPECT_EQ(f.obj(id).velocity.y, 0.0);
}

TEST(Collision, LandsOnDifferentShapes) {
  struct Case {
    const char* what;
    std::string node;
    uint8_t state;
    double rest_y;  // -1: falls through
  };
  // The slab's top is at 0, which gives 0.3; facing 20 moves it to the upper half, which gives 0.8
  // like a full node. The tall box ends at 1.0, which gives 1.3.
  std::vector<Case> cases = {
      {"full node", "t:stone", 0, 0.8},
      {"node box slab", "t:slab", 0, 0.3},
      {"slab turned upside down", "t:slab", 20, 0.8},
      {"collision box taller than the node", "t:tall", 0, 1.3},
      {"not walkable", "t:plant", 0, -1},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fill({-1, -3, -1}, {1, -3, 1}, f.stone);
    f.set({0, 0, 0}, f.reg.id(c.node), c.state);
    ObjectId id = f.spawn({0, 2, 0});
    f.obj(id).acceleration = {0, -10, 0};
    f.steps(60);
    // The catching floor at y = -3 has its top at -2.5, so an object that falls through rests at
    // -2.2.
    double want = c.rest_y < 0 ? -2.2 : c.rest_y;
    EXPECT_NEAR(f.obj(id).pos.y, want, 1e-9) << c.what;
    EXPECT_EQ(f.obj(id).velocity.y, 0.0) << c.what;
  }
}

TEST(Collision, ContentIdsPastTheRegistryActAsUnknownNodes) {
  Fixture f;
  f.fill({-1, -3, -1}, {1, -3, 1}, f.stone);
  // The id lies beyond the shape table, so the lookup has to grow the table before it reads an
  // entry. The resting height of 0.8 shows a full-node collision box, and the ray below shows that
  // the node can be pointed at too.
  f.set({0, 0, 0}, content_t(5000));  // what a damaged block could hold
  ObjectId id = f.spawn({0, 2, 0});
  f.obj(id).acceleration = {0, -10, 0};
  f.steps(40);
  EXPECT_NEAR(f.obj(id).pos.y, 0.8, 1e-9);
  EXPECT_EQ(f.om.raycast({0, 3, 0}, {0, -3, 0}, false, false).under, Pos(0, 0, 0));
}

TEST(Collision, FastFallDoesNotTunnel) {
  Fixture f;
  f.fill({-1, 0, -1}, {1, 0, 1}, f.stone);
  f.air({-1, 0, -1}, {1, 60, 1});
  ObjectId id = f.spawn({0, 50, 0});
  f.obj(id).velocity = {0, -300, 0};
  // One step covers 300 * 0.2 = 60 nodes, which would end at y = -10, far below a floor one node
  // thick. Only a sweep over the whole path finds it.
  f.steps(3, 0.2);
  EXPECT_NEAR(f.obj(id).pos.y, 0.8, 1e-9);
}

TEST(Collision, SlidesAlongAWall) {
  Fixture f;
  f.air({-4, -4, -4}, {8, 8, 8});
  f.fill({2, 0, -3}, {2, 2, 6}, f.stone);  // wall face at x = 1.5
  ObjectId id = f.spawn({0, 1, 0});
  f.obj(id).velocity = {2, 0, 1};
  // In one second the object would reach x = 2, but the wall stops it at 1.5 - 0.3 = 1.2. The
  // blocked axis loses its speed while z keeps its own and covers the full node.
  f.steps(20);
  const Object& o = f.obj(id);
  EXPECT_NEAR(o.pos.x, 1.2, 1e-9);
  EXPECT_EQ(o.velocity.x, 0.0);
  EXPECT_EQ(o.velocity.z, 1.0);
  EXPECT_NEAR(o.pos.z, 1.0, 1e-9);
  EXPECT_FALSE(f.calls.last_moves.touching_ground);
}

TEST(Collision, NonPhysicalObjectsPassThrough) {
  Fixture f;
  f.fill({-1, 0, -1}, {1, 0, 1}, f.stone);
  ObjectId id = f.spawn({0, 2, 0});
  f.obj(id).props.physical = false;
  f.obj(id).velocity = {0, -10, 0};
  // Four steps at speed 10 cover 2 nodes, which puts the object in the centre of the stone with
  // its speed unchanged.
  f.steps(4);
  EXPECT_NEAR(f.obj(id).pos.y, 0.0, 1e-9);
  EXPECT_EQ(f.obj(id).velocity.y, -10.0);
}

TEST(Collision, ClimbsStepsUpToItsStepHeight) {
  struct Case {
    const char* what;
    std::string step_node;
    double stepheight;
    bool climbs;
  };
  // On top of the ground at 0.5 the slab rises by 0.5, within a step height of 0.6, while the full
  // node rises by 1.0. The obstacle's face is at x = 2.5, so a blocked object stops at 2.2; a
  // climbing one rests on the slab's top at 1.0, at height 1.3.
  std::vector<Case> cases = {
      {"slab with step height", "t:slab", 0.6, true},
      {"full node is too high", "t:stone", 0.6, false},
      {"slab without step height", "t:slab", 0.0, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.air({-4, -4, -4}, {12, 8, 4});
    f.fill({-2, 0, -1}, {10, 0, 1}, f.stone);  // ground top at 0.5
    f.fill({3, 1, -1}, {10, 1, 1}, f.reg.id(c.step_node));
    ObjectId id = f.spawn({0, 0.8, 0});
    f.obj(id).props.stepheight = c.stepheight;
    f.obj(id).velocity = {2, 0, 0};
    f.obj(id).acceleration = {0, -10, 0};
    // Being blocked clears the x speed, so it is set again each step to keep the object pressing
    // against the obstacle.
    f.probe(id).step = [&](objects_test::Probe&) { f.obj(id).velocity.x = 2; };
    f.steps(60);
    if (c.climbs) {
      EXPECT_GT(f.obj(id).pos.x, 4.0) << c.what;
      EXPECT_NEAR(f.obj(id).pos.y, 1.3, 1e-9) << c.what;
    } else {
      EXPECT_NEAR(f.obj(id).pos.x, 2.2, 1e-9) << c.what;
      EXPECT_NEAR(f.obj(id).pos.y, 0.8, 1e-9) << c.what;
    }
  }
}

TEST(Collision, UnloadedSpaceIsSolid) {
  Fixture f;
  // The lowest loaded nodes have their lower faces at y = -0.5, and the unloaded space has to hold
  // the object there.
  f.air({0, 0, 0}, {15, 15, 15});  // the block below is not loaded
  ObjectId id = f.spawn({5, 2, 5});
  f.obj(id).acceleration = {0, -10, 0};
  f.steps(40);
  EXPECT_NEAR(f.obj(id).pos.y, -0.5 + 0.3, 1e-9);
  EXPECT_EQ(f.obj(id).velocity.y, 0.0);
}

TEST(Collision, TheRowPastTheMapEdgeRepeatsTheOutermostNodesAndBeyondIsSolid) {
  Fixture f;
  f.air({MAP_MAX - 4, -4, -4}, {MAP_MAX, 8, 4});
  f.fill({MAP_MAX - 3, 0, -2}, {MAP_MAX, 0, 2}, f.stone);
  // Past the centre of the outermost node: it falls onto the floor there.
  ObjectId id = f.spawn({MAP_MAX + 0.9, 3, 0});
  f.obj(id).acceleration = {0, -10, 0};
  f.steps(40);
  EXPECT_NEAR(f.obj(id).pos.y, 0.8, 1e-9);
  EXPECT_EQ(f.obj(id).pos.x, MAP_MAX + 0.9);
  // Walking outwards it stops at the solid space beyond that row.
  ObjectId walker = f.spawn({MAP_MAX - 1.0, 0.8, 0});
  f.obj(walker).velocity = {2, 0, 0};
  // Two seconds at speed 2 would carry the walker to MAP_MAX + 3, well past the point where it has
  // to stop.
  f.steps(40);
  EXPECT_NEAR(f.obj(walker).pos.x, MAP_MAX + 1.5 - 0.3, 1e-9);
  EXPECT_EQ(f.obj(walker).velocity.x, 0.0);
}

TEST(Collision, RestsOnAnotherPhysicalObject) {
  Fixture f;
  f.air({-4, -4, -4}, {4, 8, 4});
  f.fill({-2, 0, -2}, {2, 0, 2}, f.stone);
  ObjectId base = f.spawn({0, 0.8, 0});
  ObjectId top = f.spawn({0, 3, 0});
  for (ObjectId id : {base, top}) f.obj(id).props.collide_with_objects = true;
  f.obj(top).acceleration = {0, -10, 0};
  f.steps(40);
  // The lower object's top is at 0.8 + 0.3 = 1.1, and the upper one rests 0.3 above that.
  EXPECT_NEAR(f.obj(top).pos.y, 1.4, 1e-9);
  EXPECT_TRUE(f.calls.last_moves.standing_on_object);
  ASSERT_FALSE(f.calls.last_moves.collisions.empty());
  EXPECT_EQ(f.calls.last_moves.collisions[0].type, Collision::Type::object);
  EXPECT_EQ(f.calls.last_moves.collisions[0].object, base);
}

TEST(Collision, AutomaticRotation) {
  Fixture f;
  f.air({0, 0, 0}, {0, 0, 0});
  ObjectId id = f.spawn({1, 1, 1});
  f.obj(id).props.automatic_rotate = 1.0;
  f.steps(10, 0.1);
  // One radian per second over ten steps of 0.1 seconds gives one radian.
  EXPECT_NEAR(f.obj(id).rotation.y, 1.0, 1e-9);
}

TEST(Collision, FacesItsMovement) {
  Fixture f;
  f.air({0, 0, 0}, {15, 15, 15});
  ObjectId id = f.spawn({5, 5, 5});
  f.obj(id).props.physical = false;
  f.obj(id).props.automatic_face_movement_dir = true;
  f.obj(id).velocity = {-1, 0, 0};  // towards -x: yaw a quarter turn
  f.steps(1);
  EXPECT_NEAR(f.obj(id).rotation.y, std::acos(-1.0) / 2, 1e-9);
}

TEST(CollisionShapes, FacingRotations) {
  Aabb lower{{-0.5, -0.5, -0.5}, {0.5, 0.0, 0.5}};
  Aabb back{{-0.5, -0.5, 0.0}, {0.5, 0.5, 0.5}};  // the +z half
  struct Case {
    Aabb in;
    int facedir;
    Aabb out;
  };
  // Facing 4 has axis 1 and no turns, so (x, y, z) becomes (x, -z, y): the slab's y range of -0.5
  // to 0 becomes its z range.
  std::vector<Case> cases = {
      {back, 0, back},
      {back, 1, {{0.0, -0.5, -0.5}, {0.5, 0.5, 0.5}}},    // +z half turns to +x
      {back, 2, {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.0}}},   // to -z
      {back, 3, {{-0.5, -0.5, -0.5}, {0.0, 0.5, 0.5}}},   // to -x
      {lower, 20, {{-0.5, 0.0, -0.5}, {0.5, 0.5, 0.5}}},  // upside down
      {lower, 4, {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.0}}},  // top towards +z: the slab at -z
      {lower, 25, lower},                                 // out of range: unchanged
  };
  for (const Case& c : cases) {
    Aabb r = rotate_box_facedir(c.in, c.facedir);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(axis_of(r.min, k), axis_of(c.out.min, k), 1e-12) << c.facedir;
      EXPECT_NEAR(axis_of(r.max, k), axis_of(c.out.max, k), 1e-12) << c.facedir;
    }
  }
}

TEST(CollisionShapes, ClipAxis) {
  std::vector<Aabb> boxes = {{{0, 0, 0}, {1, 1, 1}}};
  Aabb b{{-1, 0.2, 0.2}, {-0.5, 0.8, 0.8}};
  struct Case {
    const char* what;
    Aabb box;
    int axis;
    double delta, expect;
    int hit;
  };
  // The first case has a gap of 0 - (-0.5) = 0.5, less than the 2.0 asked for, so the move is cut
  // to 0.5. The box already inside has a gap of 0 - 0.4 = -0.4, beyond the tolerance, and is
  // skipped. Moving down, the gap is 1 - 1.5 = -0.5.
  std::vector<Case> cases = {
      {"stopped at the face", b, 0, 2.0, 0.5, 0},
      {"short of the face", b, 0, 0.3, 0.3, -1},
      {"moving away", b, 0, -2.0, -2.0, -1},
      {"beside it, not in front", b.offset({0, 2, 0}), 0, 2.0, 2.0, -1},
      {"touching edge does not block", {{-1, 1.0, 0.2}, {-0.5, 1.6, 0.8}}, 0, 2.0, 2.0, -1},
      {"already inside does not block", {{0.2, 0.2, 0.2}, {0.4, 0.4, 0.4}}, 0, 2.0, 2.0, -1},
      {"down onto it", {{0.2, 1.5, 0.2}, {0.4, 2.0, 0.4}}, 1, -1.0, -0.5, 0},
  };
  for (const Case& c : cases) {
    // No starting value is needed, since clip_axis() sets it to -1 before anything else.
    int hit;
    EXPECT_NEAR(clip_axis(c.box, c.axis, c.delta, boxes, hit), c.expect, 1e-12) << c.what;
    EXPECT_EQ(hit, c.hit) << c.what;
  }
}

}  // namespace
}  // namespace engine
