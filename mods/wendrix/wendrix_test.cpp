/*
 * Runs the package in small test worlds and checks it from outside: settings, registrations,
 * recipes, and what happens to placed nodes as time runs. The settings tests build a new world for
 * each case, since the settings take effect at load. Most lighting tests share a fixture with a
 * stone floor and a joined player, and run the clock just past or just short of a fuse, so their
 * waits depend on the four, one and half second timers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/server/abm.h"
#include "engine/server/outbox.h"
#include "engine/server/raillike.h"
#include "engine/server/sim.h"
#include "mods/grundel/play_test_util.h"
#include "mods/ulvarics/ulvarics.h"
#include "mods/wendrix/test_util.h"

namespace {

using engine::Pos;
using engine::Vec3;
using Settings = std::vector<std::pair<std::string, std::string>>;

size_t actions_labelled(engine::World& w, const std::string& label) {
  const engine::AbmRunner& all = engine::sim_state(w).abms;
  size_t n = 0;
  // Adding the comparison's bool counts the matches, so a double registration would show as 2
  // rather than pass.
  for (size_t i = 0; i < all.size(); ++i) n += all.def(i).label == label;
  return n;
}

TEST(WendrixEnable, SinglePlayerAndServer) {
  struct Case {
    std::optional<std::string> singleplayer, enable_tnt;
    bool active;
  };
  // Unreadable text such as maybe counts as unset: off without single player, on with it. Leaving
  // singleplayer out gives the same result as false.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, false},
      {std::nullopt, "true", true},
      {std::nullopt, "false", false},
      {std::nullopt, "maybe", false},
      {"true", std::nullopt, true},
      {"true", "true", true},
      {"true", "false", false},
      {"true", "maybe", true},
      {"false", std::nullopt, false},
  };
  for (const Case& k : cases) {
    Settings s;
    if (k.singleplayer) s.emplace_back("singleplayer", *k.singleplayer);
    if (k.enable_tnt) s.emplace_back("enable_tnt", *k.enable_tnt);
    engine::test::TestWorldOptions o = wendrix::test::world_options(s);
    // world_options() adds enable_tnt = true when the settings don't name it, so the unset case
    // has to take it out again.
    if (!k.enable_tnt) std::erase_if(o.settings, [](auto& kv) { return kv.first == "enable_tnt"; });
    engine::test::TestWorld tw(o);
    engine::World& w = tw.w();
    const std::string what = k.singleplayer.value_or("-") + "/" + k.enable_tnt.value_or("-");
    EXPECT_EQ(wendrix::active(w), k.active) << what;
    for (const char* name : {wendrix::TNT, "wendrix:tnt_burning", wendrix::GUNPOWDER,
                             wendrix::GUNPOWDER_BURNING, wendrix::BOOM})
      EXPECT_EQ(w.node_def(name) != nullptr, k.active) << what << " " << name;
    EXPECT_EQ(actions_labelled(w, "TNT ignition"), k.active ? 1u : 0u) << what;
    EXPECT_EQ(w.registry().crafts().get_all_recipes(wendrix::TNT).empty(), !k.active) << what;
    if (!k.active) {
      // The functions are there but do nothing.
      tw.fill({-3, -3, -3}, {3, 3, 3}, "grundel:stone");
      EXPECT_TRUE(wendrix::explode(w, {0, 0, 0}, 3, false).empty());
      // The stone at the centre would be gone or replaced by the flash if this call did anything.
      wendrix::boom(w, {0, 0, 0}, 3, 6, false);
      EXPECT_EQ(tw.name_at({0, 0, 0}), "grundel:stone") << what;
    }
  }
}

TEST(WendrixRadius, ReadOnceAtLoad) {
  struct Case {
    std::optional<std::string> value;
    int radius;
    bool warned;
  };
  // 4.4 and 4.6 show the rounding, 0.4 rounds to 0 and falls to the default, 32 is the highest
  // value kept and 1000 is cut to it.
  const std::vector<Case> cases = {
      {std::nullopt, 3, false}, {"5", 5, false},   {"4.4", 4, false},  {"4.6", 5, false},
      {"1", 1, false},          {"0.4", 3, false}, {"-2", 3, false},   {"big", 3, false},
      {"inf", 3, false},        {"32", 32, false}, {"1000", 32, true},
  };
  for (const Case& k : cases) {
    Settings s;
    if (k.value) s.emplace_back("wendrix_radius", *k.value);
    engine::test::TestWorld tw(wendrix::test::world_options(s));
    const std::string what = k.value.value_or("unset");
    EXPECT_EQ(tw.w().package_state<wendrix::State>().radius, k.radius) << what;
    // The explosive's signal action uses it: a blast of that radius.
    EXPECT_EQ(wendrix::read_radius(tw.w()), k.radius) << what;
  }
  engine::test::TestWorldOptions o = wendrix::test::world_options({{"wendrix_radius", "1000"}});
  // The world is held back from starting so that the log capture is on before load() runs, since
  // the warning is given during loading.
  o.start = false;
  engine::test::TestWorld tw(o);
  tw.w().log().start_capture();
  ASSERT_TRUE(tw.server().start());
  EXPECT_TRUE(tw.w().log().captured_contains(engine::LogLevel::warning, "wendrix_radius"));
}

// Registers explosives of its own while loading, after the explosives package.
struct Registered {
  std::vector<bool> answers;
  std::optional<double> written_back;
};
engine::PackageInfo own_tnt_package() {
  return {"mytnt",
          [](engine::Loader& l) {
            // The results go into per-world state, because this runs while the world is loading
            // and the test can only look at them afterwards.
            Registered& r = l.world().package_state<Registered>();
            wendrix::TntDef big;
            big.description = "Big";
            big.radius = 5;
            // The other: prefix differs from this package's name, mytnt, so this also proves that
            // foreign namespaces are accepted.
            r.answers.push_back(wendrix::register_tnt(l, "other:big", big));
            r.written_back = big.damage_radius;
            // This one has a valid name but no radius; the next has a radius but no name, so each
            // refusal has a single cause.
            wendrix::TntDef none;
            r.answers.push_back(wendrix::register_tnt(l, "mytnt:none", none));
            wendrix::TntDef nameless;
            nameless.radius = 2;
            r.answers.push_back(wendrix::register_tnt(l, "", nameless));
          },
          {"wendrix"},
          {},
          ""};
}

TEST(WendrixRegister, NamesAnywhereAndRefusals) {
  engine::test::TestWorld tw(wendrix::test::world_options({}, {own_tnt_package()}));
  engine::World& w = tw.w();
  const Registered& r = w.package_state<Registered>();
  EXPECT_EQ(r.answers, (std::vector<bool>{true, false, false}));
  // Twice the radius of 5, filled in by register_tnt() in the caller's own struct.
  EXPECT_EQ(r.written_back, 10.0);
  const engine::NodeDef* big = w.node_def("other:big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->description, "Big");
  EXPECT_EQ(big->tiles,
            (std::vector<std::string>{"wendrix_top.png", "wendrix_bottom.png", "wendrix_side.png",
                                      "wendrix_side.png", "wendrix_side.png", "wendrix_side.png"}));
  EXPECT_EQ(big->groups.at("tnt"), 1);
  EXPECT_EQ(big->groups.at("ulvaric"), 2);
  EXPECT_EQ(big->groups.at("dig_immediate"), 2);
  EXPECT_FALSE(big->is_ground_content);
  const engine::NodeDef* twin = w.node_def("other:big_burning");
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->tiles[0], "wendrix_top_burning.png");
  EXPECT_EQ(twin->light_source, 5);
  // Without groups the twin isn't in the tnt group, so burn() and the ignition ABM leave a lit one
  // alone.
  EXPECT_TRUE(twin->groups.empty());
  EXPECT_EQ(w.node_def("mytnt:none"), nullptr);
  EXPECT_EQ(w.node_def("wendrix:tnt_burning")->tiles[0], "wendrix_top_burning_animated.png");
  // The signal record: an effector with only action_on and the default rules.
  const ulvaric::Effector* e = ulvaric::get_effector(w, wendrix::TNT);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->action_on);
  EXPECT_FALSE(e->action_off);
  EXPECT_FALSE(e->action_change);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(e->rules));
}

TEST(WendrixNodes, GunpowderAndFlash) {
  engine::test::TestWorld tw(wendrix::test::world_options());
  engine::World& w = tw.w();
  const engine::NodeDef* g = w.node_def(wendrix::GUNPOWDER);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->description, "Gun Powder");
  EXPECT_EQ(g->drawtype, "raillike");
  EXPECT_EQ(g->groups.at("connect_to_raillike"), engine::raillike_group(w, "gunpowder"));
  EXPECT_NE(g->groups.at("connect_to_raillike"), engine::raillike_group(w, "rail"));
  EXPECT_FALSE(g->walkable);
  EXPECT_EQ(g->groups.at("attached_node"), 1);
  const engine::NodeDef* b = w.node_def(wendrix::BOOM);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->light_source, 14);
  EXPECT_TRUE(w.drops_of(w.make_node(wendrix::BOOM), "").empty());
  EXPECT_TRUE(w.drops_of(w.make_node(wendrix::GUNPOWDER_BURNING), "").empty());
  EXPECT_TRUE(w.drops_of(w.make_node("wendrix:tnt_burning"), "").empty());
}

TEST(WendrixNodes, Recipes) {
  engine::test::TestWorld tw(wendrix::test::world_options());
  const engine::CraftRegistry& crafts = tw.w().registry().crafts();
  auto craft = [&](const std::vector<std::string>& grid) {
    std::vector<engine::ItemStack> items;
    for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
    return crafts.get_craft_result(engine::CraftMethod::normal, 3, items).output;
  };
  // Gravel and coal sit in opposite corners and in the reverse of the recipe's order, as a
  // shapeless recipe allows.
  EXPECT_EQ(craft({"grundel:gravel", "", "", "", "", "", "", "", "grundel:coal_lump"}),
            engine::ItemStack(wendrix::GUNPOWDER));
  // Three kinds of wood prove that the recipe goes by group:wood and not by one item.
  EXPECT_EQ(craft({"", "grundel:wood", "", "grundel:junglewood", wendrix::GUNPOWDER, "grundel:wood",
                   "", "grundel:pine_wood", ""}),
            engine::ItemStack(wendrix::TNT));
  // One plank in a corner and none below the gunpowder breaks the shape.
  EXPECT_TRUE(craft({"grundel:wood", "grundel:wood", "", "grundel:wood", wendrix::GUNPOWDER,
                     "grundel:wood", "", "", ""})
                  .empty());
}

class Lighting : public ::testing::Test {
 protected:
  // The loaded area reaches past the floor, and the nodes under test stand at y = 1 or higher,
  // above the stone laid at y = 0.
  Lighting() : play(wendrix::test::world_options()) {
    play.tw.ensure_area({-12, -8, -12}, {12, 12, 12});
    play.tw.fill({-8, 0, -8}, {8, 0, 8}, "grundel:stone");
    play.join("sam", {0, 1, 0});
    play.tw.step();
  }
  engine::World& w() { return play.w(); }
  std::string at(Pos p) { return play.tw.name_at(p); }
  // Counts only sounds queued after mark, so take the mark just before the action under test.
  int sounds(uint64_t mark, const std::string& name) {
    int n = 0;
    for (const engine::OutboxEntry* e : w().outbox().entries_since(mark))
      n += e->kind == engine::OutboxEntry::Kind::sound_play && e->a == name;
    return n;
  }
  grundel::test::Play play;
};

TEST_F(Lighting, TorchPunchGivesTheLongFuse) {
  const Pos p{2, 1, 0};
  play.tw.set(p, wendrix::TNT);
  // A bare hand does nothing.
  ASSERT_TRUE(play.client("sam").punch_node(p).ok);
  EXPECT_EQ(at(p), wendrix::TNT);
  play.give("sam", 0, "grundel:torch");
  uint64_t mark = w().outbox().mark();
  ASSERT_TRUE(play.client("sam").punch_node(p).ok);
  EXPECT_EQ(at(p), "wendrix:tnt_burning");
  EXPECT_DOUBLE_EQ(w().timer_timeout(p), 4);
  EXPECT_EQ(sounds(mark, "wendrix_ignite"), 1);
  play.tw.run_for(1);
  // Another punch changes nothing: the fuse runs on.
  mark = w().outbox().mark();
  // The twin has no on_punch, so a second punch with the torch neither replays the sound nor
  // restarts the timer.
  ASSERT_TRUE(play.client("sam").punch_node(p).ok);
  EXPECT_EQ(sounds(mark, "wendrix_ignite"), 0);
  EXPECT_DOUBLE_EQ(w().timer_timeout(p), 4);
  // An elapsed time near one second shows that the timer wasn't reset, which the unchanged timeout
  // alone couldn't tell.
  EXPECT_GT(w().timer_elapsed(p), 0.9);
  // 1 + 2.8 = 3.8 seconds is still short of the fuse; the next 0.3 takes it to 4.1 and past it.
  play.tw.run_for(2.8);
  EXPECT_EQ(at(p), "wendrix:tnt_burning");
  play.tw.run_for(0.3);
  EXPECT_EQ(at(p), wendrix::BOOM);
}

TEST_F(Lighting, TorchDigLightsAsARealClientWould) {
  const Pos p{2, 1, 0};
  play.tw.set(p, wendrix::TNT);
  play.give("sam", 0, "grundel:torch");
  play.client("sam").dig(p);
  // The dig's punch lit it; the twin cannot be dug by hand.
  EXPECT_EQ(at(p), "wendrix:tnt_burning");
}

TEST(WendrixLighting, ProtectedExplosiveIsNotLit) {
  grundel::test::Reports reports;
  grundel::test::Play p2(
      wendrix::test::world_options({}, {grundel::test::report_package(&reports)}));
  p2.join("sam");
  const Pos p{1, 1, 0}, g{-1, 1, 0};
  p2.tw.set(p, wendrix::TNT);
  p2.tw.set(g, wendrix::GUNPOWDER);
  // The torch is needed here: torch_punch_allowed() turns a bare hand away before it asks about
  // protection, so nothing would be reported.
  p2.give("sam", 0, "grundel:torch");
  p2.protect(p, "ann");
  p2.protect(g, "ann");
  p2.client("sam").punch_node(p);
  p2.client("sam").punch_node(g);
  EXPECT_EQ(p2.tw.name_at(p), wendrix::TNT);
  EXPECT_EQ(p2.tw.name_at(g), wendrix::GUNPOWDER);
  ASSERT_EQ(reports.seen.size(), 2u);
  EXPECT_EQ(reports.seen[0], std::make_pair(p, std::string("sam")));
  EXPECT_EQ(reports.seen[1], std::make_pair(g, std::string("sam")));
}

// The twin's on_timer returns false after boom() has put the flash and its own timer in the same
// cell, so that false must not stop the new timer.
TEST_F(Lighting, TwinLeavesAFlashWhoseTimerStillRuns) {
  const Pos p{2, 1, 0};
  play.tw.set(p, wendrix::TNT);
  wendrix::burn(w(), p);
  EXPECT_EQ(at(p), "wendrix:tnt_burning");
  EXPECT_DOUBLE_EQ(w().timer_timeout(p), 1);
  play.tw.run_for(1.05);
  EXPECT_EQ(at(p), wendrix::BOOM);
  EXPECT_TRUE(w().timer_started(p));
  EXPECT_DOUBLE_EQ(w().timer_timeout(p), 0.5);
  // 1.05 + 0.55 = 1.6 seconds, just past the one-second fuse plus the half-second flash.
  play.tw.run_for(0.55);
  EXPECT_EQ(at(p), "air");
}

TEST_F(Lighting, BurningGunpowderLightsItsTwentyFourNeighbours) {
  const Pos c{0, 3, 0};
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) play.tw.set(c + Pos{dx, dy, dz}, wendrix::TNT);
  // Replaces the centre of the 27 blocks, leaving 24 at the sides and corners plus one above and
  // one below.
  play.tw.set(c, wendrix::GUNPOWDER);
  const uint64_t mark = w().outbox().mark();
  wendrix::burn(w(), c);
  EXPECT_EQ(at(c), wendrix::GUNPOWDER_BURNING);
  EXPECT_EQ(sounds(mark, "wendrix_gunpowder_burning"), 1);
  // The gunpowder goes out after one second and the blocks it lights then have a second of their
  // own, so at 1.05 none has exploded yet.
  play.tw.run_for(1.05);
  EXPECT_EQ(at(c), "air");
  int lit = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) {
        if (dx == 0 && dz == 0) continue;
        lit += at(c + Pos{dx, dy, dz}) == "wendrix:tnt_burning";
      }
  EXPECT_EQ(lit, 24);
  EXPECT_EQ(at(c + Pos{0, 1, 0}), wendrix::TNT);
  EXPECT_EQ(at(c + Pos{0, -1, 0}), wendrix::TNT);
}

TEST_F(Lighting, GunpowderTrailAlongASlope) {
  // A trail up a step: each burning cell lights the next one a second later.
  play.tw.set({1, 1, 0}, "grundel:stone");
  play.tw.set({0, 1, 0}, wendrix::GUNPOWDER);
  // One across and one up from the first cell, a diagonal that the timer's loop covers; the stone
  // at y = 1 is the step.
  play.tw.set({1, 2, 0}, wendrix::GUNPOWDER);
  play.give("sam", 0, "grundel:torch");
  play.client("sam").punch_node({0, 1, 0});
  EXPECT_EQ(at({0, 1, 0}), wendrix::GUNPOWDER_BURNING);
  play.tw.run_for(1.05);
  EXPECT_EQ(at({1, 2, 0}), wendrix::GUNPOWDER_BURNING);
  EXPECT_EQ(at({0, 1, 0}), "air");
}

TEST_F(Lighting, FlameOrLavaBesideLightsWithinASecond) {
  struct Case {
    const char* beside;
    const char* node;
    bool lit;
  };
  const std::vector<Case> cases = {
      {hobbern::flame, wendrix::TNT, true},
      {"grundel:lava_source", wendrix::TNT, true},
      {hobbern::flame, wendrix::GUNPOWDER, true},
      {"grundel:stone", wendrix::TNT, false},
  };
  // Far enough apart that neither lava nor a blast reaches the next case.
  const std::vector<Pos> spots = {{-6, 1, -6}, {6, 1, -6}, {-6, 1, 5}, {6, 1, 5}};
  for (size_t i = 0; i < cases.size(); ++i) {
    play.tw.set(spots[i], cases[i].node);
    play.tw.set(spots[i] + Pos{0, 0, 1}, cases[i].beside);
  }
  // The ABM's interval is one second, so 2.2 seconds gives it time even if its first run comes
  // late.
  play.tw.run_for(2.2);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = at(spots[i]);
    // Only a change of name is tested, because by now a lit node may be burning, flashing or
    // already gone.
    EXPECT_EQ(n != cases[i].node, cases[i].lit)
        << cases[i].beside << " beside " << cases[i].node << ": " << n;
  }
}

}  // namespace
