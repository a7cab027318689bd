/*
 * Checks the object manager's spatial queries: radius, box, per-block counts, players in a radius,
 * and the raycast. The larger tests compare an indexed query with a plain scan over object
 * positions, so they need no expected values written by hand. The TEST_F cases share a population
 * that SetUp spawns, moves and thins out, while the TEST cases build small scenes of their own.
 * The random generators have fixed seeds, and result lists are compared with their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/objects/objects.h"
#include "engine/objects/objects_test_util.h"

namespace engine {
namespace {

using objects_test::Fixture;

// GoogleTest builds a new fixture for each TEST_F, so a test may change the world without
// affecting the others.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Random r(99);
    for (int i = 0; i < 1500; ++i) {
      Vec3 p{r.next_double() * 100 - 50, r.next_double() * 40 - 20, r.next_double() * 100 - 50};
      ObjectId id = f.spawn(p);
      ids.push_back(id);
      // Some move after spawning, so the index has to follow them.
      if (i % 5 == 0) f.om.set_pos(id, p + Vec3{17.5, -3, 9});
    }
    // Takes out indices 0, 7, 14 and so on, 215 of the 1500. The removed ids stay in `ids`, so
    // scans in these tests go through f.om.ids() instead.
    for (size_t i = 0; i < ids.size(); i += 7) f.om.remove(ids[i]);
  }
  // The bound is inclusive, and the result keeps the order of ids(). The caller compares whole
  // vectors, so a difference in order fails as well.
  std::vector<ObjectId> brute_within(Vec3 p, double r) {
    std::vector<ObjectId> out;
    for (ObjectId id : f.om.ids())
      if (f.obj(id).pos.distance(p) <= r) out.push_back(id);
    return out;
  }
  Fixture f;
  std::vector<ObjectId> ids;
};

TEST_F(QueryTest, WithinRadiusMatchesABruteForceScanInIdOrder) {
  Random r(5);
  int nonempty = 0;
  for (int q = 0; q < 60; ++q) {
    Vec3 p{r.next_double() * 120 - 60, r.next_double() * 50 - 25, r.next_double() * 120 - 60};
    // Radius 200 makes the first query cover everything: the farthest pair possible, with the
    // shift of the moved objects, is about 181 apart.
    double radius = q == 0 ? 200.0 : r.next_double() * 20;
    auto got = f.om.objects_within(p, radius);
    EXPECT_EQ(got, brute_within(p, radius)) << q;
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    nonempty += !got.empty();
  }
  EXPECT_GT(nonempty, 20);  // the queries did look at populated space
}

TEST_F(QueryTest, BoxMatchesABruteForceScan) {
  Random r(6);
  for (int q = 0; q < 40; ++q) {
    Vec3 a{r.next_double() * 120 - 60, r.next_double() * 50 - 25, r.next_double() * 120 - 60};
    // Each offset lies between -15 and 15, so b is often below a on some axis. The query has to
    // accept its corners in either order, hence the min and max below.
    Vec3 b =
        a + Vec3{r.next_double() * 30 - 15, r.next_double() * 30 - 15, r.next_double() * 30 - 15};
    std::vector<ObjectId> want;
    Vec3 lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    Vec3 hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    for (ObjectId id : f.om.ids()) {
      Vec3 p = f.obj(id).pos;
      if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z)
        want.push_back(id);
    }
    EXPECT_EQ(f.om.objects_in_box(a, b), want) << q;
  }
}

TEST_F(QueryTest, BlockCountsMatchABruteForceCount) {
  for (Pos bp : {Pos{0, 0, 0}, Pos{-1, 0, 2}, Pos{2, -1, -3}, Pos{1, 1, 1}}) {
    int in = 0, around = 0;
    for (ObjectId id : f.om.ids()) {
      // The position is rounded to a node before the block is taken, so an object belongs to the
      // block of its nearest node.
      Pos b = block_of(round_to_node(f.obj(id).pos));
      in += b == bp;
      // Counts the 3x3x3 blocks centred on bp, bp itself included.
      around += std::abs(b.x - bp.x) <= 1 && std::abs(b.y - bp.y) <= 1 && std::abs(b.z - bp.z) <= 1;
    }
    EXPECT_EQ(f.om.count_in_block(bp), in);
    EXPECT_EQ(f.om.count_around_block(bp), around);
  }
}

TEST(Query, ObjectsAtTheMapEdgeAreFoundFromEitherSide) {
  // Objects just past the outermost nodes are indexed with the outermost block.
  Fixture f;
  Random r(3);
  std::vector<ObjectId> ids;
  for (int i = 0; i < 200; ++i) {
    // Odd objects straddle the upper edge and even ones the lower, up to 4 nodes to either side.
    double x = i % 2 ? MAP_MAX - 4 + r.next_double() * 8 : MAP_MIN - 4 + r.next_double() * 8;
    ids.push_back(f.spawn({x, r.next_double() * 4, 0}));
  }
  // Rounding alone would give MAP_MAX + 1, a node outside the map; object_cell has to bring it
  // back into the outermost block.
  EXPECT_EQ(block_of(object_cell({MAP_MAX + 0.9, 0, 0})), Pos(BLOCK_MAX, 0, 0));
  EXPECT_EQ(block_of(object_cell({MAP_MIN - 0.9, 0, 0})), Pos(BLOCK_MIN, 0, 0));
  for (int q = 0; q < 80; ++q) {
    double edge = q % 2 ? MAP_MAX : MAP_MIN;
    Vec3 p{edge - 3 + r.next_double() * 6, r.next_double() * 4, 0};
    double radius = r.next_double() * 2;
    std::vector<ObjectId> want;
    // Nothing is removed here, so the spawn list can serve as the scan. The comparison relies on
    // ids rising in spawn order.
    for (ObjectId id : ids)
      if (f.obj(id).pos.distance(p) <= radius) want.push_back(id);
    EXPECT_EQ(f.om.objects_within(p, radius), want) << q;
  }
}

TEST(Query, ObjectsCountAsInsideTheMapUpToTheRowPastItsEdges) {
  struct Case {
    Vec3 p;
    bool inside;
  };
  // Both limits are exclusive: 30927.99 is inside and 30928 is not, -30912.99 is inside and -30913
  // is not. One axis out of range, or NaN, is enough to be outside.
  const std::vector<Case> cases = {
      {{0, 0, 0}, true},         {{30927.9, 0, 0}, true},
      {{-30912.9, 0, 0}, true},  {{0, 30927.99, 0}, true},
      {{0, 0, -30912.99}, true}, {{30928, 0, 0}, false},
      {{-30913, 0, 0}, false},   {{0, -30913.5, 0}, false},
      {{0, 0, 40000}, false},    {{0, std::nan(""), 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(object_in_map(c.p), c.inside) << pos_to_string(c.p);
}

TEST(Query, EdgesOfTheRadiusAndBadInput) {
  Fixture f;
  ObjectId a = f.spawn({0, 0, 0});
  ObjectId b = f.spawn({3, 0, 0});
  // b is exactly 3 away, so the radius is inclusive.
  EXPECT_EQ(f.om.objects_within({0, 0, 0}, 3.0), (std::vector<ObjectId>{a, b}));
  EXPECT_EQ(f.om.objects_within({0, 0, 0}, 2.999), std::vector<ObjectId>{a});
  // A negative radius must match nothing, even the object at distance 0. Comparing squares alone
  // would turn -1 into 1 and find a.
  EXPECT_TRUE(f.om.objects_within({0, 0, 0}, -1).empty());
  EXPECT_TRUE(f.om.objects_within({NAN, 0, 0}, 5).empty());
  ObjectId far = f.spawn({1e12, 0, 0});  // far outside the map, still indexed
  EXPECT_EQ(f.om.objects_within({1e12, 0, 0}, 1), std::vector<ObjectId>{far});
}

TEST(Query, PlayersWithinLeaveOutEntitiesAndRemovedPlayers) {
  Fixture f;
  ObjectId ann = f.om.add_player_object("ann", {0, 0, 0});
  f.spawn({1, 0, 0});  // an entity: never a player
  ObjectId bob = f.om.add_player_object("bob", {3, 0, 0});
  ObjectId cid = f.om.add_player_object("cid", {2, 0, 0});
  ObjectId far = f.om.add_player_object("far", {50, 0, 0});
  // The order is by id, not by distance: bob at 3 comes before cid at 2.
  EXPECT_EQ(f.om.players_within({0, 0, 0}, 3.0), (std::vector<ObjectId>{ann, bob, cid}));
  EXPECT_EQ(f.om.players_within({0, 0, 0}, 2.999), (std::vector<ObjectId>{ann, cid}));
  // The move brings the player to about 1.41 from the origin, so the player index has to follow
  // set_pos.
  f.om.set_pos(far, {1, 1, 0});
  EXPECT_EQ(f.om.players_within({0, 0, 0}, 2), (std::vector<ObjectId>{ann, cid, far}));
  f.om.remove(cid);
  EXPECT_EQ(f.om.players_within({0, 0, 0}, 2), (std::vector<ObjectId>{ann, far}))
      << "gone at once";
  // The answer must be the same before and after the step ends.
  f.om.end_step();
  EXPECT_EQ(f.om.players_within({0, 0, 0}, 2), (std::vector<ObjectId>{ann, far}));
  EXPECT_TRUE(f.om.players_within({0, 0, 0}, -1).empty());
  EXPECT_TRUE(f.om.players_within({NAN, 0, 0}, 5).empty());
}

TEST(Raycast, FirstNodeOrObjectAlongTheSegment) {
  Fixture f;
  f.air({-8, -8, -8}, {20, 8, 8});
  f.set({5, 0, 0}, f.stone);
  f.set({2, 0, 0}, f.water);
  f.set({3, 0, 0}, f.slab);

  // The ray passes through the water, as liquids are not asked for, and enters the slab at its
  // face x = 2.5. `above` is the cell it came from, even though that holds water.
  PointedThing p = f.om.raycast({0, -0.25, 0}, {10, -0.25, 0}, true, false);
  EXPECT_EQ(p.type, PointedThing::Type::node);
  EXPECT_EQ(p.under, Pos(3, 0, 0));  // the slab's lower half spans y -0.5..0
  EXPECT_EQ(p.above, Pos(2, 0, 0));
  EXPECT_NEAR(p.intersection.x, 2.5, 1e-12);

  p = f.om.raycast({0, 0.25, 0}, {10, 0.25, 0}, false, false);  // above the slab
  EXPECT_EQ(p.under, Pos(5, 0, 0));

  p = f.om.raycast({0, 0, 0}, {10, 0, 0}, false, true);
  EXPECT_EQ(p.under, Pos(2, 0, 0));  // liquids when asked

  p = f.om.raycast({0, 0, 0}, {1.4, 0, 0}, true, false);
  EXPECT_EQ(p.type, PointedThing::Type::nothing);  // too short

  // With boxes reaching 0.5 to each side, the faces met first are at x = 1.0 and x = 0.5. The
  // farther object is spawned first, so the hit can't depend on spawn order.
  ObjectId near = f.spawn({1.5, 0, 0});
  ObjectId nearer = f.spawn({1.0, 0, 0});
  p = f.om.raycast({0, 0, 0}, {10, 0, 0}, true, false);
  ASSERT_EQ(p.type, PointedThing::Type::object);
  EXPECT_EQ(p.object.id(), nearer);
  EXPECT_NEAR(p.intersection.x, 0.5, 1e-12);
  // The last argument names an object the ray ignores, so the next one along is hit.
  p = f.om.raycast({0, 0, 0}, {10, 0, 0}, true, false, nearer);
  EXPECT_EQ(p.object.id(), near);
  f.obj(near).props.pointable = false;
  // One object is ignored and the other is not pointable, so the ray goes on to the slab.
  p = f.om.raycast({0, -0.25, 0}, {10, -0.25, 0}, true, false, nearer);
  EXPECT_EQ(p.type, PointedThing::Type::node);
  EXPECT_EQ(p.under, Pos(3, 0, 0));

  p = f.om.raycast({0, 8, 0}, {0, -8, 0}, false, false);
  EXPECT_EQ(p.type, PointedThing::Type::nothing);  // only air on the way
  // The ray comes from above, so `above` is the cell on top of the stone.
  f.set({0, -3, 0}, f.stone);
  p = f.om.raycast({0, 8, 0}, {0, -8, 0}, false, false);
  EXPECT_EQ(p.under, Pos(0, -3, 0));
  EXPECT_EQ(p.above, Pos(0, -2, 0));
}

}  // namespace
}  // namespace engine
