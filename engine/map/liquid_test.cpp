#include "engine/map/liquid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/map/map.h"

namespace engine {
namespace {

struct LiquidSpec {
  std::string name;  // "test:<name>" source, "test:<name>_flowing"
  int range = 8;
  int viscosity = 0;
  bool renewable = true;
};

// The loaded area: blocks -1..1 on x and z, -1..0 on y.
constexpr int kLo = -16, kHi = 31, kTop = 15;

class LiquidTest : public ::testing::Test {
 protected:
  void SetUp() override { build(); }

  // A fresh registry, map and simulator (tables of cases rebuild between cases).
  void build() {
    sim.reset();
    map.reset();
    reg_ptr = std::make_unique<Registry>();
    Registry& reg = *reg_ptr;
    NodeDef stone;
    stone.walkable = true;
    reg.register_node("test:stone", stone);
    NodeDef plant;
    plant.walkable = false;
    plant.buildable_to = true;
    plant.floodable = true;
    reg.register_node("test:plant", plant);
    for (const LiquidSpec& l : {LiquidSpec{"water"}, LiquidSpec{"short", 3},
                                LiquidSpec{"slow", 8, 1}, LiquidSpec{"dead", 8, 0, false}}) {
      NodeDef src;
      src.walkable = false;
      src.buildable_to = true;
      src.liquidtype = LiquidType::source;
      src.liquid_alternative_source = "test:" + l.name;
      src.liquid_alternative_flowing = "test:" + l.name + "_flowing";
      src.liquid_range = l.range;
      src.liquid_viscosity = l.viscosity;
      src.liquid_renewable = l.renewable;
      NodeDef flow = src;
      flow.liquidtype = LiquidType::flowing;
      flow.paramtype2 = StateUse::flowingliquid;
      reg.register_node("test:" + l.name, src);
      reg.register_node("test:" + l.name + "_flowing", flow);
    }
    // A still source that is its own flowing form and reaches nowhere (a cobweb).
    NodeDef web;
    web.walkable = false;
    web.liquidtype = LiquidType::source;
    web.liquid_alternative_source = web.liquid_alternative_flowing = "test:web";
    web.liquid_range = 0;
    web.liquid_viscosity = 11;
    web.liquid_renewable = false;
    reg.register_node("test:web", web);
    reg.freeze();
    map = std::make_unique<Map>(reg);
    map->refresh_features();
    // Air with a stone floor at y = 0; cells at y >= 1 are open.
    for (int bx = -1; bx <= 1; ++bx)
      for (int by = -1; by <= 0; ++by)
        for (int bz = -1; bz <= 1; ++bz) map->create_block({bx, by, bz}, Node{CONTENT_AIR, 0, 0});
    fill({kLo, 0, kLo}, {kHi, 0, kHi}, "test:stone");
    sim = std::make_unique<LiquidSim>(*map, reg);
  }

  content_t id(const std::string& name) const { return reg_ptr->id(name); }
  void fill(Pos a, Pos b, const std::string& name) {
    for (int z = a.z; z <= b.z; ++z)
      for (int y = a.y; y <= b.y; ++y)
        for (int x = a.x; x <= b.x; ++x) map->set_node_raw({x, y, z}, Node{id(name), 0, 0});
  }
  void set(Pos p, const std::string& name, uint8_t state = 0) {
    ASSERT_TRUE(map->set_node_raw(p, Node{id(name), 0, state}));
  }
  Node at(Pos p) const { return map->get_node_or_ignore(p); }
  std::string name_at(Pos p) const { return reg_ptr->name(at(p).content); }
  // The flowing level at p, -1 when it holds no flowing node of that liquid.
  int level(Pos p, const std::string& liquid) const {
    Node n = at(p);
    if (n.content != id("test:" + liquid + "_flowing")) return -1;
    return n.state & LIQUID_LEVEL_MASK;
  }
  void runs(int n, int budget = 100000) {
    for (int i = 0; i < n; ++i) sim->step(1.0, budget);
  }
  int count_flowing(const std::string& liquid) const {
    int c = 0;
    for (int z = kLo; z <= kHi; ++z)
      for (int y = kLo; y <= kTop; ++y)
        for (int x = kLo; x <= kHi; ++x)
          if (at({x, y, z}).content == id("test:" + liquid + "_flowing")) ++c;
    return c;
  }

  std::unique_ptr<Registry> reg_ptr;
  std::unique_ptr<Map> map;
  std::unique_ptr<LiquidSim> sim;
};

TEST_F(LiquidTest, SpreadsToItsRangeOnFlatGroundAndStops) {
  struct Case {
    std::string liquid;
    int range;
  };
  for (const Case& c : std::vector<Case>{{"water", 8}, {"short", 3}}) {
    SCOPED_TRACE(c.liquid);
    build();
    set({0, 1, 0}, "test:" + c.liquid);
    runs(c.range + 2);
    for (int d = 1; d <= c.range + 1; ++d) {
      int want = d <= c.range ? 8 - d : -1;
      EXPECT_EQ(level({d, 1, 0}, c.liquid), want) << "distance " << d;
      EXPECT_EQ(level({-d, 1, 0}, c.liquid), want) << "distance -" << d;
      EXPECT_EQ(level({0, 1, d}, c.liquid), want) << "distance z" << d;
      EXPECT_EQ(level({0, 1, -d}, c.liquid), want) << "distance -z" << d;
    }
    // Diagonal cells count their steps around the corner.
    EXPECT_EQ(level({1, 1, 1}, c.liquid), 6);
    // Nothing climbs or crosses the floor.
    EXPECT_EQ(at({1, 2, 0}).content, CONTENT_AIR);
    EXPECT_EQ(name_at({1, 0, 0}), "test:stone");
    int spread = count_flowing(c.liquid);
    runs(3);
    EXPECT_EQ(count_flowing(c.liquid), spread);
    EXPECT_EQ(sim->queued(), 0u);
  }
}

TEST_F(LiquidTest, SpreadsOneCellPerSecondOfGameTime) {
  set({0, 1, 0}, "test:water");
  for (int i = 0; i < 19; ++i) sim->step(0.05, 100000);
  EXPECT_EQ(level({1, 1, 0}, "water"), -1) << "no run before a full second";
  sim->step(0.05, 100000);
  EXPECT_EQ(level({1, 1, 0}, "water"), 7);
  EXPECT_EQ(level({2, 1, 0}, "water"), -1);
  sim->step(1.0, 100000);
  EXPECT_EQ(level({2, 1, 0}, "water"), 6);
}

TEST_F(LiquidTest, FallsDownAStepAndSpreadsBelow) {
  // The floor drops by one from x = 3 on.
  fill({3, 0, kLo}, {kHi, 0, kHi}, "air");
  fill({3, -1, kLo}, {kHi, -1, kHi}, "test:stone");
  set({0, 1, 0}, "test:water");
  runs(10);
  EXPECT_EQ(level({2, 1, 0}, "water"), 6);
  // The cell over the edge can fall, so it does not feed sideways.
  EXPECT_EQ(level({3, 1, 0}, "water"), 5);
  EXPECT_EQ(at({4, 1, 0}).content, CONTENT_AIR);
  // Every liquid cell over the edge pours down.
  for (int z = -3; z <= 3; ++z) {
    Node fell = at({3, 0, z});
    EXPECT_EQ(fell.content, id("test:water_flowing")) << z;
    EXPECT_EQ(fell.state, LIQUID_FALLING | 7) << z;
  }
  EXPECT_EQ(level({4, 0, 0}, "water"), 6);
  EXPECT_EQ(level({5, 0, 0}, "water"), 5);
}

TEST_F(LiquidTest, SourceInTheAirFormsAFallingColumn) {
  fill({kLo, 0, kLo}, {kHi, 0, kHi}, "air");
  fill({kLo, -10, kLo}, {kHi, -10, kHi}, "test:stone");
  set({0, 5, 0}, "test:water");
  runs(20);
  for (int y = -9; y <= 4; ++y) {
    Node n = at({0, y, 0});
    EXPECT_EQ(n.content, id("test:water_flowing")) << "y " << y;
    EXPECT_TRUE(n.state & LIQUID_FALLING) << "y " << y;
  }
  // A source feeds its sides even in the air; those cells fall rather than spread on.
  EXPECT_EQ(level({1, 5, 0}, "water"), 7);
  EXPECT_EQ(at({2, 5, 0}).content, CONTENT_AIR);
  EXPECT_EQ(at({1, 4, 0}).state, LIQUID_FALLING | 7);
  // Where the columns land they spread.
  EXPECT_EQ(level({2, -9, 0}, "water"), 6);
  EXPECT_EQ(level({3, -9, 0}, "water"), 5);
}

TEST_F(LiquidTest, RemovingTheSourceDrainsEverything) {
  set({0, 1, 0}, "test:water");
  runs(10);
  ASSERT_GT(count_flowing("water"), 100);
  set({0, 1, 0}, "air");
  runs(30);
  EXPECT_EQ(count_flowing("water"), 0);
  EXPECT_EQ(sim->queued(), 0u);
}

TEST_F(LiquidTest, ARunOfManyQueuedCellsDrainsInFull) {
  // More cells than a run sorts one by one: the large sort is taken.
  for (int y = 1; y <= 8; ++y)
    for (int z = kLo; z <= kHi; ++z)
      for (int x = kLo; x <= kHi; ++x) set({x, y, z}, "test:water_flowing", 7);
  ASSERT_GT(sim->queued(), 16384u);
  runs(40);
  EXPECT_EQ(count_flowing("water"), 0);
  EXPECT_EQ(sim->queued(), 0u);
}

TEST_F(LiquidTest, RenewableSourcesFormBetweenTwoSources) {
  struct Case {
    std::string liquid;
    bool hole_below;
    bool want_source;
  };
  for (const Case& c :
       std::vector<Case>{{"water", false, true}, {"dead", false, false}, {"water", true, false}}) {
    SCOPED_TRACE(c.liquid + (c.hole_below ? " over a hole" : ""));
    build();
    if (c.hole_below) set({1, 0, 0}, "air");
    set({0, 1, 0}, "test:" + c.liquid);
    set({2, 1, 0}, "test:" + c.liquid);
    runs(4);
    EXPECT_EQ(name_at({1, 1, 0}) == "test:" + c.liquid, c.want_source) << name_at({1, 1, 0});
  }
}

TEST_F(LiquidTest, ViscousLiquidMovesEverySecondRun) {
  set({0, 1, 0}, "test:water");
  set({0, 1, 8}, "test:slow");
  runs(4);
  EXPECT_EQ(level({-4, 1, 0}, "water"), 4);
  EXPECT_EQ(level({-2, 1, 8}, "slow"), 6);
  EXPECT_EQ(level({-3, 1, 8}, "slow"), -1);
}

TEST_F(LiquidTest, SourceThatIsItsOwnFlowingFormWithRangeZeroStaysPut) {
  set({0, 1, 0}, "test:web", 0);
  set({2, 1, 0}, "test:web", 0);
  set({0, 6, 0}, "test:web", 0);  // in the air
  set({1, 1, 3}, "test:plant");
  set({0, 1, 3}, "test:web", 0);
  runs(40);
  int webs = 0;
  for (int z = kLo; z <= kHi; ++z)
    for (int y = kLo; y <= kTop; ++y)
      for (int x = kLo; x <= kHi; ++x)
        if (at({x, y, z}).content == id("test:web")) ++webs;
  EXPECT_EQ(webs, 4);
  for (Pos p : {Pos{0, 1, 0}, Pos{2, 1, 0}, Pos{0, 6, 0}, Pos{0, 1, 3}}) {
    EXPECT_EQ(name_at(p), "test:web");
    EXPECT_EQ(at(p).state, 0);
  }
  EXPECT_EQ(name_at({1, 1, 0}), "air");
  EXPECT_EQ(name_at({0, 5, 0}), "air");
  EXPECT_EQ(name_at({1, 1, 3}), "test:plant");
}

TEST_F(LiquidTest, FloodsFloodableNodesWithoutAWorld) {
  set({2, 1, 0}, "test:plant");
  set({0, 1, 0}, "test:water");
  ASSERT_NE(map->meta({2, 1, 0}, true), nullptr);
  ASSERT_TRUE(map->timer_set({2, 1, 0}, 5.0));
  runs(3);
  EXPECT_EQ(level({2, 1, 0}, "water"), 6);
  EXPECT_EQ(map->find_meta({2, 1, 0}), nullptr);
  EXPECT_EQ(map->timer({2, 1, 0}), nullptr);
  // Solid nodes stop it.
  set({0, 1, 3}, "test:stone");
  runs(2);
  EXPECT_EQ(name_at({0, 1, 3}), "test:stone");
}

TEST_F(LiquidTest, SmallBudgetsReachTheSameState) {
  set({0, 1, 0}, "test:water");
  runs(10);
  std::vector<Node> big;
  for (int z = -10; z <= 10; ++z)
    for (int x = -10; x <= 10; ++x) big.push_back(at({x, 1, z}));

  build();
  set({0, 1, 0}, "test:water");
  // Five cells per step: runs stretch over many steps, but a new one only starts once a
  // second has passed and the last run is done.
  uint64_t steps = 0;
  while (sim->runs() < 10 || sim->queued() > 0) {
    sim->step(0.25, 5);
    ASSERT_LT(++steps, 100000u);
  }
  EXPECT_GT(steps, 40u);
  size_t i = 0;
  for (int z = -10; z <= 10; ++z)
    for (int x = -10; x <= 10; ++x, ++i) EXPECT_EQ(at({x, 1, z}), big[i]) << x << "," << z;
}

TEST_F(LiquidTest, NeverWritesIntoUnloadedBlocks) {
  // The loaded area ends at x = 31; water at its edge stays inside.
  set({31, 1, 0}, "test:water");
  runs(3);
  EXPECT_EQ(level({30, 1, 0}, "water"), 7);
  EXPECT_FALSE(map->is_loaded({32, 1, 0}));
  EXPECT_EQ(map->get_block({2, 0, 0}), nullptr);
}

}  // namespace
}  // namespace engine
