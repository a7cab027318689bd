/*
 * Steps small test worlds and checks what node timers and the active block set do. The timer tests
 * share a Clock between the test body and a registered node callback: the test picks the answer,
 * the world runs, and the recorded elapsed times are compared. The active-block tests lay out
 * loaded blocks, let a player or an area activate some, and inspect the set after a step, since
 * changes show only once the world has stepped.
 */
#include "engine/server/sim.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/objects/objects.h"
#include "engine/server/sim_test_util.h"

namespace engine {
namespace {

using test::TestWorld;

// ---- node timers ----

enum class Answer { restart, stop, restart_inside, fail };

// Written from both sides: the test sets answer before stepping, the node's callback appends to
// calls.
struct Clock {
  Answer answer = Answer::restart;
  std::vector<double> calls;  // elapsed seconds handed to each call
};

// The callback holds its own shared_ptr, so the Clock lives as long as the node definition does.
// Tests place the node as "simtest:clock", with the package name in front.
std::function<void(Loader&)> clock_package(std::shared_ptr<Clock> clock) {
  return [clock](Loader& l) {
    NodeDef d;
    d.on_timer = [clock](World& w, Pos p, double elapsed) {
      clock->calls.push_back(elapsed);
      switch (clock->answer) {
        case Answer::restart:
          return true;
        case Answer::stop:
          return false;
        // Asks for both at once, a new 5 s timer and a restart with the old timeout, so the test
        // can tell which one is kept.
        case Answer::restart_inside:
          w.timer_start(p, 5.0);
          return true;
        case Answer::fail:
          throw std::runtime_error("clock broke");
      }
      return false;
    };
    l.register_node("clock", d);
  };
}

// Twelve steps of 0.25 s make 3 s, so a 1 s timer that restarts fires on steps 4, 8 and 12. The
// one restarted inside fires on step 4 and has only 2 of its 5 s behind it at the end, hence a
// single call. Quarter seconds add up exactly in binary, which allows the exact comparisons.
TEST(NodeTimers, AnswersDecideWhatHappensNext) {
  struct Case {
    const char* what;
    Answer answer;
    size_t calls;
    bool started_after;
    double timeout_after;
  };
  std::vector<Case> cases = {
      {"true restarts with the same timeout", Answer::restart, 3, true, 1.0},
      {"false stops it", Answer::stop, 1, false, 0.0},
      {"a timer started inside wins over the restart", Answer::restart_inside, 1, true, 5.0},
      {"a failing callback stops it", Answer::fail, 1, false, 0.0},
  };
  const Pos p{2, 2, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto clock = std::make_shared<Clock>();
    clock->answer = c.answer;
    TestWorld tw(simtest::options(clock_package(clock)));
    World& w = tw.w();
    w.log().start_capture();
    tw.set(p, "simtest:clock");
    w.timer_start(p, 1.0);
    tw.step(12, 0.25);
    ASSERT_EQ(clock->calls.size(), c.calls);
    for (double e : clock->calls) EXPECT_DOUBLE_EQ(e, 1.0);
    EXPECT_EQ(w.timer_started(p), c.started_after);
    EXPECT_DOUBLE_EQ(w.timer_timeout(p), c.timeout_after);
    // Checked in both directions: the error must be logged for the failing callback and absent for
    // the other answers.
    EXPECT_EQ(w.log().captured_contains(LogLevel::error, "clock broke"), c.answer == Answer::fail);
  }
}

TEST(NodeTimers, FireOnTheStepWhoseLengthsReachTheTimeout) {
  struct Case {
    double timeout, dtime;
    int steps;  // the step that fires it
  };
  // Summed in floating point, the first two fall just short of their timeout.
  for (const Case& c : std::vector<Case>{{0.5, 0.05, 10}, {1.0, 0.1, 10}, {0.3, 0.1, 3}}) {
    SCOPED_TRACE(c.timeout);
    auto clock = std::make_shared<Clock>();
    clock->answer = Answer::stop;
    TestWorld tw(simtest::options(clock_package(clock)));
    const Pos p{2, 2, 2};
    tw.set(p, "simtest:clock");
    tw.w().timer_start(p, c.timeout);
    // One step short of the timeout nothing may have fired, for example after 9 x 0.05 = 0.45 s of
    // 0.5 s. This keeps the slack from letting a timer go a whole step early.
    tw.step(c.steps - 1, c.dtime);
    EXPECT_TRUE(clock->calls.empty());
    tw.step(1, c.dtime);
    ASSERT_EQ(clock->calls.size(), 1u);
    EXPECT_NEAR(clock->calls[0], c.timeout, 1e-9);
  }
}

// Due on the second of four steps; the timer must be gone afterwards even though nothing was
// called.
TEST(NodeTimers, ATimerOfANodeWithoutCallbackJustStops) {
  TestWorld tw(simtest::options([](Loader&) {}));
  tw.set({1, 1, 1}, "test:stone");
  tw.w().timer_start({1, 1, 1}, 0.5);
  tw.step(4, 0.25);
  EXPECT_FALSE(tw.w().timer_started({1, 1, 1}));
}

TEST(NodeTimers, CatchUpOnceAfterTimeInactive) {
  auto clock = std::make_shared<Clock>();
  clock->answer = Answer::stop;
  TestWorld tw(simtest::options(clock_package(clock)));
  World& w = tw.w();
  const Pos p{3, 3, 3};
  // Loaded but not kept active, so activate_area and deactivate_all_areas alone decide whether
  // this timer runs.
  simtest::make_blocks(w, p, p);
  ASSERT_TRUE(w.set_node(p, "simtest:clock"));
  w.timer_start(p, 10.0);
  w.activate_area(p, 0);
  tw.step(8, 0.25);
  EXPECT_DOUBLE_EQ(w.timer_elapsed(p), 2.0);
  w.deactivate_all_areas();
  tw.run_for(28, 0.25);
  EXPECT_TRUE(clock->calls.empty());
  EXPECT_DOUBLE_EQ(w.timer_elapsed(p), 2.0) << "an inactive block's timers wait";
  w.activate_area(p, 0);
  tw.step(1, 0.25);
  // 2 s active, 28 s away and this step: one call with all of it.
  ASSERT_EQ(clock->calls.size(), 1u);
  // The 30.25 s hold three timeouts of 10 s, yet missed time is handed over in one call rather
  // than one call per timeout.
  EXPECT_DOUBLE_EQ(clock->calls[0], 30.25);
  tw.step(4, 0.25);
  EXPECT_EQ(clock->calls.size(), 1u);
}

// ---- active blocks ----

TEST(ActiveBlocks, PlayersActivateACubeOfTheConfiguredRadius) {
  struct Case {
    const char* radius;  // setting, nullptr: the default
    int reach;
  };
  for (const Case& c : std::vector<Case>{{"1", 1}, {"2", 2}, {nullptr, 3}}) {
    SCOPED_TRACE(c.reach);
    test::TestWorldOptions o = simtest::options([](Loader&) {});
    if (c.radius) o.settings = {{"active_radius", c.radius}};
    TestWorld tw(std::move(o));
    World& w = tw.w();
    // Blocks are 16 nodes wide, so this covers blocks -3 to 5 along x and -3 to 3 along y and z:
    // room for the largest reach, 3, around block 0 and again around block 2 after the walk.
    simtest::make_blocks(w, {-48, -48, -48}, {95, 63, 63});
    ObjectId sam = w.impl().objects->add_player_object("sam", {8, 8, 8});
    ASSERT_NE(sam, 0u);
    tw.step();
    const ActiveBlocks& active = sim_state(w).active;
    EXPECT_TRUE(active.contains({0, 0, 0}));
    // A corner of the cube, which a spherical reach would leave out.
    EXPECT_TRUE(active.contains({c.reach, -c.reach, c.reach}));
    EXPECT_FALSE(active.contains({c.reach + 1, 0, 0}));
    EXPECT_FALSE(active.contains({0, -c.reach - 1, 0}));
    // Reach 1 gives 27 blocks, reach 2 gives 125 and reach 3 gives 343; the exact count rules out
    // stray or duplicate entries.
    size_t side = size_t(2 * c.reach + 1);
    EXPECT_EQ(active.blocks().size(), side * side * side);
    // The player walks two blocks on: the set follows.
    w.impl().objects->set_pos(sam, {8 + 32, 8, 8});
    tw.step();
    EXPECT_TRUE(active.contains({2 + c.reach, 0, 0}));
    // Block 0 is now two blocks from the player, so reach 1 drops it while 2 and 3 keep it.
    EXPECT_EQ(active.contains({0, 0, 0}), c.reach >= 2);
  }
}

// Block 1 lies in both the old cube (-1 to 1 along x) and the new one (0 to 2), so comparing the
// two ranges alone would not show that it had left the map.
TEST(ActiveBlocks, ABlockUnloadedWhileThePlayerCrossesIntoAnotherJoinsAgain) {
  test::TestWorldOptions o = simtest::options([](Loader&) {});
  o.settings = {{"active_radius", "1"}};
  TestWorld tw(std::move(o));
  World& w = tw.w();
  simtest::make_blocks(w, {-32, -32, -32}, {63, 31, 31});
  ObjectId sam = w.impl().objects->add_player_object("sam", {8, 8, 8});
  tw.step();
  const ActiveBlocks& active = sim_state(w).active;
  ASSERT_TRUE(active.contains({1, 0, 0}));
  // Taken out of the map by hand in the same step as the player moves one block on: the set
  // is worked out anew, and the block that stays in it must be there again.
  ASSERT_TRUE(w.impl().map->remove_block({1, 0, 0}));
  w.impl().objects->set_pos(sam, {8 + 16, 8, 8});
  tw.step();
  EXPECT_TRUE(active.contains({2, 0, 0}));
  EXPECT_TRUE(active.contains({1, 0, 0}));
  EXPECT_NE(w.impl().map->get_block({1, 0, 0}), nullptr);
  EXPECT_FALSE(active.contains({-1, 0, 0}));
  EXPECT_EQ(active.blocks().size(), 27u);
}

TEST(ActiveBlocks, AreasStayActiveUntilReleased) {
  TestWorld tw(simtest::options([](Loader&) {}));
  World& w = tw.w();
  simtest::make_blocks(w, {0, 0, 0}, {47, 15, 15});
  // Node x = 20 is in block 1, so radius 1 covers blocks 0 to 2 along x and -1 to 1 along y and z.
  // Only three of those 27 were made above.
  w.activate_area({20, 4, 4}, 1);
  tw.step(5);
  const ActiveBlocks& active = sim_state(w).active;
  EXPECT_TRUE(active.contains({0, 0, 0}));
  EXPECT_TRUE(active.contains({2, 0, 0}));
  // Blocks that existed nowhere were generated on activation.
  EXPECT_TRUE(active.contains({0, 1, 0}));
  EXPECT_NE(w.impl().map->get_block({0, 1, 0}), nullptr);
  EXPECT_EQ(active.blocks().size(), 27u);
  // No player is present, so releasing the areas must leave the set empty after the next step.
  w.deactivate_all_areas();
  tw.step();
  EXPECT_TRUE(active.blocks().empty());
}

// Exercises the block_active hook that SimState installs on the objects: two equal movers, one in
// block 0 and one in block 10, differ only in whether their block is active.
TEST(ActiveBlocks, ObjectsOutsideActiveBlocksStandStill) {
  TestWorld tw(simtest::options([](Loader& l) {
    EntityTypeDef mover;
    mover.factory = [] { return std::make_unique<Entity>(); };
    l.register_entity("mover", mover);
  }));
  World& w = tw.w();
  tw.ensure_area({0, 0, 0}, {15, 15, 15});
  simtest::make_blocks(w, {160, 0, 0}, {175, 15, 15});
  ObjectHandle in = w.spawn_entity({4, 4, 4}, "simtest:mover");
  ObjectHandle out = w.spawn_entity({164, 4, 4}, "simtest:mover");
  ASSERT_TRUE(in.valid());
  ASSERT_TRUE(out.valid());
  in.set_velocity({1, 0, 0});
  out.set_velocity({1, 0, 0});
  tw.step(10, 0.1);
  // Ten steps of 0.1 s at speed 1 move it from 4 to 5, with a tolerance for rounding; the other
  // must not have moved at all, so it is compared without one.
  EXPECT_NEAR(in.get_pos().x, 5.0, 1e-6);
  EXPECT_DOUBLE_EQ(out.get_pos().x, 164.0);
}

}  // namespace
}  // namespace engine
