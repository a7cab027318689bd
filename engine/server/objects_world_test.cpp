// Objects inside a whole world: handles, entities registered through the loader, and the
// object step run by the server.
#include <gtest/gtest.h>

#include "engine/content/load_error.h"
#include "engine/core/log.h"
#include "engine/map/map.h"
#include "engine/objects/entity.h"
#include "engine/objects/objects.h"
#include "engine/server/outbox.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

// A small falling, resting thing that keeps its own fields, like a dropped item does.
class Pebble : public Entity {
 public:
  // Runs both for a fresh spawn and for an entity brought back with its block. The saved text
  // becomes the label and the time spent unloaded becomes the starting age. The pebble starts
  // upward at 2 and is pulled down at 10.
  void on_activate(std::string_view saved, double dtime_unloaded) override {
    age = dtime_unloaded;
    label = std::string(saved);
    self().set_armor_groups({{"immortal", 1}});
    self().set_velocity({0, 2, 0});
    self().set_acceleration({0, -10, 0});
  }
  void on_step(double dtime, const MoveResult& moves) override {
    age += dtime;
    // Both conditions are needed, since contact alone could be seen while the pebble still moves
    // vertically. Once set, resting is not cleared again.
    if (moves.touching_ground && self().get_velocity().y == 0) resting = true;
  }
  // Only the label is kept. The age isn't saved, so after a reload it starts from the unloaded
  // time.
  std::string on_save() override { return label; }
  double age = 0;
  bool resting = false;
  std::string label;
};

class Other : public Entity {};

PackageInfo pebble_package() {
  PackageInfo p;
  p.name = "pebbles";
  p.load = [](Loader& l) {
    EntityTypeDef d;
    d.initial_properties.physical = true;
    // Half a side is 0.25, which decides the height at which the pebble comes to rest.
    d.initial_properties.collisionbox = {{-0.25, -0.25, -0.25}, {0.25, 0.25, 0.25}};
    d.factory = [] { return std::make_unique<Pebble>(); };
    l.register_entity("pebble", d);
    EntityTypeDef o;
    o.factory = [] { return std::make_unique<Other>(); };
    // The leading colon lets this package register a name outside its own prefix, giving
    // "elsewhere:other".
    l.register_entity(":elsewhere:other", o);
    l.register_entity_alias("old:pebble", "pebbles:pebble");
  };
  return p;
}

test::TestWorldOptions pebble_options() {
  test::TestWorldOptions o;
  o.packages = {test::fixture_package(), pebble_package()};
  return o;
}

TEST(ObjectsWorld, PebbleFallsAndRestsThroughTheServerStep) {
  test::TestWorld tw(pebble_options());
  tw.fill({-2, 0, -2}, {2, 0, 2}, "test:stone");
  // Loads the space above the floor as well, so the whole flight takes place in loaded blocks.
  tw.ensure_area({-2, 0, -2}, {2, 8, 2});
  ObjectHandle h = tw.w().spawn_entity({0, 4, 0}, "pebbles:pebble", "red");
  ASSERT_TRUE(h.valid());
  EXPECT_EQ(h.entity_name(), "pebbles:pebble");
  EXPECT_EQ(h.get_velocity(), Vec3(0, 2, 0));  // set inside the spawn call
  tw.step(60);
  Pebble* p = h.entity_as<Pebble>();
  ASSERT_NE(p, nullptr);
  // Asking for the wrong entity class gives nullptr, not a bad cast.
  EXPECT_EQ(h.entity_as<Other>(), nullptr);
  EXPECT_TRUE(p->resting);
  // The stone at y = 0 has its top at 0.5, and the box reaches 0.25 below the pebble's position,
  // so it rests at 0.75.
  EXPECT_NEAR(h.get_pos().y, 0.75, 1e-9);
  EXPECT_EQ(h.get_velocity().y, 0.0);
  // 60 steps add up to 3 seconds, or 0.05 each. The tolerance allows for rounding in the sum.
  EXPECT_NEAR(p->age, 3.0, 1e-9);
}

TEST(ObjectsWorld, HandlesOfRemovedObjectsAnswerDefaults) {
  test::TestWorld tw(pebble_options());
  ObjectHandle h = tw.w().spawn_entity({1, 2, 3}, "pebbles:pebble");
  ASSERT_TRUE(h.valid());
  h.set_hp(5);
  EXPECT_EQ(h.get_hp(), 5);  // immortal only stops punch damage
  h.remove();
  EXPECT_FALSE(h.valid());  // at once, before the step ends
  EXPECT_TRUE(tw.w().objects_within({1, 2, 3}, 5).empty());
  // Setters on a removed object must do nothing, including attaching it to itself. The getters
  // below then answer zero, empty or nullptr, with none of these new values showing through.
  h.set_pos({9, 9, 9});
  h.set_velocity({1, 1, 1});
  h.set_hp(3);
  h.set_attach(h);
  h.punch({}, 1.0, ToolCapabilities{});
  EXPECT_EQ(h.get_pos(), Vec3());
  EXPECT_EQ(h.get_velocity(), Vec3());
  EXPECT_EQ(h.get_hp(), 0);
  EXPECT_EQ(h.entity_name(), "");
  EXPECT_EQ(h.properties(), nullptr);
  EXPECT_EQ(h.properties_mut(), nullptr);
  EXPECT_EQ(h.entity(), nullptr);
  EXPECT_FALSE(h.get_attach().has_value());
  EXPECT_TRUE(h.get_armor_groups().empty());
  tw.step();
  EXPECT_FALSE(h.valid());
  // A handle that never referred to an object behaves like one whose object is gone.
  EXPECT_FALSE(ObjectHandle().valid());
  EXPECT_EQ(ObjectHandle().get_hp(), 0);
}

TEST(ObjectsWorld, LoaderNamesAliasesAndTheEndOfLoad) {
  test::TestWorld tw(pebble_options());
  World& w = tw.w();
  EXPECT_TRUE(w.spawn_entity({0, 0, 0}, "elsewhere:other").valid());
  ObjectHandle old = w.spawn_entity({0, 0, 0}, "old:pebble");
  ASSERT_TRUE(old.valid());
  // Spawning through the alias gives an object that reports the real type name, not the alias.
  EXPECT_EQ(old.entity_name(), "pebbles:pebble");
  w.log().start_capture();
  EXPECT_FALSE(w.spawn_entity({0, 0, 0}, "pebble").valid());  // names are full names
  EXPECT_TRUE(w.log().captured_contains(LogLevel::warning, "unknown entity type \"pebble\""));
  Loader late(w, "late");
  EntityTypeDef d;
  d.factory = [] { return std::make_unique<Other>(); };
  // The world has finished loading, so even a complete definition with a factory is refused.
  EXPECT_THROW(late.register_entity("thing", d), LoadError);
}

TEST(ObjectsWorld, LoaderRefusesAnEntityWithoutFactory) {
  PackageInfo bad;
  bad.name = "bad";
  bad.load = [](Loader& l) { l.register_entity("thing", EntityTypeDef{}); };
  test::TestWorldOptions opts;
  opts.packages = {bad};
  // Start is delayed so that the test can begin capturing the log and then see the result of
  // start() itself.
  opts.start = false;
  test::TestWorld tw(opts);
  tw.w().log().start_capture();
  EXPECT_FALSE(tw.server().start());
  // The LoadError doesn't escape from start(): it returns false and keeps the message for
  // load_error().
  EXPECT_NE(tw.server().load_error().find("no factory"), std::string::npos);
}

TEST(ObjectsWorld, QueriesAnswerHandlesInIdOrder) {
  test::TestWorld tw(pebble_options());
  World& w = tw.w();
  ObjectHandle a = w.spawn_entity({0, 0, 0}, "elsewhere:other");
  ObjectHandle b = w.spawn_entity({1, 0, 0}, "elsewhere:other");
  ObjectHandle c = w.spawn_entity({0, 0, 1}, "elsewhere:other");
  // b and c both lie at distance 1, inside the radius of 1.5. The answer follows the order of
  // spawning.
  EXPECT_EQ(w.objects_within({0, 0, 0}, 1.5), (std::vector<ObjectHandle>{a, b, c}));
  // Box bounds are inclusive: a and b sit exactly on its corners, while c at z = 1 is outside.
  EXPECT_EQ(w.objects_in_box({0, 0, 0}, {1, 0, 0}), (std::vector<ObjectHandle>{a, b}));
  EXPECT_EQ(w.object(b.id()), b);
}

TEST(ObjectsWorld, SavedEntitiesSurviveTheirBlockUnloading) {
  test::TestWorld tw(pebble_options());
  World& w = tw.w();
  tw.ensure_area({0, 0, 0}, {15, 15, 15});
  ObjectHandle h = w.spawn_entity({4, 5, 6}, "pebbles:pebble", "blue");
  // Relies on ensure_area above having created the block, as the pointer is used without a check.
  MapBlock& block = *w.map().get_block({0, 0, 0});
  // Moves the block's objects into saved form, which ends the old handle. Activation then builds a
  // new entity from that form, so it must be looked up again by position.
  w.objects().deposit_block_objects(block);
  EXPECT_FALSE(h.valid());
  w.objects().activate_block_objects(block, 120);
  auto found = w.objects_within({4, 5, 6}, 0.01);
  ASSERT_EQ(found.size(), 1u);
  Pebble* p = found[0].entity_as<Pebble>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->label, "blue");
  // No step has run since activation, so the age is exactly the 120 passed in and needs no
  // tolerance.
  EXPECT_EQ(p->age, 120);
}

TEST(ObjectsWorld, ChangesReachTheOutbox) {
  test::TestWorld tw(pebble_options());
  World& w = tw.w();
  ObjectHandle h = w.spawn_entity({0, 0, 0}, "elsewhere:other");
  // Taken after the spawn, so entries caused by spawning are left out of the later query.
  uint64_t mark = w.outbox().mark();
  AnimationSpec a;
  a.frame_start = 0;
  a.frame_end = 40;
  a.speed = 30;
  h.set_animation(a);
  // The nametag is changed twice, by direct write and by setter, yet must lead to a single
  // properties entry.
  h.properties_mut()->nametag = "Rex";
  h.set_nametag("Rex");
  EXPECT_EQ(h.get_animation(), a);
  // The animation is recorded at once, before any step, unlike the property change checked further
  // down.
  auto anims = w.outbox().of_kind(OutboxEntry::Kind::object_animation);
  ASSERT_EQ(anims.size(), 1u);
  EXPECT_EQ(anims[0]->object, h.id());
  ASSERT_NE(anims[0]->detail("speed"), nullptr);
  EXPECT_EQ(*anims[0]->detail("speed"), "30");
  EXPECT_TRUE(w.outbox().of_kind(OutboxEntry::Kind::object_properties).empty());
  tw.step();  // property changes go out once, at the end of the step
  std::vector<const OutboxEntry*> props;
  for (const OutboxEntry* e : w.outbox().entries_since(mark))
    if (e->kind == OutboxEntry::Kind::object_properties) props.push_back(e);
  ASSERT_EQ(props.size(), 1u);
  ASSERT_NE(props[0]->detail("nametag"), nullptr);
  EXPECT_EQ(*props[0]->detail("nametag"), "Rex");
}

}  // namespace
}  // namespace engine
