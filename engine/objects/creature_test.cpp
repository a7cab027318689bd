/*
 * Checks the yaw geometry, the field of view, the drop rolls and the access to a creature through
 * its entity. Angles are built from known directions and compared with a small tolerance, and the
 * random tests use fixed seeds, so a failure can be repeated. The last test stores a minimal
 * creature in a world and reaches it through a cast, next to an entity that is no creature.
 */
#include "engine/objects/creature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "engine/core/random.h"
#include "engine/objects/objects_test_util.h"

namespace engine {
namespace {

constexpr double pi = std::numbers::pi;

double rad(double degrees) {
  return degrees * pi / 180;
}

// The same direction (pi and -pi face the same way).
::testing::AssertionResult same_angle(double a, double b) {
  // The remainder brings the difference into -pi to pi, so a full turn between the two angles
  // counts as zero.
  if (std::abs(std::remainder(a - b, 2 * pi)) < 1e-12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ";
}

TEST(CreatureFacing, YawPointsItsDirectionAlongTheOffset) {
  struct Case {
    Vec3 offset;
    double yaw;
  };
  // The offset (-2, 7, 2) gives atan2(2, 2) = pi / 4, so its height plays no part. The purely
  // vertical offset has no direction and expects yaw 0.
  const Case cases[] = {
      {{0, 0, 1}, 0},   {{-1, 0, 0}, pi / 2}, {{1, 0, 0}, -pi / 2},
      {{0, 0, -3}, pi}, {{0, 5, 0}, 0},       {{-2, 7, 2}, pi / 4},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_angle(yaw_facing(c.offset), c.yaw)) << pos_to_string(c.offset);
    EXPECT_TRUE(same_angle(yaw_facing(c.offset, true), c.yaw - pi / 2));
    // An offset without a horizontal part has no unit direction to compare with.
    if (c.offset.x != 0 || c.offset.z != 0) {
      Vec3 flat = Vec3{c.offset.x, 0, c.offset.z}.normalized();
      for (bool side : {false, true}) {
        // A sideways body looks along its yaw plus a quarter turn.
        Vec3 d = yaw_direction(yaw_facing(c.offset, side) + (side ? pi / 2 : 0));
        EXPECT_NEAR(d.x, flat.x, 1e-12);
        EXPECT_NEAR(d.z, flat.z, 1e-12);
      }
    }
  }
}

TEST(CreatureFacing, VelocityAlongYawKeepsTheVerticalSpeed) {
  // Yaw pi / 2 faces -x, so speed 3 becomes x = -3, with z zero apart from rounding.
  Vec3 v = velocity_along_yaw(pi / 2, 3, -4.5);
  EXPECT_NEAR(v.x, -3, 1e-12);
  EXPECT_EQ(v.y, -4.5);
  EXPECT_NEAR(v.z, 0, 1e-12);
  EXPECT_DOUBLE_EQ(horizontal_speed({3, 100, -4}), 5);
  EXPECT_EQ(horizontal_speed({0, -7, 0}), 0);
}

TEST(CreatureFieldOfView, HalfTheAngleEachSideOfTheFacing) {
  const Vec3 from{10, 5, -3};
  struct Case {
    double yaw, fov, degrees_off;
    bool seen;
  };
  // A field of 120 degrees reaches 60 to each side, so 60 is seen and 61 is not. A field of 360
  // includes the point directly behind, and a field of 0 accepts just the facing itself.
  const Case cases[] = {
      {0, 120, 0, true},    {0, 120, 60, true},  {0, 120, -60, true}, {0, 120, 61, false},
      {0, 120, 180, false}, {pi, 120, 59, true}, {1.0, 90, 45, true}, {1.0, 90, 46, false},
      {0, 360, 180, true},  {0, 0, 0, true},     {0, 0, 1, false},
  };
  for (const Case& c : cases) {
    // A point 7 nodes away, `degrees_off` from the facing, at another height.
    Vec3 dir = yaw_direction(c.yaw + rad(c.degrees_off));
    // The extra height must not change the answer, since the angle is measured in the horizontal
    // plane.
    Vec3 point = from + dir * 7 + Vec3{0, 3, 0};
    EXPECT_EQ(in_field_of_view(from, c.yaw, c.fov, point), c.seen)
        << c.yaw << " " << c.fov << " " << c.degrees_off;
  }
  // Straight above or below has no horizontal offset: in view.
  EXPECT_TRUE(in_field_of_view(from, 0, 10, from + Vec3{0, 4, 0}));
  EXPECT_TRUE(in_field_of_view(from, 0, 10, from));
}

// Exactly behind or ahead, the dot product can land just outside [-1, 1].
TEST(CreatureFieldOfView, DotProductRoundingGivesNoNaN) {
  Random r(3);
  for (int i = 0; i < 2000; ++i) {
    double yaw = r.next_double() * 40 - 20;
    Vec3 from{r.next_double() * 1e4, 0, r.next_double() * 1e4};
    Vec3 ahead = from + yaw_direction(yaw) * (r.next_double() * 1e3 + 1e-3);
    Vec3 behind = from - yaw_direction(yaw) * (r.next_double() * 1e3 + 1e-3);
    // A NaN angle would fail the comparison and make this false, although the point lies straight
    // ahead.
    EXPECT_TRUE(in_field_of_view(from, yaw, 0.0001, ahead)) << i;
    // Directly behind is 180 degrees off: more than half of 359.9, which is 179.95, and exactly
    // half of 360.
    EXPECT_FALSE(in_field_of_view(from, yaw, 359.9, behind)) << i;
    EXPECT_TRUE(in_field_of_view(from, yaw, 360, behind)) << i;
  }
}

TEST(CreatureDrops, ChanceAndCountFromTheRandomSource) {
  Random r(11);
  // Chance 2 drops about half the time, and the count is then drawn from 1 to 3.
  const DropEntry string{"t:string", 2, 1, 3};
  std::map<int, int> counts;
  int dropped = 0;
  const int tries = 4000;
  for (int i = 0; i < tries; ++i) {
    std::optional<ItemStack> s = roll_drop(string, r);
    if (!s) continue;
    ++dropped;
    EXPECT_EQ(s->name(), "t:string");
    ++counts[s->count()];
  }
  // With 4000 tries the share normally strays from one half by about 0.008, so 0.05 leaves a wide
  // margin.
  EXPECT_NEAR(double(dropped) / tries, 0.5, 0.05);
  // Three distinct counts, the lowest 1 and the highest 3, mean that 1, 2 and 3 all came up and
  // nothing else did.
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts.begin()->first, 1);
  EXPECT_EQ(counts.rbegin()->first, 3);

  // The same seed gives the same rolls.
  Random a(5), b(5);
  // The chances differ so that entries are skipped in some rounds, and both sources have to stay
  // in step through that.
  const std::vector<DropEntry> list{{"t:a", 3, 1, 2}, {"t:b", 1, 2, 2}, {"t:c", 4, 1, 5}};
  for (int i = 0; i < 50; ++i) {
    std::vector<ItemStack> x = roll_drops(list, a), y = roll_drops(list, b);
    ASSERT_EQ(x.size(), y.size());
    for (size_t k = 0; k < x.size(); ++k) EXPECT_EQ(x[k].to_string(), y[k].to_string());
  }
}

TEST(CreatureDrops, EdgeEntries) {
  // The draws are random, so each edge case is repeated to catch a result that fails just
  // sometimes.
  Random r(1);
  for (int i = 0; i < 100; ++i) {
    // Chance 1 (and below) always drops; a count range of 0 or an empty name never does.
    EXPECT_EQ(roll_drop({"t:a", 1, 2, 2}, r)->count(), 2);
    EXPECT_TRUE(roll_drop({"t:a", 0, 1, 1}, r));
    EXPECT_FALSE(roll_drop({"t:a", 1, 0, 0}, r));
    EXPECT_FALSE(roll_drop({"", 1, 1, 1}, r));
    // Bounds in the wrong order still draw inside them.
    int c = roll_drop({"t:a", 1, 3, 1}, r)->count();
    EXPECT_GE(c, 1);
    EXPECT_LE(c, 3);
  }
  // Both entries are certain to drop, so the result has to keep the order of the list.
  std::vector<ItemStack> in_order = roll_drops({{"t:x", 1, 1, 1}, {"t:y", 1, 1, 1}}, r);
  ASSERT_EQ(in_order.size(), 2u);
  EXPECT_EQ(in_order[0].name(), "t:x");
  EXPECT_EQ(in_order[1].name(), "t:y");
}

// A creature is found on any entity by typed access, and only there.
class TestCreature : public Creature {
 public:
  bool group_attack() const override { return true; }
  std::string state() const override { return state_; }
  // Records the call, so a test can see that it arrived and with which values.
  void do_attack(ObjectHandle target, double distance) override {
    state_ = "attack";
    target_ = target;
    distance_ = distance;
  }
  std::string state_ = "stand";
  ObjectHandle target_;
  double distance_ = 0;
};

TEST(CreatureInterface, FoundByTypedEntityAccess) {
  objects_test::Fixture f;
  f.air({-16, -16, -16}, {16, 16, 16});
  EntityTypeDef def;
  // The world creates the entity through this factory, so the object behind the handle is a
  // TestCreature.
  def.factory = [] { return std::make_unique<TestCreature>(); };
  f.om.register_entity_type("t:creature", def);
  ObjectId c = f.om.spawn_entity({1, 1, 1}, "t:creature");
  ObjectId other = f.spawn({2, 1, 1});
  ObjectHandle ho = f.om.handle(other);
  // What handle.entity_as<Creature>() does in a world.
  Creature* cr = dynamic_cast<Creature*>(f.om.get(c)->entity.get());
  ASSERT_NE(cr, nullptr);
  // The fixture's ordinary entity does not derive from Creature, so the cast has to give null.
  EXPECT_EQ(dynamic_cast<Creature*>(f.om.get(other)->entity.get()), nullptr);
  cr->do_attack(ho, 1);
  EXPECT_EQ(cr->state(), "attack");
  // The static cast is valid because the factory above made this object. The stored distance shows
  // that the call through the interface reached it.
  EXPECT_EQ(static_cast<TestCreature*>(cr)->distance_, 1);
}

}  // namespace
}  // namespace engine
