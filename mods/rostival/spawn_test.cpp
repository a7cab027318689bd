// Natural spawning: one placed jungle leaf on the floor, a rule with chance 1, each of the
// rule's tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mods/rostival/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using pemdrow::test::MobWorld;

struct Rule {
  std::vector<std::string> nodes{"grundel:jungleleaves"};
  int max_light = 20, min_light = 0, active_object_count = 0, max_height = 31000;
  std::optional<bool> day;
};

engine::PackageInfo rule_package(Rule r) {
  auto load = [r](engine::Loader& l) {
    pemdrow::register_spawn(l, "ptest:still", r.nodes, r.max_light, r.min_light, 1,
                            r.active_object_count, r.max_height, r.day);
  };
  return {"pspawn", load, {"pemdrow", "ptest"}, {}, ""};
}

const Pos leaf{0, 1, 0};

struct Column {
  MobWorld m;
  explicit Column(Rule r) : m({}, {rule_package(std::move(r))}) {
    m.tw.set(leaf, "grundel:jungleleaves", 1);  // placed by a player: it never decays
  }
  // Runs until the leaf's block had its turn of the spawn action once (within the second
  // interval of 30 s); the creatures that appeared on the leaf.
  std::vector<ObjectHandle> run(double time_of_day = 0.5) {
    m.w().set_time_of_day(time_of_day);
    m.tw.run_for(60.5, 0.1);
    std::vector<ObjectHandle> out;
    for (const ObjectHandle& o : m.w().objects_within(Vec3(leaf), 4))
      if (o.entity_name() == "ptest:still") out.push_back(o);
    return out;
  }
};

Rule with(const std::function<void(Rule&)>& f) {
  Rule r;
  f(r);
  return r;
}

TEST(PemdrowSpawn, RestsOnTheNode) {
  Column c(Rule{});
  const std::vector<ObjectHandle> got = c.run();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(c.m.tw.name_at(leaf), "grundel:jungleleaves");
  // Its feet on the leaf's top; it never fell.
  const pemdrow::Mob* mob = MobWorld::mob(got[0]);
  ASSERT_NE(mob, nullptr);
  EXPECT_NEAR(got[0].get_pos().y + mob->def().collisionbox.min.y, 1.5, 0.02);
  EXPECT_EQ(got[0].get_hp(), 10);
}

TEST(PemdrowSpawn, EachTestOfTheRule) {
  // Daylight on the leaf's top is 15.
  struct Case {
    Rule rule;
    double time;
    bool spawns;
    const char* what;
  } cases[] = {
      {with([](Rule& r) { r.max_light = 20, r.min_light = 5; }), 0.5, true, "max 20, min 5"},
      {with([](Rule& r) { r.max_light = 14, r.min_light = 5; }), 0.5, false, "too light"},
      {with([](Rule& r) { r.max_light = 20, r.min_light = 16; }), 0.5, false, "too dark"},
      {with([](Rule& r) { r.day = true; }), 0.5, true, "day rule by day"},
      {with([](Rule& r) { r.day = true; }), 0.0, false, "day rule at night"},
      {with([](Rule& r) { r.day = false; }), 0.0, true, "night rule at night"},
      {with([](Rule& r) { r.day = false; }), 0.5, false, "night rule by day"},
      {Rule{}, 0.0, true, "any time at night"},
      {with([](Rule& r) { r.max_height = 2; }), 0.5, true, "up to 2"},
      {with([](Rule& r) { r.max_height = 1; }), 0.5, false, "up to 1"},
      {with([](Rule& r) {
         r.nodes = {"nosuch:node", "grundel:jungleleaves"};
       }),
       0.5, true, "an unknown name beside"},
      {with([](Rule& r) { r.nodes = {"nosuch:node"}; }), 0.5, false, "only an unknown name"},
  };
  for (const Case& c : cases) {
    Column col(c.rule);
    EXPECT_EQ(col.run(c.time).size(), c.spawns ? 1u : 0u) << c.what;
  }
}

TEST(PemdrowSpawn, ObjectLimitAndFreeCells) {
  // One creature already there (outside the counted radius, in the same block): a limit of 0
  // adds none, a limit of 1 adds one.
  for (int limit : {0, 1}) {
    Column c(with([limit](Rule& r) { r.active_object_count = limit; }));
    c.m.spawn("ptest:still", 3, 3);
    EXPECT_EQ(c.run().size(), std::size_t(limit)) << "limit " << limit;
  }
  Column roofed(Rule{});
  roofed.m.tw.set(leaf + Pos{0, 2, 0}, "grundel:glass");
  EXPECT_TRUE(roofed.run().empty()) << "two free cells are needed";
}

}  // namespace
