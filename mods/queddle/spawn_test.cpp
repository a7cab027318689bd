// Spawn rules: a column above one jungle leaf, a rule with chance 1, each test of the rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/settings.h"
#include "engine/server/outbox.h"
#include "mods/queddle/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using queddle::test::CreatureWorld;

struct Rule {
  std::string name = "qtest:animal";
  int max_light = 15, min_light = 0, active_object_count = 3, max_height = 31000;
  queddle::SpawnFn spawn_func;
};

Rule rule_with(const std::function<void(Rule&)>& change) {
  Rule r;
  change(r);
  return r;
}

engine::PackageInfo rule_package(Rule r) {
  auto load = [r](engine::Loader& l) {
    queddle::register_spawn(l, r.name, {"grundel:jungleleaves"}, r.max_light, r.min_light, 1,
                            r.active_object_count, r.max_height, r.spawn_func);
  };
  return {"qspawn", load, {"queddle", "qtest"}, {}, ""};
}

const Pos leaf{0, 1, 0};

// A world whose one spawn node is a placed jungle leaf on the floor at `leaf`.
struct Column {
  CreatureWorld cw;
  explicit Column(Rule r = {}, queddle::test::Settings settings = {})
      : cw(std::move(settings), {rule_package(std::move(r))}) {
    cw.tw().set(leaf, "grundel:jungleleaves", 1);  // placed by a player: it never decays
  }
  queddle::State& state() { return cw.w().package_state<queddle::State>(); }
  // Runs until the leaf's block had its turn of the spawn action once (its turn comes within
  // the second interval of 30 s); the creatures of `name` that appeared over the leaf.
  int run(const std::string& name = "qtest:animal") {
    cw.tw().run_for(60.5);
    return count(name);
  }
  int count(const std::string& name = "qtest:animal") {
    int n = 0;
    for (const ObjectHandle& o : cw.w().objects_within(Vec3(leaf), 4)) n += o.entity_name() == name;
    return n;
  }
};

TEST(CreatureSpawn, AddsThreeNodesAboveTheNode) {
  Column c;
  EXPECT_EQ(c.state().spawning_queddle.at("qtest:animal"), true);
  EXPECT_FALSE(c.state().min_dist);
  c.cw.tw().run_for(29.9);
  EXPECT_EQ(c.count(), 0);
  c.cw.tw().run_for(30.2);
  EXPECT_EQ(c.count(), 1);
  const ObjectHandle h = c.cw.w().objects_within(Vec3(leaf), 4).at(0);
  // It dropped from three above onto the leaf.
  EXPECT_NEAR(h.get_pos().x, 0, 1e-9);
  EXPECT_LT(h.get_pos().y, 4);
  // The bounds took their defaults at the first spawn.
  ASSERT_TRUE(c.state().min_dist && c.state().max_dist);
  EXPECT_EQ(c.state().min_dist->x, -1);
  EXPECT_EQ(c.state().max_dist->z, 33000);
  // Nothing announced unless asked.
  EXPECT_TRUE(c.cw.w().outbox().of_kind(engine::OutboxEntry::Kind::chat).empty());
}

TEST(CreatureSpawn, EachFailingTestStopsIt) {
  struct Case {
    std::string what;
    Rule rule;
    std::function<void(Column&)> setup;
    int spawned;
  };
  auto solid_at = [](int dy) {
    return [dy](Column& c) { c.cw.tw().set(leaf + Pos{0, dy, 0}, "grundel:stone"); };
  };
  const Case cases[] = {
      {"too many objects around", rule_with([](Rule& r) { r.active_object_count = 0; }),
       [](Column& c) { c.cw.spawn("qtest:animal", 10, 10); }, 0},
      {"objects up to the limit", rule_with([](Rule& r) { r.active_object_count = 1; }),
       [](Column& c) { c.cw.spawn("qtest:animal", 10, 10); }, 1},
      {"name removed", {}, [](Column& c) { c.state().spawning_queddle.erase("qtest:animal"); }, 0},
      {"name switched off",
       {},
       [](Column& c) { c.state().spawning_queddle["qtest:animal"] = false; },
       0},
      {"too bright", rule_with([](Rule& r) { r.max_light = 14; }), nullptr, 0},
      {"too dark", rule_with([](Rule& r) { r.min_light = 16; }), nullptr, 0},
      {"too high", rule_with([](Rule& r) { r.max_height = 1; }), nullptr, 0},
      {"just high enough", rule_with([](Rule& r) { r.max_height = 2; }), nullptr, 1},
      {"solid above", {}, solid_at(1), 0},
      {"solid two above", {}, solid_at(2), 1},
      {"solid three above", {}, solid_at(3), 0},
      {"inside the distance bounds",
       {},
       [](Column& c) {
         c.state().min_dist = queddle::Bounds{0, 0};
         c.state().max_dist = queddle::Bounds{0, 0};
       },
       1},
      {"nearer the origin than min_dist",
       {},
       [](Column& c) {
         c.state().min_dist = queddle::Bounds{1, 0};
       },
       0},
      {"farther than max_dist",
       {},
       [](Column& c) {
         c.state().max_dist = queddle::Bounds{33000, -1};
       },
       0},
      {"spawn_func says no", rule_with([](Rule& r) {
         r.spawn_func = [](engine::World&, Pos, engine::Node) { return false; };
       }),
       nullptr, 0},
  };
  for (const Case& cs : cases) {
    Column c(cs.rule);
    if (cs.setup) cs.setup(c);
    EXPECT_EQ(c.run(), cs.spawned) << cs.what;
  }
}

TEST(CreatureSpawn, SpawnFuncSeesTheSpawnPositionAndTheNode) {
  Pos seen_pos;
  std::string seen_node;
  Rule r;
  r.spawn_func = [&](engine::World& w, Pos p, engine::Node n) {
    seen_pos = p;
    seen_node = w.node_name(n);
    return true;
  };
  Column c(r);
  EXPECT_EQ(c.run(), 1);
  EXPECT_EQ(seen_pos, (Pos{0, 4, 0}));
  EXPECT_EQ(seen_node, "grundel:jungleleaves");
}

TEST(CreatureSpawn, UnloadedCellsAboveCountAsSolid) {
  CreatureWorld cw;
  // The loaded area ends at y = 31.
  EXPECT_TRUE(queddle::is_solid(cw.w(), {0, 32, 0}));
  EXPECT_TRUE(queddle::is_solid(cw.w(), {0, 0, 0}));
  EXPECT_FALSE(queddle::is_solid(cw.w(), {0, 1, 0}));
  cw.tw().set({0, 1, 0}, "grundel:water_source");
  EXPECT_FALSE(queddle::is_solid(cw.w(), {0, 1, 0}));
  // A leaf at the top of the loaded map: no light is known above it.
  Column c;
  c.cw.tw().set({5, 31, 5}, "grundel:jungleleaves", 1);
  c.cw.tw().run_for(60.5);
  EXPECT_TRUE(c.cw.w().objects_within({5, 31, 5}, 4).empty());
}

TEST(CreatureSpawn, AnnouncedInChatWhenAsked) {
  Column c({}, {{"display_mob_spawn", "true"}});
  ObjectHandle sam = c.cw.player("sam", 200, 200);
  EXPECT_EQ(c.run(), 1);
  EXPECT_EQ(c.cw.w().outbox().chats_to("sam"),
            std::vector<std::string>{"[queddle] Add qtest:animal at (0,4,0)"});
  (void)sam;
}

TEST(CreatureSpawn, PeacefulModeAddsAndAnnouncesNothing) {
  Column c(rule_with([](Rule& r) { r.name = "qtest:monster"; }),
           {{"display_mob_spawn", "true"}, {"only_peaceful_queddle", "true"}});
  EXPECT_EQ(c.run("qtest:monster"), 0);
  EXPECT_TRUE(c.cw.w().outbox().of_kind(engine::OutboxEntry::Kind::chat).empty());
}

TEST(CreatureSpawn, FreshSpawnsAreToughestReloadedTheyHealToTheirPlace) {
  Column c(rule_with([](Rule& r) { r.name = "queddle:spider"; }));
  const Pos far{15000, 1, 0};
  c.cw.tw().ensure_area(far - Pos{16, 16, 16}, far + Pos{16, 16, 16});
  c.cw.tw().set(far - Pos{0, 1, 0}, "grundel:stone");
  c.cw.tw().set(far, "grundel:jungleleaves", 1);
  // Looked at every half second until the leaf's block had its turn (within the second
  // interval of 30 s), so that the spider is seen fresh.
  std::vector<ObjectHandle> found;
  for (int i = 0; i < 121 && found.empty(); ++i) {
    c.cw.tw().run_for(0.5);
    for (const ObjectHandle& o : c.cw.w().objects_within(Vec3(far), 4))
      if (o.entity_name() == "queddle:spider") found.push_back(o);
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get_hp(), 45);
  ObjectHandle back = c.cw.reload(found[0], 1);
  ASSERT_TRUE(back.valid());
  EXPECT_EQ(back.get_hp(), 37);
}

}  // namespace
