// Detector rails: their pair, what they reach, passes, digs and a support that goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "mods/carrowby/carrowby.h"
#include "mods/quibbet/quibbet.h"
#include "mods/quibbet/test_util.h"
#include "mods/ulvarics/fixture.h"

namespace {

using engine::Pos;
using quibbet::DETECTOR_OFF;
using quibbet::DETECTOR_ON;

// The signal test package supplies the effector nodes and the recording that the tests below count
// calls in.
engine::test::TestWorldOptions with_sigtest() {
  engine::test::TestWorldOptions o = quibbet::test::options();
  o.packages.push_back(ulvaric::test::sigtest_package());
  return o;
}

// Each test starts with an off rail at (10, 1, 0) and an effector beside it at (11, 1, 0), whose
// recorded calls show what the rail sent.
class Detectors : public ::testing::Test, public quibbet::test::Rails {
 protected:
  Detectors() : quibbet::test::Rails(with_sigtest()) {}
  const Pos P{10, 1, 0};
  ulvaric::test::Recording& rec() { return ulvaric::test::recording(w()); }
  // Off signals that reached the effector at (11, 1, 0) so far.
  size_t offs() { return rec().count("off", P + Pos{1, 0, 0}); }
  void SetUp() override {
    tw.set(P, std::string(DETECTOR_OFF));
    tw.set(P + Pos{1, 0, 0}, "sigtest:effector");
    tw.step();
  }
};

TEST_F(Detectors, ThePair) {
  struct Case {
    std::string_view name;
    const char* description;
    const char* suffix;
    const char* state;
    bool hidden;
  };
  for (const Case& c :
       {Case{DETECTOR_OFF, "Detector rail", "_dtc", "off", false},
        Case{DETECTOR_ON, "Detector rail ON (you hacker you)", "_dtc_on", "on", true}}) {
    SCOPED_TRACE(c.name);
    const engine::NodeDef* d = w().node_def(c.name);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->description, c.description);
    const std::string s = c.suffix;
    EXPECT_EQ(d->tiles,
              (std::vector<std::string>{
                  "trambol_rail" + s + ".png", "trambol_rail_curved" + s + ".png",
                  "trambol_rail_t_junction" + s + ".png", "trambol_rail_crossing" + s + ".png"}));
    EXPECT_EQ(d->drawtype, "raillike");
    EXPECT_FALSE(d->walkable);
    engine::Groups groups{{"dig_immediate", 2},
                          {"attached_node", 1},
                          {"rail", 1},
                          {"connect_to_raillike", 1},
                          {"detector_rail", 1}};
    // The on form differs in its groups by this one entry, which keeps it out of the creative
    // inventory.
    if (c.hidden) groups["not_in_creative_inventory"] = 1;
    EXPECT_EQ(d->groups, groups);
    const ulvaric::Receptor* r = ulvaric::get_receptor(w(), c.name);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state, c.state);
    ASSERT_TRUE(std::holds_alternative<ulvaric::RuleList>(r->rules));
    EXPECT_EQ(std::get<ulvaric::RuleList>(r->rules), ulvaric::rules(w()).flat);
    // Both forms have to drop the off form, so digging a rail that is on does not hand out an "on"
    // item.
    const std::vector<engine::ItemStack> drops = w().drops_of(w().make_node(c.name), "");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].to_string(), std::string(DETECTOR_OFF));
  }
}

TEST_F(Detectors, ReachesItsFourSidesOnly) {
  const std::vector<Pos> sides{{9, 1, 0}, {10, 1, 1}, {10, 1, -1}};  // (11, 1, 0) is there
  // Straight above, diagonally above on two sides, and two nodes out along z and x; the last two
  // would also show an effector passing the signal on.
  const std::vector<Pos> others{{10, 2, 0}, {11, 2, 0}, {9, 2, 0}, {10, 1, 2}, {12, 1, 0}};
  for (Pos p : sides) tw.set(p, "sigtest:effector");
  for (Pos p : others) tw.set(p, "sigtest:effector");
  tw.step();
  // Drops whatever placing the nodes recorded, so the counts below come from the one signal.
  rec().calls.clear();
  quibbet::signal_detector_rail(w(), P);
  EXPECT_EQ(tw.name_at(P), DETECTOR_ON);
  // The swap shows at once, as checked above, but the effectors are given two steps to receive
  // their calls.
  tw.step(2);
  EXPECT_EQ(rec().count("on", P + Pos{1, 0, 0}), 1u);
  for (Pos p : sides) EXPECT_EQ(rec().count("on", p), 1u) << p.x << "," << p.y << "," << p.z;
  for (Pos p : others) EXPECT_EQ(rec().count("on", p), 0u) << p.x << "," << p.y << "," << p.z;
}

TEST_F(Detectors, OtherNodesAreLeftAlone) {
  // This plain rail touches the effector at (11, 1, 0), so a signal sent from here by mistake
  // would be recorded.
  tw.set({12, 1, 0}, quibbet::test::RAIL);
  quibbet::signal_detector_rail(w(), {12, 1, 0});
  quibbet::turnoff_detector_rail(w(), {12, 1, 0});
  quibbet::turnoff_detector_rail(w(), {12, 1, 900});  // not loaded: reads "ignore"
  tw.step(3);
  EXPECT_TRUE(rec().calls.empty());
}

TEST_F(Detectors, TwoPassesPointThreeSecondsApart) {
  quibbet::signal_detector_rail(w(), P);
  tw.run_for(0.3);
  quibbet::signal_detector_rail(w(), P);
  // 0.45 s after the first pass, just short of its turn-off at 0.5 s.
  tw.run_for(0.15);
  EXPECT_EQ(tw.name_at(P), DETECTOR_ON);
  EXPECT_EQ(offs(), 0u);
  tw.run_for(0.2);  // 0.65 s: the first turn-off ran and reached the effector
  EXPECT_EQ(tw.name_at(P), DETECTOR_OFF) << "the turn-offs are never cancelled";
  EXPECT_EQ(offs(), 1u);
  // The second pass was at 0.3 s, so its turn-off is due at 0.8 s. The rail is already off by
  // then, but it is still a detector rail and sends off once more.
  tw.run_for(0.35);  // 1.0 s: the second one sent its own
  EXPECT_EQ(offs(), 2u);
}

TEST_F(Detectors, DugWithinHalfASecond) {
  quibbet::signal_detector_rail(w(), P);
  tw.run_for(0.2);
  ASSERT_TRUE(w().dig_node(P));
  // Runs on to 1.0 s, well past the turn-off due at 0.5 s, which meets air and returns early.
  tw.run_for(0.8);
  EXPECT_EQ(offs(), 1u) << "the dig's own; the deferred turn-off found nothing";
  EXPECT_EQ(tw.name_at(P), "air");
}

TEST_F(Detectors, DroppedWithItsSupport) {
  quibbet::signal_detector_rail(w(), P);
  tw.step(3);
  // The effector must have been powered first, or the single off counted below would prove little.
  ASSERT_EQ(rec().count("on", P + Pos{1, 0, 0}), 1u);
  // The rail is in the attached_node group, so taking away the node below makes it fall off
  // without a dig.
  w().remove_node(P - Pos{0, 1, 0});
  tw.step(4);
  EXPECT_EQ(tw.name_at(P), "air");
  EXPECT_EQ(offs(), 1u) << "its rails are not left powered";
  bool dropped = false;
  // Other objects may be near; entity_as gives null for those that are not item entities. The item
  // must be the off form although the on form fell.
  for (engine::ObjectHandle o : w().objects_within(engine::Vec3(P), 2))
    if (auto* item = o.entity_as<carrowby::ItemEntity>())
      dropped |= item->itemstring == DETECTOR_OFF;
  EXPECT_TRUE(dropped);
  // Passes the 0.5 s mark: the deferred turn-off must not add a second off.
  tw.run_for(1);
  EXPECT_EQ(offs(), 1u);
}

TEST_F(Detectors, APassingCartSwitchesItAndBoostsThePoweredRailBeyond) {
  // The powered rail takes the effector's place, which gives a track from x 2 to 30 with the
  // detector at 10 and the powered rail at 11.
  tw.set(P + Pos{1, 0, 0}, quibbet::test::POWER);
  rails({2, 1, 0}, {9, 1, 0});
  rails({12, 1, 0}, {30, 1, 0});
  tw.step(3);
  engine::ObjectHandle cart = add_cart({6, 1, 0});
  nudge(cart);
  bool seen_on = false;
  double speed_before = 0;
  // Stops once the cart has passed x 10.5, the border between the two nodes, or after 60 steps so
  // that a stuck cart cannot hang the test. The speed is read before each step, so it ends as the
  // speed just before the crossing.
  for (int i = 0; i < 60 && cart.get_pos().x < 10.5; ++i) {
    speed_before = cart.get_velocity().x;
    tw.step();
    // Sampled after every step, since the on form is there for a short while only.
    seen_on |= tw.name_at(P) == DETECTOR_ON;
  }
  ASSERT_GE(cart.get_pos().x, 10.5);
  EXPECT_TRUE(seen_on);
  // The detector's signal has set the powered rail's factor; after the turn-off it must read "0"
  // again.
  EXPECT_EQ(accel(P + Pos{1, 0, 0}), "0.5");
  tw.step(2);
  EXPECT_GT(cart.get_velocity().x, speed_before) << "boosted on the powered rail";
  tw.run_for(1);
  EXPECT_EQ(tw.name_at(P), DETECTOR_OFF);
  EXPECT_EQ(accel(P + Pos{1, 0, 0}), "0");
}

}  // namespace
