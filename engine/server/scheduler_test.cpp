/*
 * Drives the scheduler directly, with no server or world behind it: the clock through advance,
 * set_time_of_day and restore, deferred calls through after and cancel. Nothing here calls
 * run_due, so the lambdas handed to after never run and only the bookkeeping around them is
 * checked. Each test builds its own scheduler or settings, so no state carries over.
 */
#include "engine/server/scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/settings.h"

namespace engine {
namespace {

// At speed 72 a day lasts 86400 / 72 = 1200 s, so 300 s add 0.25, and one step of 3600 s adds 3.0,
// whose whole part is counted at once.
TEST(SchedulerClock, AdvancesTimeOfDayBySpeedAndCountsDays) {
  struct Case {
    const char* what;
    double speed, start, dtime;
    int steps;
    double game_time, tod;
    int days;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"20 minute day: a quarter day in 300 s", 72, 0.25, 1.0, 300, 300, 0.5, 0},
      {"a full day wraps and counts", 72, 0.25, 10.0, 120, 1200, 0.25, 1},
      {"three days in one long step", 72, 0.0, 3600.0, 1, 3600, 0.0, 3},
      {"speed 0 stops the sun, not the clock", 0, 0.6, 1.0, 50, 50, 0.6, 0},
      {"negative steps do nothing", 72, 0.25, -5.0, 10, 0, 0.25, 0},
      {"non-finite steps do nothing", 72, 0.25, nan, 3, 0, 0.25, 0},
      // Set directly, past the setting's range: the day count stops at its largest value.
      {"a huge speed never overflows the day count", 1e300, 0.25, 0.05, 3, 0.15, 0.0,
       std::numeric_limits<int>::max()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scheduler s(c.speed, c.start);
    for (int i = 0; i < c.steps; ++i) s.advance(c.dtime);
    EXPECT_NEAR(s.game_time(), c.game_time, 1e-9);
    EXPECT_NEAR(s.time_of_day(), c.tod, 1e-9);
    EXPECT_EQ(s.day_count(), c.days);
  }
}

// time_speed_setting itself turns away only missing and negative values, so the huge texts give
// the default only if get_number yields no usable value for them.
TEST(SchedulerClock, TimeSpeedSettingOutOfRangeIsTheDefault) {
  for (const char* v : {"1e300", "1e30", "-5", "inf", "fast"}) {
    SCOPED_TRACE(v);
    Settings s;
    s.set("time_speed", v);
    EXPECT_EQ(time_speed_setting(s), 72.0);
  }
}

TEST(SchedulerClock, SetTimeOfDayWrapsIntoTheDayAndIgnoresNonFinite) {
  Scheduler s;
  EXPECT_DOUBLE_EQ(s.time_of_day(), 0.25);
  s.set_time_of_day(1.25);
  EXPECT_DOUBLE_EQ(s.time_of_day(), 0.25);
  // -0.25 - floor(-0.25) = 0.75: negative values count back from midnight.
  s.set_time_of_day(-0.25);
  EXPECT_DOUBLE_EQ(s.time_of_day(), 0.75);
  s.set_time_of_day(1.0);
  EXPECT_DOUBLE_EQ(s.time_of_day(), 0.0);
  s.set_time_of_day(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(s.time_of_day(), 0.0);
  s.restore(500, 0.5, 3);
  EXPECT_DOUBLE_EQ(s.game_time(), 500);
  EXPECT_DOUBLE_EQ(s.time_of_day(), 0.5);
  EXPECT_EQ(s.day_count(), 3);
  s.restore(-1, std::nan(""), -2);  // bad saved parts keep what is there
  EXPECT_DOUBLE_EQ(s.game_time(), 500);
  EXPECT_DOUBLE_EQ(s.time_of_day(), 0.5);
  EXPECT_EQ(s.day_count(), 3);
}

TEST(SchedulerJobs, CancelAnswersWhetherTheJobWasStillWaiting) {
  Scheduler s;
  JobId a = s.after(1.0, [](World&) {});
  JobId b = s.after(2.0, [](World&) {});
  EXPECT_NE(a, b);
  EXPECT_EQ(s.pending(), 2u);
  EXPECT_TRUE(s.cancel(a));
  EXPECT_FALSE(s.cancel(a));
  // 9999 decodes to slot 9999, generation 0; only slots 0 and 1 exist here.
  EXPECT_FALSE(s.cancel(9999));
  EXPECT_EQ(s.pending(), 1u);
}

}  // namespace
}  // namespace engine
