/*
 * Checks the dig and hit rules with tables of cases, each row pairing groups and a tool with the
 * expected result. The dig table shares a few tools built by two small helpers, so a row differs
 * mainly in the node it digs. Wear for punches and for tools without uses has separate tests,
 * because the hit table compares damage alone.
 */
#include "engine/content/tool.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Passing {} for maxlevel leaves it unset, which is a different input from 0 even though the dig
// rule treats both alike.
GroupCap cap(std::map<int, double> times, int uses, std::optional<int> maxlevel) {
  GroupCap c;
  c.times = std::move(times);
  c.uses = uses;
  c.maxlevel = maxlevel;
  return c;
}

// The other capabilities keep their defaults, since digging reads nothing but the group
// capabilities.
ToolCapabilities caps_of(std::map<std::string, GroupCap, std::less<>> groupcaps) {
  ToolCapabilities t;
  t.groupcaps = std::move(groupcaps);
  return t;
}

// One dig and its outcome. When diggable is false, the time, wear and main_group of the row are
// placeholders that are not compared.
struct DigCase {
  const char* what;
  Groups node;
  ToolCapabilities tool;
  bool diggable;
  double time;
  int wear;
  const char* main_group;
};

TEST(DigParams, Table) {
  // Zero uses throughout, so wear is 0 for whatever the hand digs. The last capability has no
  // maxlevel, which limits it to nodes of level 0.
  const auto hand =
      caps_of({{"crumbly", cap({{2, 3.0}, {3, 0.7}}, 0, 1)},
               {"snappy", cap({{3, 0.4}}, 0, 1)},
               {"oddly_breakable_by_hand", cap({{1, 3.5}, {2, 2.0}, {3, 0.7}}, 0, {})}});
  const auto wood_pick = caps_of({{"cracky", cap({{3, 1.6}}, 10, 1)}});
  // With maxlevel 2, a node of level 0, 1 or 2 gives a difference of 2, 1 or 0. At level 0 and
  // rating 3 the time is 0.8 / 2 = 0.4 and the uses are 20 x 9 = 180, for a wear of 364.
  const auto steel_pick = caps_of({{"cracky", cap({{1, 4.0}, {2, 1.6}, {3, 0.8}}, 20, 2)}});
  // A difference of 3 at level 0: rating 1 takes 2.4 / 3 = 0.8, and 20 x 27 = 540 uses give a wear
  // of 121.
  const auto mese_pick = caps_of({{"cracky", cap({{1, 2.4}, {2, 1.2}, {3, 0.6}}, 20, 3)}});
  // Both groups match the same node at a difference of 1, so the listed times decide: choppy at
  // 1.0 beats snappy at 2.5, and the wear comes from choppy's 20 x 3 uses, not from snappy's 30.
  const auto two_groups =
      caps_of({{"choppy", cap({{3, 1.0}}, 20, 1)}, {"snappy", cap({{1, 2.5}}, 30, 1)}});
  // The difference of 20 divides the time to 8.0 / 20 = 0.4. Tripling stops after one step, at
  // 90000 uses, because that is already past 65536 and the wear rounds down to 0.
  const auto long_lived = caps_of({{"cracky", cap({{3, 8.0}}, 30000, 20)}});
  const std::vector<DigCase> cases = {
      {"hand, rating 3, level difference 1: time as listed, no wear",
       {{"crumbly", 3}},
       hand,
       true,
       0.7,
       0,
       "crumbly"},
      {"hand cannot dig a rating it has no time for", {{"snappy", 1}}, hand, false, 0, 0, ""},
      {"unset maxlevel counts as 0 and digs level 0",
       {{"oddly_breakable_by_hand", 1}},
       hand,
       true,
       3.5,
       0,
       "oddly_breakable_by_hand"},
      {"unset maxlevel refuses level 1",
       {{"oddly_breakable_by_hand", 1}, {"level", 1}},
       hand,
       false,
       0,
       0,
       ""},
      {"difference 1: uses x3, time unchanged",
       {{"cracky", 3}},
       wood_pick,
       true,
       1.6,
       65536 / 30,
       "cracky"},
      {"missing rating", {{"cracky", 2}}, wood_pick, false, 0, 0, ""},
      {"difference 0: listed time and uses",
       {{"cracky", 1}, {"level", 2}},
       steel_pick,
       true,
       4.0,
       65536 / 20,
       "cracky"},
      {"difference 2: time halved, uses x9",
       {{"cracky", 3}},
       steel_pick,
       true,
       0.4,
       65536 / 180,
       "cracky"},
      {"level above maxlevel", {{"cracky", 1}, {"level", 3}}, steel_pick, false, 0, 0, ""},
      {"difference 3: time thirded, uses x27",
       {{"cracky", 1}},
       mese_pick,
       true,
       0.8,
       65536 / 540,
       "cracky"},
      {"node without dig groups", {{"not_in_creative_inventory", 1}}, mese_pick, false, 0, 0, ""},
      {"several groups: the fastest wins",
       {{"snappy", 1}, {"choppy", 3}},
       two_groups,
       true,
       1.0,
       65536 / 60,
       "choppy"},
      {"dig_immediate 3 is instant for anything",
       {{"dig_immediate", 3}},
       ToolCapabilities{},
       true,
       0,
       0,
       "dig_immediate"},
      {"dig_immediate 2 takes half a second",
       {{"dig_immediate", 2}, {"cracky", 3}},
       mese_pick,
       true,
       0.5,
       0,
       "dig_immediate"},
      {"huge uses and level difference wear nothing, without overflow",
       {{"cracky", 3}},
       long_lived,
       true,
       0.4,
       0,
       "cracky"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DigParams p = dig_params(c.node, c.tool);
    EXPECT_EQ(p.diggable, c.diggable);
    // A refused dig has no meaningful time or wear, so the refusal itself is all that is checked.
    if (!c.diggable) continue;
    // The time comes from a floating-point division and needs a tolerance; wear is an integer
    // division and must match exactly.
    EXPECT_NEAR(p.time, c.time, 1e-9);
    EXPECT_EQ(p.wear, c.wear);
    EXPECT_EQ(p.main_group, c.main_group);
  }
}

// Zero uses means unlimited use, so the wear must come out as 0 and not as a division by zero.
TEST(DigParams, NoUsesNeverWears) {
  auto tool = caps_of({{"cracky", cap({{3, 1.0}}, 0, 0)}});
  EXPECT_EQ(dig_params({{"cracky", 3}}, tool).wear, 0);
}

// One punch: interval is the tool's full punch interval and time the seconds since the last punch.
struct HitCase {
  const char* what;
  Groups armor;
  Groups damage;
  double interval;
  double time;
  int hp;
};

TEST(HitParams, Table) {
  // Damage is summed as a fraction and rounded once at the end: 3 x 50% = 1.5 gives 2, 4 x 30% =
  // 1.2 gives 1, and 2 + 1.5 = 3.5 gives 4. The fleshy 100 default needs an entirely empty armor
  // list, so a target with just `immortal` takes nothing.
  const std::vector<HitCase> cases = {
      {"no armor groups count as fleshy 100", {}, {{"fleshy", 4}}, 1.0, 1.0, 4},
      {"a late punch is full strength", {}, {{"fleshy", 4}}, 1.0, 5.0, 4},
      {"half the interval gives half the damage", {}, {{"fleshy", 4}}, 1.0, 0.5, 2},
      {"armor scales by percent, rounded to nearest",
       {{"fleshy", 50}},
       {{"fleshy", 3}},
       1.0,
       1.0,
       2},
      {"rounding down below one half", {{"fleshy", 30}}, {{"fleshy", 4}}, 1.0, 1.0, 1},
      {"groups sum before rounding",
       {{"fleshy", 100}, {"snappy", 50}},
       {{"fleshy", 2}, {"snappy", 3}},
       1.0,
       1.0,
       4},
      {"armor groups without fleshy take no fleshy damage",
       {{"immortal", 1}},
       {{"fleshy", 9}},
       1.0,
       1.0,
       0},
      {"a damage group the target lacks does nothing",
       {{"fleshy", 100}},
       {{"cracky", 5}},
       1.0,
       1.0,
       0},
      {"negative time counts as no time", {}, {{"fleshy", 4}}, 1.0, -3.0, 0},
      {"zero interval never scales", {}, {{"fleshy", 4}}, 0.0, 0.0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ToolCapabilities t;
    t.full_punch_interval = c.interval;
    t.damage_groups = c.damage;
    EXPECT_EQ(hit_params(c.armor, t, c.time).hp, c.hp);
  }
}

// Wear depends on punch_attack_uses alone: the default of 0 gives none, and 10 gives 65536 / 10 =
// 6553.6, cut to 6553.
TEST(HitParams, PunchAttackUsesWear) {
  ToolCapabilities t;
  t.damage_groups = {{"fleshy", 1}};
  EXPECT_EQ(hit_params({}, t, 1.0).wear, 0);
  t.punch_attack_uses = 10;
  EXPECT_EQ(hit_params({}, t, 1.0).wear, 6553);
}

}  // namespace
}  // namespace engine
