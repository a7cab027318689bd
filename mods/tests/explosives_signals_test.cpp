// Explosives in circuits: a pressure plate sets an explosive off through the signal queue, an
// explosion removes a plate and stops its signal, and an explosive placed beside a powered
// receptor goes off.
#include <gtest/gtest.h>

#include <string>

#include "engine/server/client.h"
#include "mods/grundel/play_test_util.h"
#include "mods/ulvarics/fixture.h"
#include "mods/ulvarics_pressureplates/ulvarics_pressureplates.h"
#include "mods/wendrix/test_util.h"

namespace {

using engine::Pos;
using engine::Vec3;

// The tests append "_off" or "_on" to get the node's two states.
const std::string PLATE = "ulvarics_pressureplates:pressure_plate_wood";

engine::test::TestWorldOptions options() {
  return wendrix::test::world_options({{"ulvaric.resumetime", "0"}},
                                      {ulvaric::test::package(),
                                       {"ulvarics_pressureplates",
                                        ulvarics_pressureplates::load,
                                        {"ulvarics", "grundel"},
                                        {},
                                        "mods/ulvarics_pressureplates"},
                                       ulvaric::test::sigtest_package()});
}

// Each test builds its own world, so a blast in one cannot change the next.
class ExplosivesInCircuits : public ::testing::Test {
 protected:
  ExplosivesInCircuits() : play(options()) {
    // Loads four nodes more than the stone floor covers on each horizontal side. The floor lies at
    // y 0, so the tests build at y 1.
    play.tw.ensure_area({-12, -4, -12}, {12, 8, 12});
    play.tw.fill({-8, 0, -8}, {8, 0, 8}, "grundel:stone");
    play.tw.step();
  }
  engine::World& w() { return play.w(); }
  std::string at(Pos p) { return play.tw.name_at(p); }
  grundel::test::Play play;
};

TEST_F(ExplosivesInCircuits, APlateSetsAnExplosiveOffOnTheSecondQueueRun) {
  const Pos plate{2, 1, 0}, tnt{3, 1, 0};
  play.tw.set(plate, PLATE + "_off");
  play.tw.set(tnt, wendrix::TNT);
  // Inside the plate's band: between one node below it and the plate itself.
  play.join("sam", Vec3(plate) + Vec3{0, -0.5, 0});
  // -1 means not seen yet. The loop ends at the explosion or after ten steps of 0.05.
  int switched = -1, exploded = -1;
  for (int step = 0; step < 10 && exploded < 0; ++step) {
    play.tw.step(1, 0.05);
    // The "_on" state has to be caught as it appears, because the blast later removes the plate.
    if (switched < 0 && at(plate) == PLATE + "_on") switched = step;
    if (at(tnt) == wendrix::BOOM) exploded = step;
  }
  ASSERT_GE(switched, 0);
  // A plate that switches in step 1 must give the explosion in step 3.
  EXPECT_EQ(exploded, switched + 2) << "no fuse: at once on the queue's second run";
  // The plate stood in the blast: gone without a drop.
  EXPECT_EQ(at(plate), "air");
}

TEST_F(ExplosivesInCircuits, ABlastedPlateGoesWithoutDropAndStopsItsSignal) {
  const Pos plate{2, 1, 0};
  play.tw.set(plate, PLATE + "_on");
  // Emptied first, so that a "receptor_off" found below can only come from the explosion.
  ulvaric::queue(w()).clear();
  // The blast is started directly and no step follows, so the queued action is still waiting when
  // it is looked for.
  const wendrix::DropCollection drops = wendrix::explode(w(), Vec3(plate), 1, false);
  EXPECT_EQ(at(plate), "air");
  EXPECT_FALSE(drops.count(PLATE + "_off"));
  bool off = false;
  // The whole queue is searched, since the action's place in it is not part of the test.
  for (const ulvaric::Action& a : ulvaric::queue(w()).actions())
    off |= a.func == "receptor_off" && a.pos == plate;
  EXPECT_TRUE(off);
}

TEST_F(ExplosivesInCircuits, PlacedBesideAPoweredReceptorItGoesOff) {
  play.join("sam", {0, 1, 0});
  const Pos source{2, 1, 0}, tnt{3, 1, 0};
  play.tw.set(source, "sigtest:source_on");
  play.give("sam", 0, wendrix::TNT);
  // The floor node is the one pointed at, and the explosive goes into the cell above it.
  ASSERT_TRUE(play.client("sam").place({3, 0, 0}, tnt).ok);
  // Still whole right after placing, so the explosion must come from a later step.
  ASSERT_EQ(at(tnt), wendrix::TNT);
  // Allows up to four steps and stops as soon as the node changes.
  for (int i = 0; i < 4 && at(tnt) == wendrix::TNT; ++i) play.tw.step();
  EXPECT_EQ(at(tnt), wendrix::BOOM);
}

}  // namespace
