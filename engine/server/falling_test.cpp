/*
 * Runs falling and attached nodes in small worlds built cell by cell, stepping until things have
 * settled and then reading the map, the falling objects and the drops. The node-drop handler is
 * swapped for one that writes into a shared list, so a test can tell a node that landed from one
 * that became items. The last test feeds saved text to bare entities with no world at all.
 */
#include "engine/server/falling.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/inventory/metadata.h"
#include "engine/objects/objects.h"
#include "engine/server/services.h"
#include "engine/server/sim.h"
#include "engine/server/sim_test_util.h"

namespace engine {
namespace {

using test::TestWorld;

struct Dropped {
  Pos p;
  std::string item;
};
using Drops = std::shared_ptr<std::vector<Dropped>>;

// The fixture package plus "simtest:hanger" (attached with value 2, wall-mounted), with the
// node-drop handler replaced by a recorder.
test::TestWorldOptions world_recording(Drops drops) {
  return simtest::options([drops](Loader& l) {
    NodeDef hanger;
    hanger.walkable = false;
    hanger.paramtype2 = StateUse::wallmounted;
    hanger.groups = {{"attached_node", 2}};
    l.register_node("hanger", hanger);
    // The recorder shares ownership of the list, so it stays valid however long the world keeps
    // the handler.
    l.services().node_drop = [drops](World&, Pos p, const std::vector<ItemStack>& items,
                                     ObjectHandle) {
      for (const ItemStack& s : items) drops->push_back({p, s.name()});
    };
  });
}

// Looks no further than 100 from the origin, so tests that count must stay near it.
size_t falling_objects(World& w) {
  size_t n = 0;
  for (ObjectHandle h : w.objects_within({0, 0, 0}, 100))
    if (h.entity_name() == FALLING_NODE_ENTITY) ++n;
  return n;
}

TEST(Falling, AColumnOverAirFallsAndLandsStacked) {
  auto drops = std::make_shared<std::vector<Dropped>>();
  TestWorld tw(world_recording(drops));
  tw.fill({-2, 0, -2}, {2, 0, 2}, "test:stone");
  tw.fill({0, 5, 0}, {0, 7, 0}, "test:sand");
  tw.step();
  // The first step may release more than one node of the column, as batches follow each other
  // within the budget, hence at least one.
  EXPECT_GE(falling_objects(tw.w()), 1u);
  EXPECT_EQ(tw.name_at({0, 5, 0}), "air");
  // Each of the three falls four cells, from 5 to 1 up to 7 to 3, which takes about 0.9 seconds at
  // 9.81, well inside this run even for those that start later.
  tw.run_for(3);
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(tw.name_at({0, y, 0}), "test:sand") << y;
  for (int y = 4; y <= 7; ++y) EXPECT_EQ(tw.name_at({0, y, 0}), "air") << y;
  EXPECT_EQ(falling_objects(tw.w()), 0u);
  EXPECT_TRUE(drops->empty());
}

TEST(Falling, SupportedNodesStay) {
  auto drops = std::make_shared<std::vector<Dropped>>();
  TestWorld tw(world_recording(drops));
  tw.set({0, 0, 0}, "test:stone");
  tw.set({0, 1, 0}, "test:sand");
  // This column is set from the top down, over air at first; the queue is only checked at the
  // step, when the dirt is there.
  tw.set({3, 1, 0}, "test:sand");
  tw.set({3, 0, 0}, "test:sand");
  tw.set({3, -1, 0}, "test:dirt");
  tw.step(10);
  EXPECT_EQ(tw.name_at({0, 1, 0}), "test:sand");
  EXPECT_EQ(tw.name_at({3, 1, 0}), "test:sand");
  EXPECT_EQ(falling_objects(tw.w()), 0u);
}

TEST(Falling, MetadataTravelsWithTheNode) {
  auto drops = std::make_shared<std::vector<Dropped>>();
  TestWorld tw(world_recording(drops));
  World& w = tw.w();
  tw.set({0, 0, 0}, "test:stone");
  tw.set({0, 2, 0}, "test:stone");
  tw.set({0, 3, 0}, "test:sand");
  w.meta({0, 3, 0})->set_string("owner", "sam");
  ASSERT_TRUE(w.remove_node({0, 2, 0}));
  tw.run_for(2);
  EXPECT_EQ(tw.name_at({0, 1, 0}), "test:sand");
  ASSERT_NE(w.find_meta({0, 1, 0}), nullptr);
  EXPECT_EQ(w.find_meta({0, 1, 0})->get_string("owner"), "sam");
  EXPECT_EQ(w.find_meta({0, 3, 0}), nullptr);
}

TEST(Falling, LandingInAnOccupiedCellDropsTheNode) {
  auto drops = std::make_shared<std::vector<Dropped>>();
  TestWorld tw(world_recording(drops));
  tw.set({0, 0, 0}, "test:stone");
  tw.set({0, 1, 0}, "test:torch", 1);  // not walkable, not buildable-to
  // The sand passes through the torch, which is not walkable, and comes to rest on the stone, so
  // it stops in the torch's cell at height 1.
  tw.set({0, 4, 0}, "test:sand");
  tw.run_for(2);
  EXPECT_EQ(tw.name_at({0, 1, 0}), "test:torch");
  ASSERT_EQ(drops->size(), 1u);
  EXPECT_EQ((*drops)[0].item, "test:sand");
  EXPECT_EQ((*drops)[0].p, (Pos{0, 1, 0}));
  EXPECT_EQ(falling_objects(tw.w()), 0u);
}

TEST(Falling, CheckForFallingActsAtOnce) {
  auto drops = std::make_shared<std::vector<Dropped>>();
  TestWorld tw(world_recording(drops));
  World& w = tw.w();
  tw.set({0, 2, 0}, "test:stone");
  tw.set({0, 3, 0}, "test:sand");
  ASSERT_TRUE(w.set_node_raw({0, 2, 0}, Node{CONTENT_AIR, 0, 0}));
  // No step follows, so the queue is not drained here: the fall has to come from this call alone.
  w.check_for_falling({0, 2, 0});
  EXPECT_EQ(tw.name_at({0, 3, 0}), "air");
  EXPECT_EQ(falling_objects(w), 1u);
}

TEST(Falling, SpawnFallingNodeTakesAnyNodeButAir) {
  auto drops = std::make_shared<std::vector<Dropped>>();
  TestWorld tw(world_recording(drops));
  World& w = tw.w();
  tw.ensure_area({0, 0, 0}, {15, 15, 15});
  EXPECT_FALSE(w.spawn_falling_node({1, 5, 1}));
  EXPECT_FALSE(w.spawn_falling_node({1000, 5, 1})) << "not loaded";
  tw.set({1, 5, 1}, "test:stone", 0);
  EXPECT_TRUE(w.spawn_falling_node({1, 5, 1}));
  EXPECT_EQ(tw.name_at({1, 5, 1}), "air");
  auto objs = w.objects_within({1, 5, 1}, 0.5);
  ASSERT_EQ(objs.size(), 1u);
  auto* e = objs[0].entity_as<FallingNodeEntity>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->node_name(), "test:stone");
}

TEST(Attached, NodesDropWhenTheirSupportGoes) {
  struct Case {
    const char* what;
    const char* node;
    uint8_t state;
    Pos support;  // offset of the node it hangs on
    Pos other;    // offset of a neighbour whose loss does not matter
  };
  // State picks the support for a torch: 1 is below, 2 is the neighbour at +x, 0 is above. The
  // hanger with state 2 would hang on +x too, if value 2 did not send it below.
  std::vector<Case> cases = {
      {"on the floor", "test:torch", 1, {0, -1, 0}, {1, 0, 0}},
      {"on a wall", "test:torch", 2, {1, 0, 0}, {0, -1, 0}},
      {"on the ceiling", "test:torch", 0, {0, 1, 0}, {0, -1, 0}},
      {"value 2 ignores the facing", "simtest:hanger", 2, {0, -1, 0}, {1, 0, 0}},
  };
  const Pos p{5, 5, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto drops = std::make_shared<std::vector<Dropped>>();
    TestWorld tw(world_recording(drops));
    World& w = tw.w();
    tw.set(p + c.support, "test:stone");
    tw.set(p + c.other, "test:stone");
    tw.set(p, c.node, c.state);
    tw.step(2);
    ASSERT_EQ(tw.name_at(p), c.node);
    // Both neighbours are there at first; the loss of the other one must change nothing, so the
    // later drop can only come from the support.
    ASSERT_TRUE(w.remove_node(p + c.other));
    tw.step(2);
    EXPECT_EQ(tw.name_at(p), c.node);
    EXPECT_TRUE(drops->empty());
    ASSERT_TRUE(w.remove_node(p + c.support));
    tw.step();
    EXPECT_EQ(tw.name_at(p), "air");
    ASSERT_EQ(drops->size(), 1u);
    EXPECT_EQ((*drops)[0].item, c.node);
    EXPECT_EQ((*drops)[0].p, p);
  }
}

TEST(FallingNodeEntity, SavedFormRoundTripsAndBadDataCarriesNothing) {
  FallingNodeEntity e;
  std::string saved = falling_node_saved("test:sand", 3, "some meta");
  e.on_activate(saved, 0);
  EXPECT_EQ(e.node_name(), "test:sand");
  EXPECT_EQ(e.node_state(), 3);
  EXPECT_EQ(e.meta_text(), "some meta");
  EXPECT_EQ(e.on_save(), saved);

  struct Bad {
    const char* text;
    const char* name;  // what it carries afterwards
    int state;
  };
  // A name that is not a string rejects the whole table, while a bad state or metadata is replaced
  // alone: 300 and -1 give 0, and the metadata table in the last row still leaves state 2.
  for (const Bad& b :
       std::vector<Bad>{{"not a table at all", "", 0},
                        {"return {state = 4}", "", 0},
                        {"return {name = 7}", "", 0},
                        {"return {name = \"x:y\", state = 300}", "x:y", 0},
                        {"return {name = \"x:y\", state = -1}", "x:y", 0},
                        {"return {name = \"x:y\", state = 2, meta = {}}", "x:y", 2}}) {
    SCOPED_TRACE(b.text);
    FallingNodeEntity f;
    f.on_activate(b.text, 0);
    EXPECT_EQ(f.node_name(), b.name);
    EXPECT_EQ(f.node_state(), b.state);
    EXPECT_EQ(f.meta_text(), "");
  }
}

}  // namespace
}  // namespace engine
