// Signal propagation: from a receptor call through the queue, the walks and conductors, to the
// effectors' actions.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "mods/ulvarics/fixture.h"
#include "mods/ulvarics/state.h"

namespace {

using engine::Pos;
using engine::Value;
using ulvaric::Action;
using ulvaric::Link;
using ulvaric::RuleList;
using ulvaric::test::Call;

// Drives the package through its real queue: a receptor call only queues, the first run() does the
// walk, and the second lets the effectors act on what the walk queued.
class Net : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{ulvaric::test::world_options()};
  engine::World& w() { return tw.w(); }
  // The generated map ends at x = 31, which WalksGoOnPastUngeneratedMap depends on.
  void SetUp() override { tw.ensure_area({-16, -16, -16}, {31, 15, 15}); }
  // One run of the queue.
  void run() { tw.step(1, 0.05); }
  std::vector<Call>& calls() { return ulvaric::test::recording(w()).calls; }
  size_t count(const char* what, Pos p) { return ulvaric::test::recording(w()).count(what, p); }
  // Names only, in queue order, to show which actions wait and which were replaced.
  std::vector<std::string> queued() {
    std::vector<std::string> out;
    for (const Action& a : ulvaric::queue(w()).actions()) out.push_back(a.func);
    return out;
  }
};

// The walk happens in the first run, and the actions it adds wait for the next one, so nothing is
// recorded in between.
TEST_F(Net, AnEffectorActsOnTheSecondRun) {
  const Pos p{0, 0, 0}, e{1, 0, 0};
  tw.set(p, "sigtest:source_on");
  tw.set(e, "sigtest:effector");
  ulvaric::receptor_on(w(), p, ulvaric::rules(w()).pplate);
  EXPECT_EQ(queued(), (std::vector<std::string>{"receptor_on"}));
  run();
  EXPECT_TRUE(calls().empty());
  std::vector<Action> a = ulvaric::queue(w()).actions();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].func, "change");
  EXPECT_EQ(a[1].func, "activate");
  for (const Action& x : a) {
    EXPECT_EQ(x.pos, e);
    // The effector is the first entry of its walk, at depth 1, and 1.0 / 1 gives the top priority
    // to both of its actions.
    EXPECT_EQ(x.priority, 1.0);
  }
  run();
  ASSERT_EQ(calls().size(), 2u);
  // The link is the effector's own input rule, (-1,0,0), which leads from it back to the receptor,
  // not the rule by which the receptor sent. The change comes before the on action.
  EXPECT_EQ(calls()[0], (Call{"change", e, Link(-1, 0, 0), "on", ""}));
  EXPECT_EQ(calls()[1], (Call{"on", e, Link(-1, 0, 0), "", ""}));
  EXPECT_EQ(calls()[1].node, "sigtest:effector");
}

// A receptor reaches a node only where the node also listens in that direction. The effector has
// no rule straight up or down, so the two extra rules of pplate below the receptor add nothing to
// the twelve, and alldirs shrinks to the four sides.
TEST_F(Net, ReachOfThePresets) {
  const Pos p{0, 0, 0};
  // The box holds 3 * 4 * 3 places less the receptor's own, 35 in all, and (2,0,0) is added to
  // catch a signal that goes too far.
  std::vector<Pos> around;
  for (int x = -1; x <= 1; ++x)
    for (int y = -2; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z)
        if (!(x == 0 && z == 0 && y == 0)) around.push_back({x, y, z});
  around.push_back({2, 0, 0});
  const std::set<Pos> sides{{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  // Taken from the preset, so the expected set follows it if its rules change.
  std::set<Pos> twelve;
  for (const ulvaric::Rule& r : ulvaric::rules(w()).default_.flat()) twelve.insert(r.offset());
  struct Case {
    const char* name;
    std::optional<RuleList> rules;
    std::set<Pos> reached;
  };
  const ulvaric::Presets& pr = ulvaric::rules(w());
  const std::vector<Case> cases{{"no rules: default", std::nullopt, twelve},
                                {"default", pr.default_, twelve},
                                {"flat", pr.flat, sides},
                                {"pplate", pr.pplate, twelve},
                                {"alldirs", pr.alldirs, sides}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    for (Pos o : around) tw.set(o, "sigtest:effector");
    tw.set(p, "sigtest:source_on");
    ulvaric::receptor_on(w(), p, c.rules);
    run();
    run();
    std::set<Pos> got;
    // Only "on" calls are counted, as each effector reached also records a change. The failed
    // insert of a repeated position would reveal an effector switched on twice.
    for (const Call& call : calls())
      if (call.what == "on") {
        EXPECT_EQ(call.link.offset(), -call.pos) << "the link points back at the receptor";
        EXPECT_TRUE(got.insert(call.pos).second) << "once each";
      }
    EXPECT_EQ(got, c.reached);
  }
}

// With rules given, on and off from one receptor share a key made from those rules, so the later
// call replaces the earlier. Without rules no key is set, and both stay in the order of the calls.
TEST_F(Net, OnAndOffWithRulesCollapseWithoutRulesBothStay) {
  const Pos p{0, 0, 0};
  const RuleList& pplate = ulvaric::rules(w()).pplate;
  ulvaric::receptor_on(w(), p, pplate);
  ulvaric::receptor_off(w(), p, pplate);
  EXPECT_EQ(queued(), (std::vector<std::string>{"receptor_off"}));
  ulvaric::receptor_on(w(), p, pplate);
  EXPECT_EQ(queued(), (std::vector<std::string>{"receptor_on"}));
  // The waiting action holds the pplate rules, so the one with flat is queued beside it.
  ulvaric::receptor_on(w(), p, ulvaric::rules(w()).flat);
  EXPECT_EQ(queued(), (std::vector<std::string>{"receptor_on", "receptor_on"}))
      << "other rules are another key";

  ulvaric::queue(w()).clear();
  ulvaric::receptor_on(w(), p);
  ulvaric::receptor_off(w(), p);
  EXPECT_EQ(queued(), (std::vector<std::string>{"receptor_on", "receptor_off"}));
  EXPECT_FALSE(ulvaric::queue(w()).actions()[0].owcheck);
  EXPECT_TRUE(ulvaric::queue(w()).actions()[0].params.empty());
}

TEST_F(Net, TheLastEdgeWinsForAnEffector) {
  // The target's way: calls without rules, both run in order; the effector sees on, then off.
  const Pos p{0, 0, 0}, e{0, 0, 1};
  tw.set(e, "sigtest:effector");
  // Both receptor actions run in the same run. The off walk then queues under the same keys as the
  // on walk did, so only its change and deactivate are left.
  ulvaric::receptor_on(w(), p);
  ulvaric::receptor_off(w(), p);
  run();
  EXPECT_EQ(queued(), (std::vector<std::string>{"change", "deactivate"}))
      << "activate and deactivate, change and change replaced each other";
  run();
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].new_state, "off");
  EXPECT_EQ(calls()[1].what, "off");
}

TEST_F(Net, TwoReceptorsKeepAnEffectorOn) {
  const Pos a{0, 0, 0}, b{2, 0, 0}, e{1, 0, 0};
  tw.set(a, "sigtest:source_on");
  tw.set(b, "sigtest:source_on");
  tw.set(e, "sigtest:effector");
  // The order is that of the effector's input rules, where (1,0,0) stands before (-1,0,0), so b
  // comes first. With a rule given, only the sender on that side is looked for.
  EXPECT_EQ(ulvaric::is_powered(w(), e), (std::vector<Pos>{b, a}));
  EXPECT_EQ(ulvaric::is_powered(w(), e, ulvaric::Rule(-1, 0, 0)), (std::vector<Pos>{a}));
  tw.set(a, "sigtest:source_off");
  // The walk for a still queues a change, but before it queues the deactivate it asks is_powered,
  // which finds b.
  ulvaric::receptor_off(w(), a, ulvaric::rules(w()).default_);
  run();
  run();
  EXPECT_EQ(count("change", e), 1u);
  EXPECT_EQ(calls().front().new_state, "off");
  EXPECT_EQ(count("off", e), 0u) << "still powered from the other side";

  tw.set(b, "sigtest:source_off");
  EXPECT_TRUE(ulvaric::is_powered(w(), e).empty()) << "off receptors power nothing";
  // With b off as well, nothing feeds the effector any more and the held-back action comes
  // through.
  ulvaric::receptor_off(w(), b, ulvaric::rules(w()).default_);
  run();
  run();
  EXPECT_EQ(count("off", e), 1u);
}

// No receptor node stands at p: the calls alone start the walks. On the falling edge is_powered
// therefore finds no source, and the deactivate is not held back.
TEST_F(Net, OneActionEffectors) {
  struct Case {
    const char* node;
    size_t changes, ons, offs;  // over one rising and one falling edge
  };
  // Two changes mean one for each edge; an effector with a single switch action sees just its own
  // edge.
  const std::vector<Case> cases{{"sigtest:effector_on", 0, 1, 0},
                                {"sigtest:effector_off", 0, 0, 1},
                                {"sigtest:effector_change", 2, 0, 0},
                                {"sigtest:effector", 2, 1, 1}};
  const Pos p{0, 0, 0}, e{-1, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    calls().clear();
    tw.set(e, c.node);
    ulvaric::receptor_on(w(), p, ulvaric::rules(w()).flat);
    run();
    run();
    ulvaric::receptor_off(w(), p, ulvaric::rules(w()).flat);
    run();
    run();
    EXPECT_EQ(count("change", e), c.changes);
    EXPECT_EQ(count("on", e), c.ons);
    EXPECT_EQ(count("off", e), c.offs);
  }
  // The queued actions of an effector with only action_on: change on both edges, activate on
  // the rising one.
  tw.set(e, "sigtest:effector_on");
  ulvaric::receptor_on(w(), p, ulvaric::rules(w()).flat);
  run();
  // The change is queued although this effector has no handler for it, and is dropped when it
  // runs.
  EXPECT_EQ(queued(), (std::vector<std::string>{"change", "activate"}));
  run();
  ulvaric::receptor_off(w(), p, ulvaric::rules(w()).flat);
  run();
  EXPECT_EQ(queued(), (std::vector<std::string>{"change"}));
}

// The walk queues change and activate for the old node. Both look the node up again when they run,
// so only handlers of the new node are called, and a plain stone gets nothing.
TEST_F(Net, AReplacedEffectorGetsWhatTheNewNodeOffers) {
  const Pos p{0, 0, 0}, e{0, 0, -1};
  struct Case {
    const char* replacement;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {"sigtest:effector_change", {"change"}}, {"sigtest:effector_on", {"on"}}, {"test:stone", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    calls().clear();
    tw.set(e, "sigtest:effector");
    ulvaric::receptor_on(w(), p, ulvaric::rules(w()).flat);
    run();
    // Swapped between the walk and the run of its actions, the gap in which a player could also
    // replace a node.
    tw.set(e, c.replacement);
    run();
    std::vector<std::string> got;
    for (const Call& call : calls()) {
      got.push_back(call.what);
      EXPECT_EQ(call.node, c.replacement);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(Net, ConductorsCarryTheSignalAndEffectorsGoByDepth) {
  const Pos p{0, 0, 0};
  tw.set(p, "sigtest:source_on");
  // The second conductor takes depth 2, which leaves 3 for the effector beside the first conductor
  // and 4 for the one at the end of the line.
  for (int x = 1; x <= 2; ++x) tw.set({x, 0, 0}, "sigtest:conductor_off");
  tw.set({1, 0, 1}, "sigtest:effector");
  tw.set({3, 0, 0}, "sigtest:effector");
  ulvaric::receptor_on(w(), p, ulvaric::rules(w()).flat);
  run();
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_on");
  EXPECT_EQ(tw.name_at({2, 0, 0}), "sigtest:conductor_on");
  // Each effector also has a change at the same priority, so only the activates are collected.
  std::vector<std::pair<Pos, double>> prio;
  for (const Action& a : ulvaric::queue(w()).actions())
    if (a.func == "activate") prio.emplace_back(a.pos, a.priority);
  // Popped at depth 3 and 4 of the walk from (1,0,0).
  EXPECT_EQ(prio, (std::vector<std::pair<Pos, double>>{{{1, 0, 1}, 1.0 / 3}, {{3, 0, 0}, 0.25}}));
  run();
  EXPECT_EQ(count("on", {1, 0, 1}), 1u);
  EXPECT_EQ(count("on", {3, 0, 0}), 1u);
  EXPECT_EQ(calls()[1].pos, (Pos{1, 0, 1})) << "the nearer effector first";

  // And off again.
  calls().clear();
  tw.set(p, "sigtest:source_off");
  // The source node is already swapped to off; had it stayed on, the walk would have met it as a
  // feeding receptor and given up.
  ulvaric::receptor_off(w(), p, ulvaric::rules(w()).flat);
  run();
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_off");
  EXPECT_EQ(tw.name_at({2, 0, 0}), "sigtest:conductor_off");
  run();
  EXPECT_EQ(count("off", {1, 0, 1}), 1u);
  EXPECT_EQ(count("off", {3, 0, 0}), 1u);
}

// The walk turns off the conductors at x = 1 and 2, then finds b feeding the one at x = 3 and
// returns false. The first two are on again afterwards because the walk's changes are dropped as a
// whole.
TEST_F(Net, ATurnOffThatMeetsAnOnReceptorChangesNothing) {
  const Pos a{0, 0, 0}, b{4, 0, 0};
  tw.set(a, "sigtest:source_off");
  tw.set(b, "sigtest:source_on");
  for (int x = 1; x <= 3; ++x) tw.set({x, 0, 0}, "sigtest:conductor_on");
  // Beside the middle conductor, so the walk comes near it; it must get no action, as effectors
  // are queued only after a complete walk.
  tw.set({2, 0, 1}, "sigtest:effector");
  ulvaric::receptor_off(w(), a, ulvaric::rules(w()).flat);
  run();
  for (int x = 1; x <= 3; ++x) EXPECT_EQ(tw.name_at({x, 0, 0}), "sigtest:conductor_on") << x;
  // Only the change queued before the walk, for the conductor next to the receptor.
  std::vector<Action> q = ulvaric::queue(w()).actions();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].func, "change");
  EXPECT_EQ(q[0].pos, (Pos{1, 0, 0}));
  EXPECT_EQ(q[0].priority, 0.5);
  // The remaining change is aimed at a conductor, where effector_at finds no effector, so it runs
  // without calling anything.
  run();
  EXPECT_TRUE(calls().empty());
}

// The number in the node's name adds up the bits of the lit channels, 1 for x and 2 for z. It goes
// from 0 to 1, to 3 when both are lit, and to 2 when x falls.
TEST_F(Net, AMultiStateConductorPassesOnlyTheChannelItWasReachedOn) {
  const Pos p{0, 0, 0}, m{1, 0, 0};
  tw.set(m, "sigtest:multi_0");
  tw.set({2, 0, 0}, "sigtest:effector");  // channel 1 (x)
  tw.set({1, 0, 1}, "sigtest:effector");  // channel 2 (z)
  // The signal comes in along x, so it leaves along x only: the effector at (2,0,0) acts and the
  // one on the z side does not.
  ulvaric::receptor_on(w(), p, ulvaric::rules(w()).flat);
  run();
  EXPECT_EQ(tw.name_at(m), "sigtest:multi_1");
  run();
  EXPECT_EQ(count("on", {2, 0, 0}), 1u);
  EXPECT_EQ(count("on", {1, 0, 1}), 0u);

  // A second receptor on channel 2 sets the second bit too.
  ulvaric::receptor_on(w(), {1, 0, -1}, ulvaric::rules(w()).flat);
  run();
  EXPECT_EQ(tw.name_at(m), "sigtest:multi_3");
  // The state is asked per link: z is lit while y is still off, on one and the same node.
  EXPECT_TRUE(ulvaric::is_power_on(w(), m, Link(0, 0, 1)));
  EXPECT_FALSE(ulvaric::is_power_on(w(), m, Link(0, 1, 0)));
  EXPECT_TRUE(ulvaric::is_power_off(w(), m, Link(0, 1, 0)));
  run();
  EXPECT_EQ(count("on", {1, 0, 1}), 1u);

  // Clears the x bit alone; the z channel keeps its own, so the node ends as multi_2 and not as
  // multi_0.
  ulvaric::receptor_off(w(), p, ulvaric::rules(w()).flat);
  run();
  EXPECT_EQ(tw.name_at(m), "sigtest:multi_2");
}

TEST_F(Net, WalksGoOnPastUngeneratedMap) {
  // Blocks beyond x = 31 do not exist.
  const Pos p{31, 0, 0};
  tw.set({30, 0, 0}, "sigtest:conductor_off");
  tw.set({29, 0, 0}, "sigtest:effector");
  // Sent from outside the map, where most of the targets cannot be read either. Such places are
  // skipped without an error.
  ulvaric::receptor_on(w(), {32, 0, 0}, ulvaric::rules(w()).alldirs);
  ulvaric::receptor_on(w(), p, ulvaric::rules(w()).alldirs);
  w().log().start_capture();
  run();
  run();
  EXPECT_EQ(count("on", {29, 0, 0}), 1u);
  EXPECT_FALSE(w().log().captured_contains(engine::LogLevel::error, ""));
  // Asking for a missing node must not have created its block.
  EXPECT_FALSE(w().get_node_if_loaded({32, 0, 0}));
}

TEST_F(Net, QueuedFunctionsCheckTheirParameters) {
  // A real effector stands at the target, so the empty list of calls at the end comes from the
  // parameter checks and not from a missing node.
  tw.set({0, 0, 1}, "sigtest:effector");
  struct Case {
    const char* func;
    std::vector<Value> params;
  };
  const Value link = ulvaric::rule_to_value(Link(0, 0, -1));
  // In turn: no link, a number as link, a fraction in a rule, a change without its state, a state
  // that is neither on nor off, a string in place of a rule list, and a rule without y and z.
  const std::vector<Case> cases{
      {"activate", {}},
      {"activate", {Value(5)}},
      {"deactivate", {*engine::deserialize("return {x = 0.5, y = 0, z = 0}")}},
      {"change", {link}},
      {"change", {link, Value("maybe")}},
      {"receptor_on", {Value("default")}},
      {"receptor_off", {*engine::deserialize("return {{x = 1}}")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func);
    w().log().start_capture();
    // Errors from an earlier case with the same function name would otherwise satisfy the check
    // below.
    w().log().clear_capture();
    ulvaric::queue(w()).add_action({0, 0, 1}, c.func, c.params);
    run();
    EXPECT_TRUE(w().log().captured_contains(engine::LogLevel::error, c.func));
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(Net, AFailingEffectorIsReportedAndTheOthersAct) {
  // A failing queued function is reported; the other actions of its run go on.
  tw.set({1, 0, 0}, "sigtest:conductor_off");
  tw.set({-1, 0, 0}, "sigtest:effector");
  w().log().start_capture();
  // Added to the queue directly, so the exception comes from a queued function itself and not from
  // inside a node's handler.
  ulvaric::queue(w()).add_function("throws", [](engine::World&, Pos, const std::vector<Value>&) {
    throw std::runtime_error("bad effector");
  });
  ulvaric::queue(w()).add_action({5, 0, 0}, "throws");
  ulvaric::receptor_on(w(), {0, 0, 0}, ulvaric::rules(w()).flat);
  run();
  run();
  EXPECT_TRUE(w().log().captured_contains(engine::LogLevel::error, "bad effector"));
  EXPECT_EQ(count("on", {-1, 0, 0}), 1u);
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_on");
}

TEST_F(Net, LinksBetweenNodes) {
  tw.set({1, 0, 0}, "sigtest:effector");
  tw.set({0, 1, 0}, "sigtest:effector");
  tw.set({0, 0, 1}, "sigtest:source_on");
  // The effector at (1,0,0) answers with its own rule, which leads back to the origin.
  EXPECT_EQ(ulvaric::rules_link_rule_all(w(), {0, 0, 0}, ulvaric::Rule(1, 0, 0)),
            (std::vector<Link>{Link(-1, 0, 0)}));
  EXPECT_TRUE(ulvaric::rules_link_rule_all(w(), {0, 0, 0}, ulvaric::Rule(0, 1, 0)).empty())
      << "straight below is not among the effector's rules";
  EXPECT_TRUE(ulvaric::rules_link_rule_all(w(), {0, 0, 0}, ulvaric::Rule(2, 0, 0)).empty());
  // The source's output rule is (0,0,-1); it comes back turned round, as the receiver sees it.
  EXPECT_EQ(ulvaric::rules_link_rule_all_inverted(w(), {0, 0, 0}, ulvaric::Rule(0, 0, 1)),
            (std::vector<ulvaric::Rule>{ulvaric::Rule(0, 0, 1)}));
  EXPECT_TRUE(ulvaric::rules_link_rule_all_inverted(w(), {0, 0, 0}, ulvaric::Rule(1, 0, 0)).empty())
      << "an effector sends nothing";
  EXPECT_TRUE(ulvaric::is_power_on(w(), {0, 0, 1}));
  EXPECT_FALSE(ulvaric::is_power_off(w(), {0, 0, 1}));
  // No map exists at z = 900, and a node that cannot be read counts as not powered.
  EXPECT_FALSE(ulvaric::is_power_on(w(), {0, 0, 900}));
}

TEST_F(Net, ActivateWithoutALinkServesEveryEffectorRule) {
  const Pos e{0, 0, 0};
  tw.set(e, "sigtest:effector_flat");
  // Without a link each of the four rules gets its own action one depth further, so depth 1 gives
  // priority 0.5 here and depth 2 gives 1/3 for the changes below.
  ulvaric::activate(w(), e, w().get_node(e), std::nullopt, 1);
  ulvaric::changesignal(w(), e, w().get_node(e), std::nullopt, "on", 2);
  std::vector<Action> q = ulvaric::queue(w()).actions();
  ASSERT_EQ(q.size(), 8u);
  // The keys are the four different links, so none of the activates replaces another. The changes
  // carry keys of their own and follow with their lower priority.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(q[i].func, "activate");
    EXPECT_EQ(q[i].priority, 0.5);
    EXPECT_EQ(q[i + 4].priority, 1.0 / 3);
    EXPECT_EQ(q[i].owcheck, ulvaric::rule_to_value(ulvaric::rules(w()).flat.flat()[i]));
  }
  run();
  EXPECT_EQ(count("on", e), 4u);
  EXPECT_EQ(count("change", e), 4u);
}

// The missing on variant does not stop the package from loading; it comes to light only when a
// walk tries to turn the conductor on and walk_target throws.
void load_broken(engine::Loader& l) {
  ulvaric::SignalRecord rec;
  rec.conductor = ulvaric::Conductor{};
  rec.conductor->state = "off";
  rec.conductor->onstate = "broken:nothing";
  engine::NodeDef d = ulvaric::test::plain_node("Broken conductor");
  d.extras.set(std::string(ulvaric::RECORD_KEY), rec);
  l.register_node("broken:conductor", std::move(d));
}

TEST(NetFailure, AWalkThatFailsDropsTheWholeTransaction) {
  engine::test::TestWorld tw(
      ulvaric::test::world_options({}, {{"broken", load_broken, {"ulvarics"}, {}, ""}}));
  engine::World& w = tw.w();
  // The flat preset lists (1,0,0) before (-1,0,0), so the good conductor is swapped by a finished
  // walk before the broken one throws.
  tw.set({1, 0, 0}, "sigtest:conductor_off");
  tw.set({-1, 0, 0}, "broken:conductor");
  w.log().start_capture();
  ulvaric::receptor_on(w, {0, 0, 0}, ulvaric::rules(w).flat);
  tw.step();
  EXPECT_TRUE(w.log().captured_contains(engine::LogLevel::error, "broken:conductor"));
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_off") << "the first walk was undone too";
  // The exception must not leave the transaction open, or later changes to the map would fall into
  // it.
  EXPECT_FALSE(ulvaric::vm_open(w));
}

}  // namespace
