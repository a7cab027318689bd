// The place, dig and blast services, update hooks and overheating.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "mods/ulvarics/fixture.h"
#include "mods/ulvarics/state.h"

namespace {

using engine::Pos;
using engine::Value;
using ulvaric::Action;
using ulvaric::Link;

// Runs the services in a test world that has one more package, svc, with a button pair, a lopsided
// conductor and a recording hook. Most tests put nodes down, look at the queued actions, then step
// the world and count what the recording effector and the hook saw. The hook's calls collect in
// this package state, so a test that checks several cases must clear them in between. Overheating
// is tested by calling the counters directly and stepping time.
struct HookSeen {
  std::vector<std::string> calls;  // "name@x" as the hook saw them
};

void load_services_test(engine::Loader& l) {
  using namespace ulvaric;
  // A receptor pair made the way packages make them.
  engine::NodeDef button = test::plain_node("Button");
  // The first callback fills the off variant and the second the on variant; both send along
  // (1,0,0), so the effector under test stands at +x.
  register_node(
      l, "svc:button", button,
      [](engine::NodeDef& d) {
        SignalRecord r;
        r.receptor = Receptor{"off", RuleList{{1, 0, 0}}};
        d.extras.set(std::string(RECORD_KEY), r);
      },
      [](engine::NodeDef& d) {
        SignalRecord r;
        r.receptor = Receptor{"on", RuleList{{1, 0, 0}}};
        d.extras.set(std::string(RECORD_KEY), r);
      });
  // A two-channel conductor whose channels are not symmetric: (1,0,0) is channel 1, (-1,0,0)
  // channel 2.
  std::vector<std::string> states{"svc:lopsided_0", "svc:lopsided_1", "svc:lopsided_2",
                                  "svc:lopsided_3"};
  // All four nodes carry the same state list, and each finds its number by its own name: _1 has
  // channel 1 on, _2 has channel 2 on and _3 has both.
  for (const std::string& name : states) {
    SignalRecord rec;
    rec.conductor = Conductor{};
    rec.conductor->states = states;
    rec.conductor->rules = RuleList::nested({{{1, 0, 0}}, {{-1, 0, 0}}});
    engine::NodeDef d = test::plain_node(name);
    d.extras.set(std::string(RECORD_KEY), rec);
    l.register_node(name, std::move(d));
  }
  register_autoconnect_hook(l, "seen", [](engine::World& w, Pos p, engine::Node n) {
    w.package_state<HookSeen>().calls.push_back(w.node_name(n) + "@" + std::to_string(p.x));
  });
}

class Services : public ::testing::Test {
 protected:
  // GoogleTest creates a new fixture for each test, so queue, heat and hook calls start empty
  // every time.
  engine::test::TestWorld tw{
      ulvaric::test::world_options({}, {{"svc", load_services_test, {"ulvarics"}, {}, ""}})};
  engine::World& w() { return tw.w(); }
  void SetUp() override {
    // A stone floor at y = -1 leaves the nodes under test at y = 0 with something below them.
    tw.fill({-8, -1, -8}, {8, -1, 8}, "test:stone");
    tw.ensure_area({-8, -1, -8}, {8, 4, 8});
  }
  // Through the engine's place service, as a player would.
  void place(Pos p, const char* name) {
    engine::PointedThing pt;
    pt.type = engine::PointedThing::Type::node;
    pt.under = p - Pos{0, 1, 0};
    pt.above = p;
    // Placing points at the node below, so a position off the floor first gets a stone there.
    if (tw.name_at(pt.under) == "air") tw.set(pt.under, "test:stone");
    w().place_item(engine::ItemStack(name), {}, pt);
    // A failed ASSERT leaves just this helper; the test that called it goes on.
    ASSERT_NE(tw.name_at(p), "air") << name << " was not placed";
  }
  // One short step of 0.05 s, well below the cooldown granularity of 0.5 s.
  void run() { tw.step(1, 0.05); }
  // Returned by value, so a test can keep the list and still read it after the queue has run.
  std::vector<Action> queued() { return ulvaric::queue(w()).actions(); }
  size_t count(const char* what, Pos p) { return ulvaric::test::recording(w()).count(what, p); }
  std::vector<std::string>& hook_calls() { return w().package_state<HookSeen>().calls; }
};

TEST_F(Services, AnUnpoweredEffectorIsSwitchedOffOnEveryRule) {
  place({0, 0, 0}, "sigtest:effector");
  std::vector<Action> q = queued();
  // Twelve rules give one change and one deactivate each. All changes come first because
  // on_placenode finishes its loop over the rules before it starts the deactivates.
  ASSERT_EQ(q.size(), 24u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(q[i].func, "change");
    EXPECT_EQ(q[i].params[1], Value("off"));
    EXPECT_EQ(q[12 + i].func, "deactivate");
    EXPECT_EQ(q[12 + i].priority, 1.0);
  }
  run();
  EXPECT_EQ(count("off", {0, 0, 0}), 12u);
  EXPECT_EQ(count("change", {0, 0, 0}), 12u);
  EXPECT_EQ(hook_calls(), (std::vector<std::string>{"sigtest:effector@0"})) << "hooks run first";
}

TEST_F(Services, AnEffectorBesideAnOnReceptorIsSwitchedOnThroughThatRule) {
  // tw.set does not go through the place service, so the receptor is simply there and queues
  // nothing itself.
  tw.set({1, 0, 0}, "sigtest:source_on");
  place({0, 0, 0}, "sigtest:effector");
  size_t on_changes = 0, off_changes = 0, activates = 0, deactivates = 0;
  for (const Action& a : queued()) {
    // The second parameter of a change tells on from off and picks the counter to raise.
    if (a.func == "change") (a.params[1] == Value("on") ? on_changes : off_changes)++;
    if (a.func == "activate") {
      ++activates;
      EXPECT_EQ(ulvaric::rule_from_value(a.params[0])->offset(), (Pos{1, 0, 0}));
    }
    deactivates += a.func == "deactivate";
  }
  // Of the twelve rules, the one towards the source reads on and the other eleven read off.
  EXPECT_EQ(on_changes, 1u);
  EXPECT_EQ(off_changes, 11u);
  EXPECT_EQ(activates, 1u);
  // A single powered rule is enough to keep the unpowered ones from being deactivated.
  EXPECT_EQ(deactivates, 0u);
}

TEST_F(Services, PlacingReceptors) {
  place({0, 0, 0}, "sigtest:source_off");
  EXPECT_TRUE(queued().empty()) << "an off receptor starts nothing";
  place({3, 0, 0}, "svc:button_on");
  std::vector<Action> q = queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].func, "receptor_on");
  EXPECT_EQ(q[0].pos, (Pos{3, 0, 0}));
  // The action carries the rules from the button's record, not the default ones.
  EXPECT_EQ(ulvaric::rules_from_value(q[0].params[0]), (ulvaric::RuleList{{1, 0, 0}}));
}

TEST_F(Services, APlacedConductorTakesUpThePowerAtOnce) {
  tw.set({0, 0, 0}, "sigtest:source_on");
  tw.set({2, 0, 0}, "sigtest:conductor_off");
  tw.set({3, 0, 0}, "sigtest:effector");
  place({1, 0, 0}, "sigtest:conductor_off");
  // Checked before any step: turnon walks straight from the place service and also reaches the
  // conductor behind.
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_on") << "walked in the hook, not queued";
  EXPECT_EQ(tw.name_at({2, 0, 0}), "sigtest:conductor_on");
  // The effector's action was only queued by that walk, so it needs a run to be counted.
  run();
  EXPECT_EQ(count("on", {3, 0, 0}), 1u);

  // Far from the source, so is_powered finds nothing and the on form is swapped for the off form.
  place({-5, 0, 0}, "sigtest:conductor_on");
  EXPECT_EQ(tw.name_at({-5, 0, 0}), "sigtest:conductor_off") << "nothing feeds it";
}

TEST_F(Services, APlacedConductorIsReachedOnTheReceiversOwnRule) {
  // The source lies at +x, which is channel 1 of the conductor's own rules; the rule from the
  // source's side, -x, would be channel 2.
  tw.set({1, 0, 0}, "sigtest:source_on");
  // Channel 1 turns state 0 into 0 | 1 = 1; a walk with the source's own rule would end at
  // svc:lopsided_2.
  place({0, 0, 0}, "svc:lopsided_0");
  EXPECT_EQ(tw.name_at({0, 0, 0}), "svc:lopsided_1");
}

TEST_F(Services, DiggingStopsTheSignalsOfOnNodes) {
  struct Case {
    const char* node;
    std::vector<std::string> want;  // the queued functions after the dig
  };
  // A receptor_off is expected just for the receptor and the conductor that were on; the hook
  // follows for every node, stone included.
  const std::vector<Case> cases{
      {"svc:button_on", {"receptor_off", "autoconnect_hook_seen"}},
      {"svc:button_off", {"autoconnect_hook_seen"}},
      {"sigtest:effector", {"autoconnect_hook_seen"}},
      {"sigtest:conductor_on", {"receptor_off", "autoconnect_hook_seen"}},
      {"sigtest:conductor_off", {"autoconnect_hook_seen"}},
      {"test:stone", {"autoconnect_hook_seen"}},
  };
  const Pos p{0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    // The world is shared by all cases, so what the last one left behind must go before the next
    // dig.
    ulvaric::queue(w()).clear();
    hook_calls().clear();
    tw.set(p, c.node);
    ASSERT_TRUE(w().dig_node(p));
    std::vector<std::string> got;
    for (const Action& a : queued()) got.push_back(a.func);
    EXPECT_EQ(got, c.want);
    // Two entries mean that a receptor_off stands first, with the rules as its parameter.
    if (got.size() == 2) {
      EXPECT_EQ(ulvaric::rules_from_value(queued()[0].params[0]),
                ulvaric::get_any_outputrules(w(), w().make_node(c.node)))
          << "the old node's rules";
    }
    run();
    EXPECT_EQ(hook_calls(), (std::vector<std::string>{std::string(c.node) + "@0"}))
        << "queued hooks run in the same run as the receptor_off";
  }
}

TEST_F(Services, DiggingAnOnReceptorSwitchesItsEffectorOff) {
  tw.set({0, 0, 0}, "svc:button_on");
  tw.set({1, 0, 0}, "sigtest:effector");
  ASSERT_TRUE(w().dig_node({0, 0, 0}));
  run();
  // The first run executes receptor_off; the effector's action is queued by it and waits for the
  // next run.
  EXPECT_EQ(count("off", {1, 0, 0}), 0u);
  run();
  EXPECT_EQ(count("off", {1, 0, 0}), 1u);
}

TEST_F(Services, ABlastTurnsAPairOffAndGivesItsDrops) {
  const Pos p{0, 0, 0};
  tw.set(p, "svc:button_on");
  tw.set({1, 0, 0}, "sigtest:effector");
  const engine::NodeDef* def = w().node_def("svc:button_on");
  ASSERT_TRUE(def->blast_handler) << "the pair got the default handler";
  def->blast_handler(w(), p, 1.0);
  EXPECT_EQ(tw.name_at(p), "air");
  // The receptor_off and the hook, the same two as after a dig, although the blast removes the
  // node itself.
  ASSERT_EQ(queued().size(), 2u);
  EXPECT_EQ(queued()[0].func, "receptor_off");
  run();
  run();
  EXPECT_EQ(count("off", {1, 0, 0}), 1u);

  tw.set(p, "svc:button_on");
  std::vector<engine::ItemStack> drops = ulvaric::on_blastnode(w(), p, 1.0);
  ASSERT_EQ(drops.size(), 1u);
  // The on variant gives the off item as its drop.
  EXPECT_EQ(drops[0].to_string(), "svc:button_off");
  // This position lies far outside the area made ready in SetUp.
  EXPECT_TRUE(ulvaric::on_blastnode(w(), {0, 0, 900}, 1.0).empty()) << "unloaded: nothing";
}

TEST_F(Services, HooksRunNowOrQueued) {
  const Pos p{2, 0, 0};
  ulvaric::execute_autoconnect_hooks_now(w(), p, w().make_node("test:stone"));
  EXPECT_EQ(hook_calls(), (std::vector<std::string>{"test:stone@2"}));
  // A state other than 0 shows that it survives the trip through the action's parameter.
  ulvaric::execute_autoconnect_hooks_queue(w(), p, w().make_node("test:dirt", 3));
  std::vector<Action> q = queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].func, "autoconnect_hook_seen");
  EXPECT_FALSE(q[0].owcheck);
  EXPECT_EQ(q[0].params[0]["state"], Value(3));
  run();
  EXPECT_EQ(hook_calls().back(), "test:dirt@2");
  EXPECT_EQ(ulvaric::autoconnect_hooks(w()).count("seen"), 1u);
}

// ---- overheating ----

TEST_F(Services, TwentyActivationsOverheat) {
  const Pos p{1, 2, 3};
  w().log().start_capture();
  // The heat climbs from 1 to 19, one short of the default maximum of 20.
  for (int i = 1; i < 20; ++i) EXPECT_FALSE(ulvaric::do_overheat(w(), p)) << i;
  EXPECT_EQ(ulvaric::get_heat(w(), p), 19);
  EXPECT_TRUE(ulvaric::do_overheat(w(), p));
  // Overheating erased the entry, so the count starts again from nothing.
  EXPECT_EQ(ulvaric::get_heat(w(), p), 0);
  EXPECT_TRUE(w().log().captured_contains(engine::LogLevel::action, "Node overheats at (1,2,3)"));
}

TEST_F(Services, CooldownPassesLowerTheHeat) {
  const Pos p{1, 2, 3};
  // Stops at 19, since a 20th call would overheat and wipe the heat.
  for (int i = 0; i < 19; ++i) ulvaric::do_overheat(w(), p);
  tw.step(1, 0.25);
  EXPECT_EQ(ulvaric::get_heat(w(), p), 19) << "no pass before the granularity";
  tw.step(1, 0.25);
  // The timer has reached 0.5 s, so the pass takes off 20 / 2.0 * 0.5 = 5, and 19 - 5 = 14.
  EXPECT_EQ(ulvaric::get_heat(w(), p), 14) << "a pass covering 0.5 s at 10 a second";
  // Two more seconds cool by up to 20, more than the 14 left.
  tw.step(40, 0.05);
  EXPECT_EQ(ulvaric::get_heat(w(), p), 0);
  // get_heat gives 0 for a missing entry too, so the size of the map is what proves the removal.
  EXPECT_EQ(w().package_state<ulvaric::State>().heat.size(), 0u) << "cooled entries go";

  ulvaric::do_overheat(w(), p);
  ulvaric::do_cooldown(w(), p);
  EXPECT_EQ(ulvaric::get_heat(w(), p), 0);
}

TEST_F(Services, HeatMovesWithItsNode) {
  const Pos a{1, 0, 0}, b{2, 0, 0}, c{3, 0, 0};
  for (int i = 0; i < 3; ++i) ulvaric::do_overheat(w(), a);
  for (int i = 0; i < 5; ++i) ulvaric::do_overheat(w(), b);
  // a -> b and b -> c at once: the heats are taken out first, then written.
  ulvaric::move_hot_nodes(w(), {{a, b}, {b, c}, {{9, 9, 9}, a}});
  // The third move comes from a cold position and brings no heat, so a stays without an entry.
  EXPECT_EQ(ulvaric::get_heat(w(), a), 0);
  EXPECT_EQ(ulvaric::get_heat(w(), b), 3);
  EXPECT_EQ(ulvaric::get_heat(w(), c), 5);
}

TEST(ServicesSettings, NonPositiveOverheatSettingsGiveTheDefaults) {
  // Zero, a negative number and a text that is no number should each fall back to the default.
  engine::test::TestWorld tw(ulvaric::test::world_options({{"ulvaric.overheat_max", "0"},
                                                           {"ulvaric.cooldown_time", "-1"},
                                                           {"ulvaric.cooldown_granularity", "x"}}));
  const ulvaric::State& st = tw.w().package_state<ulvaric::State>();
  EXPECT_EQ(st.overheat_max, 20);
  EXPECT_EQ(st.cooldown_time, 2.0);
  EXPECT_EQ(st.cooldown_granularity, 0.5);

  // A positive value is taken as it is: with a maximum of 3, two calls pass and the third
  // overheats.
  engine::test::TestWorld tw2(ulvaric::test::world_options({{"ulvaric.overheat_max", "3"}}));
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(ulvaric::do_overheat(tw2.w(), {0, 0, 0}));
  EXPECT_TRUE(ulvaric::do_overheat(tw2.w(), {0, 0, 0}));
}

}  // namespace
