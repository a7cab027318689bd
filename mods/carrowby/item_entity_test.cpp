/*
 * Tests dropped items from spawning to removal by running them in a small in-memory world.
 * ItemWorld supplies loaded blocks and a stone floor; a test then drops an item, or lays one down
 * already at rest, steps the world and reads the entity's public fields and the object's
 * properties. Tests that depend on unloaded blocks or on the map's edge build a bare TestWorld
 * instead. physical_state is the signal they share: true while an item moves, false once it has
 * landed or frozen, so a test that must tell those two apart also checks the height.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/content/tool.h"
#include "engine/core/value.h"
#include "engine/inventory/inventory.h"
#include "engine/map/map.h"
#include "engine/objects/objects.h"
#include "engine/objects/properties.h"
#include "engine/server/client.h"
#include "engine/server/outbox.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/test_util.h"

namespace {

using carrowby::ItemEntity;
using engine::ItemStack;
using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;

// Owns one world for one test or case. Nodes are centred on whole coordinates, so the floor at y =
// 0 has its top face at 0.5; the resting heights expected on it are 0.5 plus half the item's box.
class ItemWorld {
 public:
  explicit ItemWorld(std::vector<std::pair<std::string, std::string>> settings = {})
      : tw_(grundel::test::world_options({carrowby::test::package()}, std::move(settings))) {
    tw_.ensure_area({-16, -16, -16}, {15, 15, 15});
    tw_.fill({-4, 0, -4}, {4, 0, 4}, "grundel:stone");
  }
  engine::test::TestWorld& tw() { return tw_; }
  engine::World& w() { return tw_.w(); }

  ObjectHandle drop(Vec3 pos, const std::string& item) {
    return carrowby::spawn_item(w(), pos, ItemStack::parse(item));
  }
  // An item already lying on the floor at (x, z).
  ObjectHandle resting(double x, double z, const std::string& item) {
    // come_to_rest is called directly, so on_step's merge search never runs and several stacks can
    // be laid side by side untouched. The height is set only afterwards, because half the box
    // depends on the stack: one dirt of 99 gives about 0.201, a full stack 0.3.
    ObjectHandle h = drop({x, 0.5 + 0.3, z}, item);
    ItemEntity* e = h.entity_as<ItemEntity>();
    e->come_to_rest();
    const double half = h.properties()->collisionbox.max.y;
    h.set_pos({x, 0.5 + half, z});
    return h;
  }
  // Steps until the item rests or is gone, at most `limit` steps.
  void settle(ObjectHandle h, int limit = 200) {
    // freeze clears physical_state too, so this also returns for an item that stopped above
    // unloaded map. Running out of steps is not reported, which is why callers check validity,
    // state or height themselves.
    for (int i = 0; i < limit && h.valid(); ++i) {
      tw_.step();
      ItemEntity* e = h.entity_as<ItemEntity>();
      if (e && !e->physical_state) return;
    }
  }

 private:
  engine::test::TestWorld tw_;
};

ItemEntity* item(ObjectHandle h) {
  return h.entity_as<ItemEntity>();
}

// ---- spawning and the look ----

TEST(DroppedItem, ThrownItemsBecomeDroppedItems) {
  ItemWorld iw;
  // Going through the world's throw_item rather than spawn_item also proves that load registered
  // the entity and installed the service.
  ObjectHandle h = iw.w().throw_item({0, 3, 0}, ItemStack("grundel:dirt", 5));
  ASSERT_TRUE(h.valid());
  EXPECT_EQ(h.entity_name(), carrowby::ITEM_ENTITY);
  ASSERT_NE(item(h), nullptr);
  EXPECT_EQ(item(h)->itemstring, "grundel:dirt 5");
  const engine::ObjectProperties* p = h.properties();
  EXPECT_TRUE(p->is_visible);
  EXPECT_EQ(p->textures, std::vector<std::string>{"grundel:dirt"});
  EXPECT_EQ(p->automatic_rotate, 1);
  EXPECT_EQ(p->infotext, "Dirt");
  // set_item passes one number for both the visual size and half the box: 5 of 99 gives 0.2 + 0.1
  // * 5 / 99, about 0.205. The half extent is therefore not half of the visual size.
  const double s = 0.2 + 0.1 * 5 / 99;
  EXPECT_DOUBLE_EQ(p->visual_size.x, s);
  EXPECT_DOUBLE_EQ(p->collisionbox.max.y, s);
  EXPECT_EQ(h.get_armor_groups().count("immortal"), 1u);
}

// Covers the three ways through set_item: a count above the maximum is rewritten as name and
// maximum, a count within it is stored as given, and a text that parses to an empty stack clears
// itemstring.
TEST(DroppedItem, SetItemCutsToTheMaximum) {
  struct Case {
    std::string given, stored;
  };
  const std::vector<Case> cases{
      {"grundel:dirt 120", "grundel:dirt 99"},
      {"grundel:dirt 99", "grundel:dirt 99"},
      {"grundel:dirt 7", "grundel:dirt 7"},
      // Nothing registers it: its maximum is 1.
      {"nosuch:thing 5", "nosuch:thing 1"},
      // Nothing to carry.
      {"grundel:dirt 0", ""},
      {"grundel:dirt five", ""},
      {"", ""},
  };
  ItemWorld iw;
  for (const Case& c : cases) {
    // A new entity for each case is needed: set_item returns early on an empty stack and leaves
    // is_visible as it was, so a reused one would still show the previous case's item.
    ObjectHandle h = iw.w().spawn_entity({0, 3, 0}, carrowby::ITEM_ENTITY);
    ASSERT_NE(item(h), nullptr);
    item(h)->set_item(c.given);
    EXPECT_EQ(item(h)->itemstring, c.stored) << c.given;
    EXPECT_EQ(h.properties()->is_visible, !c.stored.empty()) << c.given;
  }
}

// Within the maximum, set_item stores the stack's whole text, metadata included. Only a stack over
// the maximum is rebuilt from name and count, which would lose the note.
TEST(DroppedItem, StackWithMetadataKeepsItBelowTheMaximum) {
  ItemWorld iw;
  ItemStack s("grundel:dirt", 3);
  s.meta().set_string("note", "x");
  ObjectHandle h = carrowby::spawn_item(iw.w(), {0, 3, 0}, s);
  EXPECT_EQ(ItemStack::parse(item(h)->itemstring), s);
}

// ---- expiry and map limits ----

TEST(DroppedItem, ExpiresAfterTheConfiguredAge) {
  struct Case {
    std::optional<std::string> ttl;
    double saved_age;
    bool stays;
  };
  // on_step adds the step before it compares, and an age equal to the limit still stays. With the
  // default of 900, 899.9 becomes 899.95 and stays, while 899.97 becomes 900.02 and goes. "abc" is
  // no number and falls back to 900; 0 and -1 switch expiry off.
  const std::vector<Case> cases{
      {std::nullopt, 899.9, true}, {std::nullopt, 899.97, false},
      {"abc", 900.5, false},       {"0", 1e7, true},
      {"-1", 1e7, true},           {"10", 9.9, true},
      {"10", 10.5, false},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.ttl) settings.push_back({"item_entity_ttl", *c.ttl});
    ItemWorld iw(settings);
    engine::Value saved = engine::Value::table();
    saved.set("itemstring", "grundel:dirt");
    saved.set("age", c.saved_age);
    ObjectHandle h =
        iw.w().spawn_entity({0, 2, 0}, carrowby::ITEM_ENTITY, engine::serialize(saved));
    ASSERT_TRUE(h.valid());
    iw.tw().step(1, 0.05);
    EXPECT_EQ(h.valid(), c.stays) << c.ttl.value_or("unset") << " age " << c.saved_age;
  }
}

TEST(DroppedItem, UnloadedTimeCountsTowardsTheAge) {
  ItemWorld iw;
  // Spawning through the object manager lets the test pass the 200 seconds spent unloaded.
  // on_activate adds them to the saved 800 but does not expire anything itself, so the item exists
  // at age 1000 until the next step removes it.
  engine::ObjectId id = iw.w().objects().spawn_entity(
      {0, 2, 0}, carrowby::ITEM_ENTITY, "return {age = 800, itemstring = \"grundel:dirt\"}", 200);
  ObjectHandle h = iw.w().object(id);
  ASSERT_NE(item(h), nullptr);
  EXPECT_DOUBLE_EQ(item(h)->age, 1000);
  iw.tw().step();
  EXPECT_FALSE(h.valid());
}

TEST(DroppedItem, LeavesTheWorldPastTheMapLimits) {
  struct Case {
    Vec3 pos;
    bool stays;
  };
  // Both limits are exclusive and hold for each axis alone: -30913 and 30928 are already outside,
  // while a tenth of a node further in is inside. The cases that stay have no loaded block under
  // them, so on_step goes on to freeze them.
  const std::vector<Case> cases{
      {{-30912.9, 2, 0}, true}, {{30927.9, 2, 0}, true}, {{-30913, 2, 0}, false},
      {{30928, 2, 0}, false},   {{0, -30913, 0}, false}, {{0, 2, 30928}, false},
  };
  ItemWorld iw;
  for (const Case& c : cases) {
    ObjectHandle h = iw.drop({0, 2, 0}, "grundel:dirt");
    // Driven directly: blocks out there never step objects.
    h.set_pos(c.pos);
    item(h)->on_step(0.05, {});
    EXPECT_EQ(h.valid(), c.stays) << c.pos.x << "," << c.pos.y << "," << c.pos.z;
    if (!c.stays) continue;
    EXPECT_FALSE(item(h)->physical_state) << "above unloaded map it freezes";
  }
}

// ---- freezing above unloaded map ----

TEST(DroppedItem, FreezesAboveUnloadedMapAndResumesWhenLoaded) {
  engine::test::TestWorld tw(grundel::test::world_options({carrowby::test::package()}));
  tw.ensure_area({0, 0, 0}, {15, 15, 15});
  // on_step looks half a node below the item. From y = -0.1 that is y = -0.6, in cell -1, and only
  // the cells from 0 up are loaded.
  ObjectHandle h = carrowby::spawn_item(tw.w(), {4, -0.1, 4}, ItemStack("grundel:dirt"));
  tw.step();
  ASSERT_TRUE(h.valid());
  EXPECT_FALSE(item(h)->physical_state);
  EXPECT_EQ(h.get_velocity(), Vec3{});
  EXPECT_EQ(h.get_acceleration(), Vec3{});
  EXPECT_FALSE(h.properties()->physical);
  const Vec3 frozen_at = h.get_pos();
  // A frozen item is still stepped and frozen again each time; with speed and acceleration at zero
  // it must not creep.
  tw.step(5);
  EXPECT_EQ(h.get_pos(), frozen_at);

  // Once the cell below can be read and is not walkable, on_step treats the frozen item like one
  // whose support was dug away and calls start_falling, which gives back gravity and physics.
  // Something walkable in that cell would leave it at rest instead.
  tw.ensure_area({0, -16, 0}, {15, -1, 15});
  tw.step();
  EXPECT_TRUE(item(h)->physical_state);
  EXPECT_TRUE(h.properties()->physical);
}

// ---- lava ----

TEST(DroppedItem, BurnsAboveLavaUnlessSwitchedOff) {
  for (bool destroy : {true, false}) {
    ItemWorld iw(
        std::vector<std::pair<std::string, std::string>>{{"destroy_item", destroy ? "1" : "0"}});
    // The pool replaces the middle of the floor and is three nodes deep, with stone beneath it at
    // y = -3. With burning switched off the item sinks through the lava, which is not walkable,
    // and needs that stone to come to rest.
    iw.tw().fill({-2, -3, -2}, {2, -3, 2}, "grundel:stone");
    iw.tw().fill({-2, -2, -2}, {2, 0, 2}, "grundel:lava_source");
    // The mark is taken before the drop, so the search below sees only what was sent from then on.
    // With burning on, settle ends because the handle turns invalid, not because the item rests.
    const uint64_t mark = iw.w().outbox().mark();
    ObjectHandle h = iw.drop({0, 1.5, 0}, "grundel:dirt");
    iw.settle(h);
    bool sound = false, smoke = false;
    for (const engine::OutboxEntry* e : iw.w().outbox().entries_since(mark)) {
      if (e->kind == engine::OutboxEntry::Kind::sound_play && e->a == "carrowby_lava") {
        sound = true;
        EXPECT_DOUBLE_EQ(e->gain, 0.5);
        EXPECT_DOUBLE_EQ(e->max_hear_distance, 6);
      }
      if (e->kind == engine::OutboxEntry::Kind::particle_spawner_add && e->a == "wendrix_smoke.png")
        smoke = true;
    }
    EXPECT_EQ(!h.valid(), destroy);
    EXPECT_EQ(sound, destroy);
    EXPECT_EQ(smoke, destroy);
    if (!destroy) {
      ASSERT_TRUE(h.valid());
      EXPECT_FALSE(item(h)->physical_state);
      EXPECT_NEAR(h.get_pos().y, -2.5 + 0.2 + 0.1 / 99, 1e-6) << "rests on the stone below";
    }
  }
}

// ---- drifting ----

struct DriftCase {
  // One liquid cell with its four horizontal neighbours. The states are liquid levels and matter
  // only for flowing nodes; expected is a unit vector, or zero when nothing pulls.
  const char* what;
  std::string centre;
  uint8_t centre_state;
  // -x, +x, -z, +z; "" leaves stone there.
  std::vector<std::pair<std::string, uint8_t>> sides;
  Vec3 expected;
};

TEST(DroppedItem, DriftDirectionFollowsTheLiquid) {
  const std::string src = "grundel:water_source", flow = "grundel:water_flowing";
  // A pull of 1 on each of two axes has length sqrt(2), so after scaling to length 1 each
  // component is sqrt(0.5), about 0.707.
  const double h = std::sqrt(0.5);
  // A neighbour gives 1 to pull and -1 to push, times the sign of its side. Flowing levels more
  // than 6 apart swap the two. From level 9, a 3 at +x differs by 6 and pulls, giving x = 1; from
  // level 10 the difference is 7, so it pushes and x = -1. From level 2, a 10 at -x is higher but
  // 8 away, so it pulls: 1 * -1 = -1.
  const std::vector<DriftCase> cases{
      {"source towards flowing", src, 0, {{"", 0}, {flow, 7}, {"", 0}, {"", 0}}, {1, 0, 0}},
      {"source beside sources", src, 0, {{src, 0}, {src, 0}, {"", 0}, {"", 0}}, {0, 0, 0}},
      {"away from a source", flow, 5, {{src, 0}, {"", 0}, {"", 0}, {"", 0}}, {1, 0, 0}},
      {"towards a lower level", flow, 5, {{"", 0}, {"", 0}, {"", 0}, {flow, 3}}, {0, 0, 1}},
      {"away from a higher level", flow, 5, {{"", 0}, {"", 0}, {"", 0}, {flow, 7}}, {0, 0, -1}},
      {"far higher counts as lower", flow, 2, {{flow, 10}, {"", 0}, {"", 0}, {"", 0}}, {-1, 0, 0}},
      {"far lower counts as higher", flow, 15, {{"", 0}, {flow, 3}, {"", 0}, {"", 0}}, {-1, 0, 0}},
      {"lower by 6 pulls", flow, 9, {{"", 0}, {flow, 3}, {"", 0}, {"", 0}}, {1, 0, 0}},
      {"lower by 7 pushes", flow, 10, {{"", 0}, {flow, 3}, {"", 0}, {"", 0}}, {-1, 0, 0}},
      {"higher by 6 pushes", flow, 3, {{"", 0}, {"", 0}, {flow, 9}, {"", 0}}, {0, 0, 1}},
      {"higher by 7 pulls", flow, 3, {{"", 0}, {"", 0}, {flow, 10}, {"", 0}}, {0, 0, -1}},
      {"equal levels", flow, 4, {{flow, 4}, {flow, 4}, {flow, 4}, {flow, 4}}, {0, 0, 0}},
      {"two axes, unit length", flow, 5, {{flow, 3}, {"", 0}, {"", 0}, {flow, 3}}, {-h, 0, h}},
      {"opposite pulls cancel", flow, 5, {{flow, 3}, {flow, 3}, {"", 0}, {"", 0}}, {0, 0, 0}},
      {"other liquids count too",
       flow,
       5,
       {{"grundel:lava_flowing", 3}, {"", 0}, {"", 0}, {"", 0}},
       {-1, 0, 0}},
      {"not a liquid", "air", 0, {{flow, 3}, {"", 0}, {"", 0}, {"", 0}}, {0, 0, 0}},
  };
  const Pos c{0, 5, 0};
  // The order must match that of the sides in DriftCase, since both are read with the same index.
  const Pos offsets[] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  ItemWorld iw;
  for (const DriftCase& dc : cases) {
    // Puts stone back over the centre and its neighbours, so no liquid from the previous case is
    // left to pull. Stone itself adds nothing to either axis.
    iw.tw().fill(c - Pos{1, 0, 1}, c + Pos{1, 0, 1}, "grundel:stone");
    iw.w().swap_node(c, dc.centre, dc.centre_state);
    for (int i = 0; i < 4; ++i)
      if (!dc.sides[i].first.empty())
        iw.w().swap_node(c + offsets[i], dc.sides[i].first, dc.sides[i].second);
    const Vec3 d = carrowby::drift_direction(iw.w(), c);
    EXPECT_NEAR(d.x, dc.expected.x, 1e-9) << dc.what;
    EXPECT_NEAR(d.y, 0, 1e-9) << dc.what;
    EXPECT_NEAR(d.z, dc.expected.z, 1e-9) << dc.what;
  }
}

// An unloaded neighbour reads as dirt and gives 0. The source at -x pushes a flowing cell away, -1
// * -1 = 1, and the missing cell at +x must neither add to that nor cancel it.
TEST(DroppedItem, UnloadedNeighboursDoNotPull) {
  engine::test::TestWorld tw(grundel::test::world_options({carrowby::test::package()}));
  tw.ensure_area({0, 0, 0}, {15, 15, 15});
  const Pos c{15, 5, 5};  // +x lies in a block that is not loaded
  tw.set(c, "grundel:water_flowing", 5);
  tw.set(c - Pos{1, 0, 0}, "grundel:water_source");
  EXPECT_EQ(carrowby::drift_direction(tw.w(), c), (Vec3{1, 0, 0}));
}

TEST(DroppedItem, DriftsInFlowingWaterThenLands) {
  ItemWorld iw;
  // A channel along +x, closed at its -x end.
  iw.tw().fill({-4, 0, -1}, {15, 0, 1}, "grundel:stone");
  iw.tw().fill({-4, 1, -1}, {15, 1, -1}, "grundel:stone");
  iw.tw().fill({-4, 1, 1}, {15, 1, 1}, "grundel:stone");
  iw.tw().set({-4, 1, 0}, "grundel:stone");
  iw.tw().set({-3, 1, 0}, "grundel:water_source");
  // The water needs time to spread from the source to x = 1 before the item is dropped there; the
  // assertion that follows stops the test if it has not arrived.
  iw.tw().run_for(30, 0.1);
  ASSERT_EQ(iw.tw().name_at({1, 1, 0}), "grundel:water_flowing");
  ObjectHandle h = iw.drop({1, 1.3, 0}, "grundel:dirt");
  double max_vx = 0;
  // The speed is sampled after every step, because come_to_rest sets it to zero at the end. Where
  // the level falls along +x both neighbours on that axis give 1, and the sum of 2 is scaled back
  // to 1.
  for (int i = 0; i < 400 && h.valid(); ++i) {
    iw.tw().step();
    max_vx = std::max(max_vx, h.get_velocity().x);
    if (!item(h)->physical_state) break;
  }
  ASSERT_TRUE(h.valid());
  EXPECT_NEAR(max_vx, 1.0, 1e-9) << "one node per second away from the source";
  EXPECT_FALSE(item(h)->physical_state);
  EXPECT_GT(h.get_pos().x, 3.0);
  // on_step returns from its flowing-liquid branch before it reaches the landing check, so an item
  // can come to rest only after it has left the current.
  EXPECT_NE(iw.tw().name_at(engine::round_to_node(h.get_pos())), "grundel:water_flowing");
}

// ---- landing, merging, falling again ----

TEST(DroppedItem, LandsAndRests) {
  ItemWorld iw;
  ObjectHandle h = iw.drop({0, 3, 0}, "grundel:dirt 99");
  iw.settle(h);
  ASSERT_TRUE(h.valid());
  EXPECT_FALSE(item(h)->physical_state);
  // A full stack has half a box of 0.2 + 0.1 = 0.3, which on the floor's top face at 0.5 puts its
  // centre at 0.8.
  EXPECT_NEAR(h.get_pos().y, 0.8, 1e-6);
  EXPECT_EQ(h.get_velocity(), Vec3{});
  EXPECT_EQ(h.get_acceleration(), Vec3{});
  EXPECT_FALSE(h.properties()->physical);
  EXPECT_EQ(h.properties()->automatic_rotate, 0);
  const Vec3 at = h.get_pos();
  iw.tw().step(20);
  EXPECT_EQ(h.get_pos(), at);
}

// Steps with `dtime` until the item rests (or is gone), at most `limit` steps.
void settle_at(engine::test::TestWorld& tw, ObjectHandle h, double dtime, int limit = 400) {
  for (int i = 0; i < limit && h.valid(); ++i) {
    tw.step(1, dtime);
    if (item(h) && !item(h)->physical_state) return;
  }
}

TEST(DroppedItem, AReactivatedItemFallsBackOntoTheGround) {
  // Every activation starts with a hop; at some step lengths its top has a vertical speed of
  // exactly 0 right above the ground, which is no landing.
  struct Stack {
    std::string item;
    int count, max;
  };
  const std::vector<Stack> stacks = {{"grundel:dirt", 1, 99},
                                     {"grundel:dirt 50", 50, 99},
                                     {"grundel:dirt 99", 99, 99},
                                     {"grundel:pick_steel", 1, 1}};
  // The hop starts at 2 and loses 10 per second, so its top comes after 0.2 seconds: exactly on a
  // step at 0.05 (four steps) and 0.1 (two), between steps at 0.03 and 0.09. The top is 0.2 above
  // the start. For one dirt that is y = 0.9, and half a node lower, at 0.4, on_step still finds
  // the floor. Only the touching_ground test keeps the item from stopping in mid-air.
  for (double dtime : {0.03, 0.05, 0.09, 0.1}) {
    for (const Stack& st : stacks) {
      SCOPED_TRACE(st.item + " at steps of " + std::to_string(dtime));
      ItemWorld iw;
      const double ground = 0.5 + carrowby::item_size(st.count, st.max);
      ObjectHandle h = iw.drop({0, 3, 0}, st.item);
      settle_at(iw.tw(), h, dtime);
      ASSERT_TRUE(h.valid());
      ASSERT_FALSE(item(h)->physical_state);
      ASSERT_NEAR(h.get_pos().y, ground, 1e-6);

      // Unloaded and loaded again: the block's saved objects come back to life.
      engine::MapBlock* b = iw.w().impl().map->get_block({0, 0, 0});
      ASSERT_NE(b, nullptr);
      engine::ObjectManager& om = iw.w().objects();
      // Depositing saves the item into the block and ends the live object, so the old handle is
      // dead for good and the new object has to be looked up by place. Finding exactly one shows
      // that it was neither lost nor doubled.
      om.deposit_block_objects(*b);
      ASSERT_FALSE(h.valid());
      om.activate_block_objects(*b, 0);
      std::vector<ObjectHandle> back = iw.w().objects_within({0, ground, 0}, 1);
      ASSERT_EQ(back.size(), 1u);
      ObjectHandle again = back[0];
      ASSERT_NE(item(again), nullptr);
      EXPECT_TRUE(item(again)->physical_state) << "it starts with a hop";
      settle_at(iw.tw(), again, dtime);
      ASSERT_TRUE(again.valid());
      EXPECT_FALSE(item(again)->physical_state);
      EXPECT_NEAR(again.get_pos().y, ground, 1e-6) << "it must rest on the ground";
      // More steps after it has come to rest show that the height is stable and not just passed
      // through.
      iw.tw().step(20, dtime);
      EXPECT_NEAR(again.get_pos().y, ground, 1e-6);
    }
  }
}

TEST(DroppedItem, ItemsAtTheVeryEdgeOfTheMapFallAndRestOnTheOutermostNodes) {
  // Inside the limits but past the centre of the outermost node on one axis.
  const std::vector<Vec3> spots = {
      {30927.9, 3, 0}, {-30912.9, 3, 0}, {0, 3, 30927.9}, {0, 3, -30912.9}};
  for (Vec3 spot : spots) {
    SCOPED_TRACE(engine::pos_to_string(spot));
    engine::test::TestWorld tw(grundel::test::world_options({carrowby::test::package()}));
    // Plain rounding would put x = 30927.9 into cell 30928, outside the map. The floor is laid
    // around the cell object_cell gives, because on_step uses the same function to find the node
    // below.
    const Pos cell = engine::object_cell(spot);
    tw.ensure_area(cell - Pos{2, 3, 2}, cell + Pos{2, 3, 2});
    tw.fill({cell.x - 2, 0, cell.z - 2}, {cell.x + 2, 0, cell.z + 2}, "grundel:stone");
    ObjectHandle h = carrowby::spawn_item(tw.w(), spot, ItemStack("grundel:dirt", 99));
    ASSERT_TRUE(h.valid());
    settle_at(tw, h, 0.05);
    ASSERT_TRUE(h.valid());
    EXPECT_FALSE(item(h)->physical_state);
    // Freezing would clear physical_state as well, but higher up. Only the height of a full stack
    // on stone, 0.5 + 0.3, proves a landing.
    EXPECT_NEAR(h.get_pos().y, 0.8, 1e-6);
    EXPECT_DOUBLE_EQ(h.get_pos().x, spot.x);
    EXPECT_DOUBLE_EQ(h.get_pos().z, spot.z);
  }
}

// An unregistered node supports an item whatever its speed, so a single step is enough even though
// the hop has just begun. On a walkable node the item would first have to come down and touch the
// ground.
TEST(DroppedItem, RestsAtOnceOnAnUnregisteredNode) {
  ItemWorld iw;
  const engine::content_t gone = iw.w().registry_mut().intern_unknown("gone:block");
  iw.w().set_node_raw({0, 1, 0}, {gone, 0, 0});
  ObjectHandle h = iw.drop({0, 1.7, 0}, "grundel:dirt");
  iw.tw().step();
  EXPECT_FALSE(item(h)->physical_state);
}

struct MergeCase {
  const char* what;
  std::vector<std::string> resting;  // in the order they are made (ascending ids)
  std::string landing;
  std::vector<std::string> resting_after;
  std::string landing_after;  // "" : used up and removed
};

std::string dirt_with_note(int count, const char* note) {
  ItemStack s("grundel:dirt", count);
  s.meta().set_string("note", note);
  return s.to_string();
}

TEST(DroppedItem, LandingItemsMergeWithRestingOnes) {
  // Each resting stack is filled as far as it goes and the remainder is offered to the next.
  // Landing with 60 on 60 makes 120: the first becomes 99, 21 are left, and a following stack of 5
  // becomes 26. Only names are compared, so stacks with different notes join, and the merged text
  // carries no note.
  const std::vector<MergeCase> cases{
      {"complete merge", {"grundel:dirt 20"}, "grundel:dirt 10", {"grundel:dirt 30"}, ""},
      {"remainder goes on to the next",
       {"grundel:dirt 60", "grundel:dirt 5"},
       "grundel:dirt 60",
       {"grundel:dirt 99", "grundel:dirt 26"},
       ""},
      {"remainder stays when nothing else fits",
       {"grundel:dirt 60"},
       "grundel:dirt 60",
       {"grundel:dirt 99"},
       "grundel:dirt 21"},
      {"full stacks are not offered",
       {"grundel:dirt 99"},
       "grundel:dirt 10",
       {"grundel:dirt 99"},
       "grundel:dirt 10"},
      {"other names never merge",
       {"grundel:sand 5"},
       "grundel:dirt 5",
       {"grundel:sand 5"},
       "grundel:dirt 5"},
      {"metadata is dropped",
       {dirt_with_note(2, "a")},
       dirt_with_note(3, "b"),
       {"grundel:dirt 5"},
       ""},
  };
  for (const MergeCase& mc : cases) {
    ItemWorld iw;
    std::vector<ObjectHandle> rs;
    for (size_t i = 0; i < mc.resting.size(); ++i)
      rs.push_back(iw.resting(0.2 * double(i), 0, mc.resting[i]));
    // The heights are recorded before the drop because a merge lifts the stack that receives.
    std::vector<double> heights;
    for (ObjectHandle r : rs) heights.push_back(r.get_pos().y);
    // Items do not collide with objects, so this one falls past the resting stacks to the floor.
    // The merge search starts only when it lands there.
    ObjectHandle l = iw.drop({0.1, 1.6, 0}, mc.landing);
    iw.settle(l);
    for (size_t i = 0; i < rs.size(); ++i) {
      ASSERT_TRUE(rs[i].valid()) << mc.what;
      EXPECT_EQ(item(rs[i])->itemstring, mc.resting_after[i]) << mc.what;
    }
    if (mc.landing_after.empty()) {
      EXPECT_FALSE(l.valid()) << mc.what;
    } else {
      ASSERT_TRUE(l.valid()) << mc.what;
      EXPECT_EQ(item(l)->itemstring, mc.landing_after) << mc.what;
      EXPECT_FALSE(item(l)->physical_state) << mc.what;
    }
    if (std::string(mc.what) == "complete merge") {
      // The lift is the share of a full stack that was added, times 0.15: 10 of 99 gives about
      // 0.015. The size follows the new total of 30 instead.
      EXPECT_NEAR(rs[0].get_pos().y - heights[0], 10.0 / 99 * 0.15, 1e-9);
      EXPECT_DOUBLE_EQ(rs[0].properties()->visual_size.x, 0.2 + 0.1 * 30 / 99);
      EXPECT_DOUBLE_EQ(rs[0].properties()->collisionbox.max.x, 0.2 + 0.1 * 30 / 99);
    }
    if (std::string(mc.what) == "remainder stays when nothing else fits") {
      // A stack filled to the maximum with something left over gets a fixed size, 0.4 to look at
      // and 0.3 for half the box, so here the two numbers differ. The landing item is sized for
      // its remaining 21, about 0.221.
      EXPECT_DOUBLE_EQ(rs[0].properties()->visual_size.x, 0.4);
      EXPECT_DOUBLE_EQ(rs[0].properties()->collisionbox.max.x, 0.3);
      EXPECT_DOUBLE_EQ(l.properties()->collisionbox.max.x, 0.2 + 0.1 * 21 / 99);
    }
  }
}

// Only an item that is landing looks for others; on_step returns for one already at rest before
// the search. Two stacks within reach of each other therefore stay apart.
TEST(DroppedItem, RestingItemsNeverMergeWithEachOther) {
  ItemWorld iw;
  ObjectHandle a = iw.resting(0, 0, "grundel:dirt 3");
  ObjectHandle b = iw.resting(0.1, 0, "grundel:dirt 4");
  iw.tw().step(20);
  ASSERT_TRUE(a.valid() && b.valid());
  EXPECT_EQ(item(a)->itemstring, "grundel:dirt 3");
  EXPECT_EQ(item(b)->itemstring, "grundel:dirt 4");
}

TEST(DroppedItem, FallsAgainWithoutTurningWhenItsNodeIsDug) {
  ItemWorld iw;
  // A second floor to land on. Its top face is at -2.5, so the single dirt should end near -2.5 +
  // 0.201 = -2.299.
  iw.tw().fill({-4, -3, -4}, {4, -3, 4}, "grundel:stone");
  ObjectHandle h = iw.drop({0, 2, 0}, "grundel:dirt");
  iw.settle(h);
  ASSERT_FALSE(item(h)->physical_state);
  iw.w().remove_node({0, 0, 0});
  iw.tw().step();
  EXPECT_TRUE(item(h)->physical_state);
  EXPECT_TRUE(h.properties()->physical);
  // start_falling restores physics but not the rotation that come_to_rest switched off; only
  // set_item turns that on.
  EXPECT_EQ(h.properties()->automatic_rotate, 0);
  iw.settle(h);
  EXPECT_FALSE(item(h)->physical_state);
  EXPECT_LT(h.get_pos().y, -2.0);
  EXPECT_EQ(h.properties()->automatic_rotate, 0);
}

// ---- punching ----

struct PunchCase {
  const char* what;
  bool by_player;
  std::vector<std::string> main;  // the puncher's "main" before, slot by slot
  std::string carried;
  std::string left;  // "" : taken whole and removed
  int dirt_gained;
};

TEST(DroppedItem, PunchPicksUpWhatFits) {
  std::vector<std::string> full(32, "grundel:stone 99");
  std::vector<std::string> one_gap = full;
  // The one slot with room takes 4 more dirt before it reaches 99, so of 10 punched 6 stay on the
  // ground. The other slots are full of stone and take none.
  one_gap[7] = "grundel:dirt 95";
  const std::vector<PunchCase> cases{
      {"room for all", true, {}, "grundel:dirt 5", "", 5},
      {"partial room", true, one_gap, "grundel:dirt 10", "grundel:dirt 6", 4},
      {"no room", true, full, "grundel:dirt 10", "grundel:dirt 10", 0},
      {"puncher without inventory", false, {}, "grundel:dirt 10", "", 0},
      {"nothing carried", true, {}, "", "", 0},
  };
  for (const PunchCase& pc : cases) {
    ItemWorld iw;
    ObjectHandle puncher;
    engine::Inventory* inv = nullptr;
    if (pc.by_player) {
      puncher = iw.tw().add_player("sam", {2, 1, 0});
      inv = puncher.get_inventory();
      ASSERT_NE(inv, nullptr);
      for (size_t i = 0; i < pc.main.size(); ++i)
        inv->set_stack("main", int(i), ItemStack::parse(pc.main[i]));
    } else {
      // Another dropped item serves as a puncher without an inventory. on_punch then gives the
      // stack to nobody and still removes the item.
      puncher = iw.drop({2, 1, 0}, "grundel:sand");
    }
    auto dirt_count = [&] {
      int n = 0;
      if (inv)
        for (const ItemStack& s : inv->get_list("main"))
          if (s.name() == "grundel:dirt") n += s.count();
      return n;
    };
    const int before = dirt_count();
    ObjectHandle h = iw.resting(0, 0, "grundel:dirt");
    // Written straight into the field, past set_item, so that the empty case can be set up on an
    // item that is otherwise normal.
    item(h)->itemstring = pc.carried;
    const int hp = h.get_hp();
    h.punch(puncher, 10.0, engine::ToolCapabilities{});
    EXPECT_EQ(dirt_count() - before, pc.dirt_gained) << pc.what;
    if (pc.left.empty()) {
      EXPECT_FALSE(h.valid()) << pc.what;
    } else {
      ASSERT_TRUE(h.valid()) << pc.what;
      EXPECT_EQ(item(h)->itemstring, pc.left) << pc.what;
      // The item's hp_max is 1, so the least damage from a punch would destroy the stack left
      // behind.
      EXPECT_EQ(h.get_hp(), hp) << pc.what;
    }
  }
}

TEST(DroppedItem, PlayerPicksItUpWithAPunchFromItsClient) {
  ItemWorld iw;
  ObjectHandle player = iw.tw().add_player("sam", {1.5, 0.5, 0});
  ObjectHandle h = iw.resting(0, 0, "grundel:dirt 12");
  // Here the punch arrives as a client's request, which can be refused with a message, while the
  // cases above punch through the object handle.
  engine::ActionResult r = iw.tw().client("sam").punch_object(h.id());
  EXPECT_TRUE(r) << r.message;
  EXPECT_FALSE(h.valid());
  EXPECT_TRUE(player.get_inventory()->contains_item("main", ItemStack("grundel:dirt", 12)));
}

// ---- saved data ----

struct SavedCase {
  const char* what;
  std::string saved;
  double unloaded;
  std::string itemstring;
  double age;
  std::optional<std::string> dropped_by;
};

TEST(DroppedItem, ActivationReadsSavedDataStrictly) {
  // A record is taken whole or not at all: one field of the wrong kind leaves itemstring empty,
  // dropped_by unset and the age at 0, without even the unloaded time. Text that does not start
  // with "return" is read as a bare item string, and its unloaded time is ignored, so 30 seconds
  // still give age 0. set_item runs last in every case, which is how 70000 becomes 99 and
  // unparsable text becomes empty.
  const std::vector<SavedCase> cases{
      {"full record", "return {age = 12.5, dropped_by = \"sam\", itemstring = \"grundel:dirt 5\"}",
       0, "grundel:dirt 5", 12.5, "sam"},
      {"unloaded time added", "return {age = 12.5, itemstring = \"grundel:dirt\"}", 7,
       "grundel:dirt", 19.5, std::nullopt},
      {"no age: the unloaded time", "return {itemstring = \"grundel:dirt\"}", 7, "grundel:dirt", 7,
       std::nullopt},
      {"bare item string", "grundel:dirt 7", 30, "grundel:dirt 7", 0, std::nullopt},
      {"bare string over the maximum", "grundel:dirt 70000", 0, "grundel:dirt 99", 0, std::nullopt},
      {"bare garbage", "grundel:dirt seven", 0, "", 0, std::nullopt},
      {"unreadable table", "return {itemstring = ", 5, "", 0, std::nullopt},
      {"not a table", "return \"grundel:dirt\"", 5, "", 0, std::nullopt},
      {"item string of the wrong kind", "return {itemstring = 5, age = 3}", 0, "", 0, std::nullopt},
      {"negative age", "return {itemstring = \"grundel:dirt\", age = -3}", 0, "", 0, std::nullopt},
      {"age not finite", "return {itemstring = \"grundel:dirt\", age = 0/0}", 0, "", 0,
       std::nullopt},
      {"age of the wrong kind", "return {itemstring = \"grundel:dirt\", age = \"old\"}", 0, "", 0,
       std::nullopt},
      {"dropper of the wrong kind", "return {itemstring = \"grundel:dirt\", dropped_by = {}}", 0,
       "", 0, std::nullopt},
      {"code is only data", "return os.exit()", 0, "", 0, std::nullopt},
  };
  ItemWorld iw;
  for (const SavedCase& sc : cases) {
    engine::ObjectId id =
        iw.w().objects().spawn_entity({0, 3, 0}, carrowby::ITEM_ENTITY, sc.saved, sc.unloaded);
    ObjectHandle h = iw.w().object(id);
    ASSERT_NE(item(h), nullptr) << sc.what;
    EXPECT_EQ(item(h)->itemstring, sc.itemstring) << sc.what;
    EXPECT_DOUBLE_EQ(item(h)->age, sc.age) << sc.what;
    EXPECT_EQ(item(h)->dropped_by, sc.dropped_by) << sc.what;
    // The hop and gravity are set whatever became of the record, so a rejected one still leaves an
    // item that falls and can expire.
    EXPECT_EQ(h.get_velocity(), (Vec3{0, 2, 0})) << sc.what;
    EXPECT_EQ(h.get_acceleration(), (Vec3{0, -10, 0})) << sc.what;
  }
}

TEST(DroppedItem, SavedDataRoundTrips) {
  ItemWorld iw;
  ObjectHandle h = iw.drop({0, 3, 0}, "grundel:dirt 42");
  item(h)->age = 33.25;
  // Quotes and a line break have to survive being written into the saved text and read back.
  item(h)->dropped_by = "a \"quoted\"\nname";
  const std::string saved = item(h)->on_save();
  ObjectHandle back = iw.w().spawn_entity({0, 3, 0}, carrowby::ITEM_ENTITY, saved);
  ASSERT_NE(item(back), nullptr);
  EXPECT_EQ(item(back)->itemstring, "grundel:dirt 42");
  EXPECT_DOUBLE_EQ(item(back)->age, 33.25);
  EXPECT_EQ(item(back)->dropped_by, item(h)->dropped_by);
}

// An autosave writes an item again only when its digest changes: every field it saves must
// show in it, the age only once it has moved on by half a minute.
TEST(DroppedItem, SavedDigestFollowsWhatIsSaved) {
  struct Case {
    const char* what;
    std::function<void(carrowby::ItemEntity&)> change;
    bool differs;
  };
  // collect is not written by on_save, so changing it must not cause another save. A field added
  // to on_save needs to go into saved_digest as well, and a case here.
  const std::vector<Case> cases{
      {"stack", [](carrowby::ItemEntity& e) { e.itemstring = "grundel:dirt 41"; }, true},
      {"dropper set", [](carrowby::ItemEntity& e) { e.dropped_by = "sam"; }, true},
      {"age past the step", [](carrowby::ItemEntity& e) { e.age += 30; }, true},
      {"age within the step", [](carrowby::ItemEntity& e) { e.age += 1; }, false},
      {"nothing saved", [](carrowby::ItemEntity& e) { e.collect = true; }, false},
  };
  ItemWorld iw;
  for (const Case& c : cases) {
    ObjectHandle h = iw.drop({0, 3, 0}, "grundel:dirt 42");
    ASSERT_NE(item(h), nullptr) << c.what;
    // From 2, one second more stays within the same 30-second step and 30 more reach the next, so
    // both age cases have a definite answer.
    item(h)->age = 2;
    const std::optional<uint64_t> before = item(h)->saved_digest();
    ASSERT_TRUE(before.has_value()) << c.what;
    c.change(*item(h));
    EXPECT_EQ(item(h)->saved_digest() != before, c.differs) << c.what;
  }
  ObjectHandle a = iw.drop({0, 3, 0}, "grundel:dirt 4");
  ObjectHandle b = iw.drop({0, 3, 0}, "grundel:dirt 4");
  // The digest takes in whether a dropper is set before it takes in the name. Without that an
  // empty name and no name could look alike, though on_save writes the field only for the first.
  item(a)->dropped_by = "";
  EXPECT_NE(item(a)->saved_digest(), item(b)->saved_digest()) << "an empty dropper is one";
}

TEST(DroppedItem, ItemWithoutAStackGoesAtTheFirstPunch) {
  ItemWorld iw;
  ObjectHandle player = iw.tw().add_player("sam", {2, 1, 0});
  // The saved text is cut off and cannot be read, so the item carries nothing and stays invisible.
  // on_punch skips the inventory for an empty itemstring and removes the object.
  ObjectHandle h = iw.w().spawn_entity({0, 3, 0}, carrowby::ITEM_ENTITY, "return {");
  ASSERT_TRUE(h.valid());
  EXPECT_FALSE(h.properties()->is_visible);
  h.punch(player, 10.0, engine::ToolCapabilities{});
  EXPECT_FALSE(h.valid());
  EXPECT_TRUE(player.get_inventory()->is_empty("main"));
}

// Punches never hurt it, but a direct health loss (an explosion's) does: at 0 it is gone.
TEST(DroppedItem, DirectHealthLossReachesIt) {
  ItemWorld iw;
  ObjectHandle h = iw.drop({0, 3, 0}, "grundel:dirt 4");
  ASSERT_TRUE(h.valid());
  // No step runs between the loss and the check: the object must be gone as soon as set_hp
  // returns.
  h.set_hp(0);
  EXPECT_FALSE(h.valid());
}

}  // namespace
