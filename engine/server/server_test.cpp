/*
 * Exercises a whole server through TestWorld: packages are built from lambdas, loaded with a
 * Loader while the world starts, and their callbacks then run as the test steps the server by
 * hand. Many tests record what ran in a shared list of strings and compare the complete list,
 * which checks order, repeats and omissions at once. Failures inside callbacks are looked for in
 * the captured log, so capture has to begin before the step that fails. A start that is meant to
 * fail needs a fixture built with start = false, because the fixture's constructor throws on a
 * failed start.
 */
#include "engine/server/server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/map/world_conf.h"
#include "engine/server/callbacks.h"
#include "engine/server/services.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

using test::TestWorld;
using Trace = std::shared_ptr<std::vector<std::string>>;

// deps are hard dependencies, whose absence fails the start; opt only affects the load order, and
// only when the named package is in the list.
PackageInfo pkg(std::string name, std::function<void(Loader&)> load,
                std::vector<std::string> deps = {}, std::vector<std::string> opt = {}) {
  return {std::move(name), std::move(load), std::move(deps), std::move(opt), ""};
}

// Shared ownership lets callbacks stored in a world hold the list by value, and lets a test read
// it after that world is gone.
Trace trace() {
  return std::make_shared<std::vector<std::string>>();
}

// A package whose load records its name.
PackageInfo recording(Trace t, std::string name, std::vector<std::string> deps = {},
                      std::vector<std::string> opt = {}) {
  // Both the package name and the lambda copy name instead of moving it: the order in which call
  // arguments are evaluated is unspecified, so a move in one could empty the string before the
  // other reads it.
  return pkg(
      name, [t, name](Loader&) { t->push_back(name); }, std::move(deps), std::move(opt));
}

// Step 1 gives d0, a1, b1; a1 also queues d1, so step 2 gives d1, a2, b2; step 3 has nothing
// deferred and gives a3, b3.
TEST(ServerStep, DeferredCallsRunBeforePerStepCallbacksWhichKeepRegistrationOrder) {
  auto t = trace();
  int step = 0;
  TestWorld tw({.packages = {pkg("a",
                                 [t, &step](Loader& l) {
                                   // Queued during load, before the server has stepped, so it
                                   // waits for step 1.
                                   l.world().after(0, [t](World&) { t->push_back("d0"); });
                                   l.register_globalstep([t, &step](World& w, double) {
                                     t->push_back("a" + std::to_string(step));
                                     // When a global step callback runs, the deferred calls of
                                     // that step are already done, so d1 opens step 2 instead of
                                     // following a1.
                                     if (step == 1) w.after(0, [t](World&) { t->push_back("d1"); });
                                   });
                                 }),
                             pkg("b", [t, &step](Loader& l) {
                               l.register_globalstep([t, &step](World&, double) {
                                 t->push_back("b" + std::to_string(step));
                               });
                             })}});
  // step must hold the new number before tw.step() runs, because the callbacks read it by
  // reference to label their entries.
  for (step = 1; step <= 3; ++step) tw.step();
  EXPECT_EQ(*t, (std::vector<std::string>{"d0", "a1", "b1", "d1", "a2", "b2", "a3", "b3"}));
}

// A negative delay counts as due at once: "negative" runs on step 1, behind the other two due then
// because it was made last.
TEST(ServerStep, DeferredCallsRunWhenDueInTheOrderMade) {
  auto t = trace();
  TestWorld tw;
  struct Job {
    const char* name;
    double delay;
  };
  // At 0.05 s a step: 0 and 0.05 are due on step 1, 0.1 and 0.06 together on step 2 (in the
  // order made, not by due time), 1.0 on step 20 despite the rounding of summed steps.
  const std::vector<Job> jobs = {{"zero", 0},         {"tenth", 0.1},  {"six", 0.06},
                                 {"twentieth", 0.05}, {"second", 1.0}, {"negative", -3}};
  int step = 0;
  for (auto& j : jobs) {
    std::string name = j.name;
    tw.w().after(j.delay,
                 [t, name, &step](World&) { t->push_back(name + "@" + std::to_string(step)); });
  }
  // 25 steps reach 1.25 s, past the longest delay of 1.0 s, so a call that ran late would show up
  // as second@21 instead of just being absent.
  for (step = 1; step <= 25; ++step) tw.step();
  EXPECT_EQ(*t, (std::vector<std::string>{"zero@1", "twentieth@1", "negative@1", "tenth@2", "six@2",
                                          "second@20"}));
}

// A call added while deferred calls are running is left for the next step. Were it picked up in
// the same pass, a call that keeps rescheduling itself with delay 0 would never let the step end.
TEST(ServerStep, ACallMadeByARunningCallWithDelayZeroWaitsForTheNextStep) {
  auto t = trace();
  TestWorld tw;
  int step = 0;
  tw.w().after(0, [t, &step](World& w) {
    t->push_back("outer@" + std::to_string(step));
    w.after(0, [t, &step](World&) { t->push_back("inner@" + std::to_string(step)); });
  });
  for (step = 1; step <= 3; ++step) tw.step();
  EXPECT_EQ(*t, (std::vector<std::string>{"outer@1", "inner@2"}));
}

TEST(ServerStep, CancelStopsAWaitingCallEvenFromAnEarlierCallOfTheSameStep) {
  auto t = trace();
  TestWorld tw;
  // The first call is made before the victim exists, so it captures this variable by reference and
  // reads the id only when it runs, after the assignment below.
  JobId victim = 0;
  JobId first = tw.w().after(0.05, [t, &victim](World& w) {
    t->push_back("first");
    EXPECT_TRUE(w.cancel(victim));
  });
  // Same delay as the first call, so both are due on the same step and the first runs earlier.
  // Cancelling must therefore still work on a call that is already due.
  victim = tw.w().after(0.05, [t](World&) { t->push_back("victim"); });
  JobId later = tw.w().after(0.5, [t](World&) { t->push_back("later"); });
  EXPECT_TRUE(tw.w().cancel(later));
  // 20 steps are 1 s, twice the delay of "later", so a cancelled call that was still kept would
  // have had time to run.
  tw.step(20);
  EXPECT_EQ(*t, (std::vector<std::string>{"first"}));
  EXPECT_FALSE(tw.w().cancel(first));  // already ran
  EXPECT_FALSE(tw.w().cancel(later));  // already cancelled
}

// Covers both kinds of callback that a step runs, global step and deferred, and both a standard
// exception and a thrown int. badpkg is listed first, so goodpkg's entries prove that the step
// went on after the failure.
TEST(ServerStep, AThrowingCallbackIsLoggedWithItsPackageAndTheStepGoesOn) {
  auto t = trace();
  TestWorld tw(
      {.packages = {pkg("badpkg",
                        [](Loader& l) {
                          l.register_globalstep(
                              [](World&, double) { throw std::runtime_error("step exploded"); });
                          // The package that makes a deferred call is remembered with it, so the
                          // error can name badpkg although loading ended long before the call
                          // runs.
                          l.world().after(0, [](World&) { throw 7; });
                        }),
                    pkg("goodpkg", [t](Loader& l) {
                      l.register_globalstep([t](World&, double) { t->push_back("good ran"); });
                    })}});
  tw.w().log().start_capture(true);
  tw.w().after(0, [t](World&) { t->push_back("engine call ran"); });
  tw.step(2);
  // The engine call runs on step 1 only, ahead of the global step callbacks; goodpkg's callback
  // runs on both steps.
  EXPECT_EQ(*t, (std::vector<std::string>{"engine call ran", "good ran", "good ran"}));
  auto& log = tw.w().log();
  EXPECT_TRUE(log.captured_contains(LogLevel::error, "'badpkg'"));
  EXPECT_TRUE(log.captured_contains(LogLevel::error, "step exploded"));
  EXPECT_TRUE(log.captured_contains(LogLevel::error, "deferred call of package 'badpkg'"));
  EXPECT_FALSE(log.captured_contains(LogLevel::error, "goodpkg"));
  // The throws must not leave badpkg set as the current package, or later errors and calls would
  // be put down to it.
  EXPECT_EQ(current_package(tw.w()), "");
}

TEST(CallbackGuard, NamesWhatRanOnlyWhenItFailsAndRestoresThePackage) {
  TestWorld tw;
  World& w = tw.w();
  w.log().start_capture(true);
  const std::string outer = "outer", inner = "inner";
  int described = 0;
  // Counts how often a description is built. Building one costs string work, so guarded_call takes
  // a function and calls it only after a failure.
  auto what = [&] {
    ++described;
    return std::string("timer at (1,2,3)");
  };
  std::string seen_inside;
  // The inner call fails and returns false without letting the exception out, so the outer body
  // finishes normally and the outer call returns true. One failure in two calls means described
  // ends at 1.
  EXPECT_TRUE(guarded_call(w, outer, what, [&] {
    EXPECT_FALSE(guarded_call(w, inner, what, [&] {
      seen_inside = current_package(w);
      throw std::runtime_error("bad");
    }));
    // The previous package must come back even though the inner body left by an exception.
    EXPECT_EQ(current_package(w), "outer");
  }));
  EXPECT_EQ(seen_inside, "inner");
  EXPECT_EQ(described, 1);
  EXPECT_EQ(current_package(w), "");
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error,
                                        "error in timer at (1,2,3) of package 'inner': bad"));
}

TEST(ServerStep, DeferredCallsMadeInsideACallbackAreReportedUnderItsPackage) {
  TestWorld tw({.packages = {pkg("owner", [](Loader& l) {
                  l.register_globalstep([](World& w, double) {
                    // With steps of 0.05 s the limit stops new calls by the third step, and a call
                    // made on an earlier step has run by then.
                    if (w.game_time() < 0.06) w.after(0, [](World&) { throw 1; });
                  });
                })}});
  tw.w().log().start_capture(true);
  tw.step(3);
  EXPECT_TRUE(tw.w().log().captured_contains(LogLevel::error, "deferred call of package 'owner'"));
}

// A warning for every slow step would give 220 of them here. Instead one appears in the first 5 s
// and exactly one more in the next 6 s, so the spacing follows game time, not the number of steps.
TEST(ServerStep, ASlowStepIsReportedOnceInAWhile) {
  TestWorld tw;
  tw.w().log().start_capture(true);
  tw.server().set_step_budget(-1);  // every step counts as slow
  auto warnings = [&] {
    int n = 0;
    for (auto& e : tw.w().log().captured())
      if (e.level == LogLevel::warning && e.text.find("slow server step") != std::string::npos) ++n;
    return n;
  };
  tw.step(100, 0.05);  // 5 s of game time
  EXPECT_EQ(warnings(), 1);
  tw.step(120, 0.05);  // 6 s more
  EXPECT_EQ(warnings(), 2);
}

// At the default speed a day lasts 1200 s, so 60 s add 60 / 1200 = 0.05 of a day. A start time of
// 6000 is read as 6000 / 24000 = 0.25, while 0.5 is taken as the fraction itself.
TEST(ServerTime, StartsAtSunriseAndFollowsTheSettings) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
    double start, after_60s;
  };
  const std::vector<Case> cases = {
      {"defaults: sunrise, 20 minute day", {}, 0.25, 0.25 + 60.0 / 1200},
      {"time_speed 0 stops the sun", {{"time_speed", "0"}}, 0.25, 0.25},
      {"world_start_time as a fraction", {{"world_start_time", "0.5"}}, 0.5, 0.55},
      {"world_start_time in the 24000 form", {{"world_start_time", "6000"}}, 0.25, 0.3},
      {"malformed settings fall back",
       {{"time_speed", "fast"}, {"world_start_time", "x"}},
       0.25,
       0.3},
  };
  for (auto& c : cases) {
    // Adds the case's text to the message of a failure in this pass, since the assertions are
    // shared by all cases.
    SCOPED_TRACE(c.what);
    TestWorld tw({.settings = c.settings});
    EXPECT_NEAR(tw.w().time_of_day(), c.start, 1e-9);
    tw.run_for(60, 0.5);
    EXPECT_NEAR(tw.w().game_time(), 60, 1e-9);
    EXPECT_NEAR(tw.w().time_of_day(), c.after_60s, 1e-9);
  }
}

// 20 s add 0.016667 of a day to 0.99, giving 1.006667: the day count goes up by one and the time
// wraps to 0.006667. Setting the time by itself leaves the day count alone.
TEST(ServerTime, SetTimeOfDayAndDayCount) {
  TestWorld tw;
  tw.w().set_time_of_day(0.99);
  EXPECT_EQ(tw.w().day_count(), 0);
  tw.run_for(20, 1.0);  // 0.99 + 20/1200 passes midnight
  EXPECT_EQ(tw.w().day_count(), 1);
  EXPECT_NEAR(tw.w().time_of_day(), 0.99 + 20.0 / 1200 - 1, 1e-9);
}

// "top" is first in the list but loads last, since it needs "mid", which needs "base". "extra" is
// optional but listed, so it still has to come before "top"; "absent" is optional and not listed,
// so it is passed over without an error.
TEST(ServerLoad, PackagesLoadInDependencyOrderAndArePresent) {
  auto t = trace();
  TestWorld tw(
      {.packages = {recording(t, "top", {"mid"}, {"extra", "absent"}),
                    recording(t, "mid", {"base"}), recording(t, "extra"), recording(t, "base")}});
  EXPECT_EQ(*t, (std::vector<std::string>{"extra", "base", "mid", "top"}));
  for (auto name : {"top", "mid", "extra", "base"}) EXPECT_TRUE(tw.w().package_present(name));
  EXPECT_FALSE(tw.w().package_present("absent"));
  EXPECT_FALSE(tw.w().package_present(""));
}

// "first" loads before "second" and still finds it present, so presence means being in the list of
// packages to load, not having finished loading. A package can use this to decide what to
// register.
TEST(ServerLoad, PackagesSeeEachOtherPresentWhileLoading) {
  bool seen_later = false;
  TestWorld tw(
      {.packages = {
           pkg("first", [&](Loader& l) { seen_later = l.world().package_present("second"); }),
           pkg("second", [](Loader&) {})}});
  EXPECT_TRUE(seen_later);
}

TEST(ServerLoad, AFailingPackageStopsTheStartAndIsNamed) {
  struct Case {
    const char* what;
    std::function<void(Loader&)> load;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"load error", [](Loader&) { throw LoadError("bad recipe shape"); }, "bad recipe shape"},
      {"other exception", [](Loader&) { throw std::out_of_range("index 9"); }, "index 9"},
      {"non-standard exception", [](Loader&) { throw 42; }, "unexpected error"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = trace();
    // "before" shows that loading had begun when "broken" threw, and "after" that nothing follows
    // the failure. start = false keeps the fixture from throwing, so the server's error can be
    // examined.
    TestWorld tw({.packages = {recording(t, "before"), pkg("broken", c.load, {"before"}),
                               recording(t, "after", {"broken"})},
                  .start = false});
    tw.w().log().start_capture(true);
    EXPECT_FALSE(tw.server().start());
    EXPECT_FALSE(tw.started());
    const std::string& err = tw.server().load_error();
    EXPECT_NE(err.find("'broken'"), std::string::npos) << err;
    // Text from LoadError or another standard exception is carried into the error. A thrown int
    // has no text, so a fixed phrase takes its place.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(tw.w().log().captured_contains(LogLevel::error, "'broken'"));
    EXPECT_EQ(*t, (std::vector<std::string>{"before"}));
    // A failed start is final: nothing loads a second time.
    EXPECT_FALSE(tw.server().start());
    EXPECT_EQ(*t, (std::vector<std::string>{"before"}));
    // A failed server does not step.
    bool stepped = false;
    // On a running server a call with delay 0 would run on the very next step.
    tw.w().after(0, [&](World&) { stepped = true; });
    tw.step();
    EXPECT_FALSE(stepped);
  }
}

// The whole list is checked before the first load function is called, so a bad list leaves no
// package half set up. In the second case "a" needs "b" while "b" needs "a", so no order exists.
TEST(ServerLoad, ListErrorsStopTheStartBeforeAnyPackageLoads) {
  struct Case {
    const char* what;
    std::vector<std::string> a_deps;
    std::vector<std::string> mentions;
  };
  const std::vector<Case> cases = {
      {"missing hard dependency", {"nowhere"}, {"'a'", "'nowhere'"}},
      {"cycle", {"b"}, {"cycle", "a", "b"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = trace();
    TestWorld tw(
        {.packages = {recording(t, "a", c.a_deps), recording(t, "b", {"a"})}, .start = false});
    tw.w().log().start_capture(true);
    EXPECT_FALSE(tw.server().start());
    for (auto& m : c.mentions)
      EXPECT_NE(tw.server().load_error().find(m), std::string::npos) << tw.server().load_error();
    EXPECT_TRUE(t->empty());
  }
}

TEST(ServerLoad, TheFixtureThrowsWhenAStartFails) {
  // The start happens inside the constructor, so building the fixture is all it takes to trigger
  // the throw.
  EXPECT_THROW(TestWorld({.packages = {pkg("x", [](Loader&) { throw LoadError("no"); })}}),
               std::runtime_error);
}

TEST(ServerLoad, RegistrationAfterLoadIsRefused) {
  TestWorld tw;
  // TestWorld has already started here, so this Loader belongs to a world whose loading is over.
  // Making it is allowed; the registrations are what must throw.
  Loader late(tw.w(), "late");
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"globalstep", [&] { late.register_globalstep([](World&, double) {}); }},
      {"shutdown", [&] { late.register_on_shutdown([](World&) {}); }},
      {"joinplayer", [&] { late.register_on_joinplayer([](World&, ObjectHandle) {}); }},
      {"chat message",
       [&] {
         late.register_on_chat_message(
             [](World&, const std::string&, const std::string&) { return false; });
       }},
      {"privilege", [&] { late.register_privilege("fly", {}); }},
      {"chat command",
       [&] {
         late.register_chatcommand("hi",
                                   {.func = [](World&, const std::string&, const std::string&) {
                                     return std::pair<bool, std::string>{true, ""};
                                   }});
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.call(), LoadError);
  }
  // The throw alone would not show whether an entry had been added before it. The lists are read
  // directly to see that the refused registrations left nothing behind.
  auto& cbs = *tw.w().impl().callbacks;
  EXPECT_TRUE(cbs.globalstep.empty());
  EXPECT_TRUE(cbs.shutdown.empty());
  EXPECT_TRUE(cbs.privileges.empty());
  EXPECT_TRUE(cbs.chatcommands.empty());
}

TEST(ServerLoad, RegistrationsKeepTheirPackageAndRefuseBadInput) {
  auto fn = [](World&, const std::string&, const std::string&) {
    return std::pair<bool, std::string>{true, "ok"};
  };
  // The expected refusals are caught inside the load function. A LoadError that escaped it would
  // fail the start, and the fixture would throw.
  TestWorld tw({.packages = {pkg("cmds", [&](Loader& l) {
                  l.register_privilege("fly", {.description = "Can fly"});
                  // Registering a privilege again replaces the earlier definition, which is why
                  // one entry with the second description remains.
                  l.register_privilege("fly", {.description = "Can really fly"});
                  l.register_chatcommand("hello", {.description = "Greets", .func = fn});
                  l.register_on_dignode([](World&, Pos, Node, ObjectHandle) {});
                  EXPECT_THROW(l.register_privilege("two words", {}), LoadError);
                  EXPECT_THROW(l.register_chatcommand("", {.func = fn}), LoadError);
                  EXPECT_THROW(l.register_chatcommand("nofunc", {}), LoadError);
                  EXPECT_THROW(l.register_globalstep(nullptr), LoadError);
                })}});
  auto& cbs = *tw.w().impl().callbacks;
  ASSERT_EQ(cbs.privileges.size(), 1u);
  EXPECT_EQ(cbs.privileges.at("fly").description, "Can really fly");
  ASSERT_EQ(cbs.chatcommands.count("hello"), 1u);
  // The definition did not name a package; the Loader filled it in, and error messages rely on it
  // later.
  EXPECT_EQ(cbs.chatcommands.at("hello").package, "cmds");
  EXPECT_EQ(cbs.chatcommands.count("nofunc"), 0u);
  ASSERT_EQ(cbs.dignode.size(), 1u);
  EXPECT_EQ(cbs.dignode[0].package, "cmds");
  EXPECT_TRUE(cbs.globalstep.empty());
}

TEST(ServerShutdown, ShutdownCallbacksRunOnceInRegistrationOrder) {
  // The list is read only after the inner block has destroyed the world, so a callback that ran
  // again during destruction would show up too.
  auto t = trace();
  {
    TestWorld tw({.packages = {pkg("p", [t](Loader& l) {
                    l.register_on_shutdown([t](World&) { t->push_back("first"); });
                    // Placed in the middle so that "third" proves a throwing shutdown callback
                    // does not stop those after it.
                    l.register_on_shutdown([](World&) { throw std::runtime_error("boom"); });
                    l.register_on_shutdown([t](World&) { t->push_back("third"); });
                  })}});
    tw.w().log().start_capture(true);
    tw.server().shutdown();
    EXPECT_TRUE(
        tw.w().log().captured_contains(LogLevel::error, "shutdown callback of package 'p'"));
    // Shutting down twice must not repeat the callbacks, which may save or release things.
    tw.server().shutdown();
    // A shut-down server no longer steps.
    bool stepped = false;
    tw.w().after(0, [&](World&) { stepped = true; });
    tw.step();
    EXPECT_FALSE(stepped);
  }
  EXPECT_EQ(*t, (std::vector<std::string>{"first", "third"}));
}

struct Counter {
  int n = 0;
};

// State is found by its type within one world and is made on first use: b has never written a
// Counter and still reads n as 0. Later calls on the same world return the same object, so the 5
// stays.
TEST(ServerWorld, PackageStateBelongsToOneWorld) {
  TestWorld a, b;
  a.w().package_state<Counter>().n = 5;
  EXPECT_EQ(a.w().package_state<Counter>().n, 5);
  EXPECT_EQ(b.w().package_state<Counter>().n, 0);
  EXPECT_NE(&a.w().package_state<Counter>(), &b.w().package_state<Counter>());
}

TEST(ServerWorld, WorldFilesTakeBareNamesAndReplaceAtomically) {
  TestWorld tw;
  World& w = tw.w();
  // A missing file gives no value, which keeps it apart from a file that exists with nothing in
  // it, as checked further down.
  EXPECT_FALSE(w.read_world_file("queue").has_value());
  EXPECT_TRUE(w.write_world_file("queue", "one"));
  EXPECT_TRUE(w.write_world_file("queue", "two"));
  // An optional compared with a plain value is equal only when it holds one, so this also shows
  // that the read succeeded.
  EXPECT_EQ(w.read_world_file("queue"), "two");
  EXPECT_TRUE(w.write_world_file("empty", ""));
  EXPECT_EQ(w.read_world_file("empty"), "");
  // Nothing but the files themselves is left in the folder (no temporary files).
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(tw.dir()))
    names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no fixed order, so they are sorted before being
  // compared.
  std::sort(names.begin(), names.end());
  // The world keeps files of its own in this folder, such as world.conf, so other names are
  // dropped here. The loop below looks at the unfiltered folder for temporary files.
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& n) { return n != "queue" && n != "empty"; }),
              names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "queue"}));
  for (auto& e : std::filesystem::directory_iterator(tw.dir()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
  EXPECT_TRUE(w.delete_world_file("queue"));
  EXPECT_FALSE(w.delete_world_file("queue"));
  EXPECT_FALSE(w.read_world_file("queue").has_value());

  // These names try to leave the folder, go more than one level down, lack a file part or use a
  // backslash. "..hidden" would stay inside the folder and is refused as well.
  for (auto bad : {"", ".", "..", "../escape", "sub/sub/file", "/tmp/abs", "sub/", "sub/..",
                   "../x/escape", "a\\b", "..hidden"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(w.write_world_file(bad, "x"));
    EXPECT_FALSE(w.read_world_file(bad).has_value());
    EXPECT_FALSE(w.delete_world_file(bad));
    // "empty" exists at this point, so the rename can fail only because of its target; the next
    // line tries the bad name as the source.
    EXPECT_FALSE(w.rename_world_file("empty", bad));
    EXPECT_FALSE(w.rename_world_file(bad, "other"));
  }
  // A return value of false could still hide a side effect, so the places these names point to are
  // checked on disk, including folders that a write might have made first.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tw.dir()).parent_path() / "escape"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tw.dir()).parent_path() / "x"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tw.dir()) / "sub"));
  EXPECT_EQ(w.read_world_file("empty"), "");
}

TEST(ServerWorld, WorldFilesInOneFolderLevel) {
  namespace fs = std::filesystem;
  TestWorld tw;
  World& w = tw.w();
  // Built without the world's own functions, so that the disk checks do not depend on the code
  // being tested.
  fs::path folder = fs::path(tw.dir()) / "lirrow";
  EXPECT_FALSE(w.read_world_file("lirrow/sam").has_value());
  EXPECT_FALSE(fs::exists(folder));                            // a read makes nothing
  ASSERT_TRUE(w.write_world_file("lirrow/sam", "return {}"));  // the folder comes with it
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(w.write_world_file("lirrow/sam", "return {a = 1}"));
  EXPECT_EQ(w.read_world_file("lirrow/sam"), "return {a = 1}");
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"sam"});  // no temporary file left

  // Renaming must not destroy data, so an existing target makes it fail, while write_world_file
  // does replace what is there.
  ASSERT_TRUE(w.write_world_file("lirrow/kim", "kim's"));
  EXPECT_FALSE(w.rename_world_file("lirrow/sam", "lirrow/kim"));  // never over another file
  EXPECT_EQ(w.read_world_file("lirrow/kim"), "kim's");
  EXPECT_TRUE(w.rename_world_file("lirrow/sam", "lirrow/sam.damaged"));
  EXPECT_FALSE(w.read_world_file("lirrow/sam").has_value());
  EXPECT_EQ(w.read_world_file("lirrow/sam.damaged"), "return {a = 1}");
  EXPECT_FALSE(w.rename_world_file("lirrow/sam", "lirrow/again"));  // gone already
  // Between the top level and a folder, in both directions; a new folder is made.
  EXPECT_TRUE(w.rename_world_file("lirrow/kim", "kim_top"));
  EXPECT_TRUE(w.rename_world_file("kim_top", "other/kim"));
  EXPECT_EQ(w.read_world_file("other/kim"), "kim's");
  EXPECT_TRUE(w.delete_world_file("other/kim"));
  EXPECT_FALSE(w.read_world_file("other/kim").has_value());

  // A file where the folder should be: the write fails and the file stays.
  ASSERT_TRUE(w.write_world_file("plain", "x"));
  EXPECT_FALSE(w.write_world_file("plain/file", "y"));
  EXPECT_EQ(w.read_world_file("plain"), "x");
}

// Giving a value pins the clock and nullopt releases it. After release the test asks only for a
// time not before the first reading, since both may fall in the same second.
TEST(ServerWorld, SingleplayerAndTheWallClock) {
  TestWorld plain;
  EXPECT_FALSE(plain.w().is_singleplayer());
  int64_t before = plain.w().wall_clock_seconds();
  EXPECT_GT(before, 1600000000);  // the real clock: some time after 2020
  plain.w().fix_wall_clock(42);
  EXPECT_EQ(plain.w().wall_clock_seconds(), 42);
  plain.w().fix_wall_clock(std::nullopt);
  EXPECT_GE(plain.w().wall_clock_seconds(), before);

  TestWorld single({.settings = {{"singleplayer", "true"}}, .wall_clock = 1700000000});
  EXPECT_TRUE(single.w().is_singleplayer());
  EXPECT_EQ(single.w().wall_clock_seconds(), 1700000000);
  single.step(3);
  EXPECT_EQ(single.w().wall_clock_seconds(), 1700000000);  // pinned, whatever the steps
}

// A setting far out of its range (here a time speed that overflowed the day count) runs the
// world on the default; a bad value given later is logged once, naming the key.
TEST(ServerWorld, BadEngineSettingsRunOnTheirDefaults) {
  TestWorld tw({.settings = {{"time_speed", "1e300"}, {"active_radius", "1"}}});
  World& w = tw.w();
  EXPECT_EQ(w.time_speed(), 72.0);
  tw.add_player("sam", {0, 1, 0});
  // 100 steps of 0.5 s are 50 s; at speed 72 that is 3600 s of world time, 1/24 of a day, so the
  // time becomes about 0.2917.
  tw.step(100, 0.5);
  EXPECT_EQ(w.day_count(), 0);  // 50 s at 72: no day has passed
  EXPECT_NEAR(w.time_of_day(), 0.25 + 50 * 72 / 86400.0, 1e-9);

  w.log().start_capture();
  w.settings().set_override("enable_damage", "maybe");
  w.settings().set("creative_mode", "banana");
  // The bad setting is read several times over three steps, yet the count below allows one
  // warning. Without that limit a setting read on every step would flood the log.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(w.is_creative("sam"));
    tw.step();
  }
  EXPECT_EQ(w.settings().get_bool("enable_damage"), true);
  int lines = 0;
  // The search has to match at position 0, so only lines that begin with this key are counted.
  for (const LogEntry& e : w.log().captured())
    if (e.level == LogLevel::warning && e.text.find("setting creative_mode") == 0) ++lines;
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(w.log().captured_contains(LogLevel::warning, "setting enable_damage: \"maybe\""));
}

TEST(ServerWorld, AWorldWithoutFolderHasNoFiles) {
  // Made without a fixture or a folder, so file calls must report failure instead of writing to
  // some default place.
  World w;
  EXPECT_FALSE(w.write_world_file("x", "y"));
  EXPECT_FALSE(w.read_world_file("x").has_value());
}

TEST(ServerWorld, PackagePathFindsTheFolderUnderAPackageRoot) {
  namespace fs = std::filesystem;
  fs::path root = test::unique_temp_dir("pkgroot");
  fs::create_directories(root / "mods" / "withdata");
  fs::create_directories(root / "elsewhere" / "custom");
  // The path is relative to the package root. A package without one is looked for by name, here
  // under mods.
  PackageInfo custom = pkg("custom", [](Loader&) {});
  custom.path = "elsewhere/custom";
  {
    TestWorld tw(
        {.packages = {pkg("withdata", [](Loader&) {}), custom, pkg("nodata", [](Loader&) {})},
         .package_roots = {root.string()}});
    EXPECT_EQ(fs::path(tw.w().package_path("withdata")), root / "mods" / "withdata");
    EXPECT_EQ(fs::path(tw.w().package_path("custom")), root / "elsewhere" / "custom");
    // "nodata" is loaded but has no folder, and "unlisted" was never loaded; a caller gets the
    // same answer for both.
    EXPECT_EQ(tw.w().package_path("nodata"), "");
    EXPECT_EQ(tw.w().package_path("unlisted"), "");
  }
  fs::remove_all(root);
}

TEST(ServerWorld, TheSeedDrivesTheRandomSourceAndIsKeptInWorldConf) {
  TestWorld a({.seed = 7}), b({.seed = 7}), c({.seed = 8});
  // Has to be the first number drawn from this world, since it is compared with the first draw of
  // the others and of the restarted server.
  uint64_t ra = a.w().random().next_u64();
  EXPECT_EQ(ra, b.w().random().next_u64());
  EXPECT_NE(ra, c.w().random().next_u64());
  WorldConf conf;
  ASSERT_EQ(load_world_conf(a.dir(), conf), ConfRead::ok);
  EXPECT_EQ(conf.seed, 7u);
  EXPECT_EQ(conf.mapgen, "void");

  // Started again without a seed, the world keeps its saved one.
  Server again(ServerConfig{.world_dir = a.dir(), .use_database = false});
  ASSERT_TRUE(again.start());
  EXPECT_EQ(again.world().random().next_u64(), ra);
}

TEST(ServerWorld, ADamagedWorldConfStopsTheStartAndIsKept) {
  TestWorld tw({.start = false});
  std::string path = tw.dir() + "/world.conf";
  // Written before start(), which reads the file. The last check finds the same text, since
  // replacing a damaged file would lose whatever could still be recovered from it.
  ASSERT_TRUE(tw.w().write_world_file("world.conf", "seed = not a number\n"));
  tw.w().log().start_capture(true);
  EXPECT_FALSE(tw.server().start());
  EXPECT_NE(tw.server().load_error().find("world.conf"), std::string::npos);
  EXPECT_EQ(tw.w().read_world_file("world.conf"), "seed = not a number\n");
}

TEST(ServerServices, DefaultsAndWrappingByAPackage) {
  auto thrown = std::make_shared<std::vector<std::string>>();
  TestWorld tw({.packages = {pkg("wrapper",
                                 [thrown](Loader& l) {
                                   Services& s = l.services();
                                   s.throw_item = [thrown](World&, Vec3, const ItemStack& st) {
                                     thrown->push_back(st.to_string());
                                     return ObjectHandle{};
                                   };
                                   // A copy of the slot, taken before it is replaced. Calling
                                   // s.is_protected from inside the new function would call that
                                   // function itself without end.
                                   auto prev = s.is_protected;
                                   s.is_protected = [prev](World& w, Pos p, std::string_view name) {
                                     return p.x == 13 || prev(w, p, name);
                                   };
                                 })},
                .settings = {{"creative_mode", "true"}}});
  Services& s = *tw.w().impl().services;
  EXPECT_TRUE(s.is_protected(tw.w(), {13, 0, 0}, "ann"));
  EXPECT_FALSE(s.is_protected(tw.w(), {12, 0, 0}, "ann"));
  EXPECT_TRUE(s.is_creative(tw.w(), "ann"));
  // Without a digger every drop is thrown at the position.
  s.node_drop(tw.w(), {1, 2, 3}, {ItemStack("test:stone", 2), ItemStack(), ItemStack("x:y")}, {});
  EXPECT_EQ(*thrown, (std::vector<std::string>{"test:stone 2", "x:y"}));
}

TEST(ServerServices, EngineDefaultsBeforeAnyPackage) {
  TestWorld tw;
  Services& s = *tw.w().impl().services;
  EXPECT_FALSE(s.is_protected(tw.w(), {0, 0, 0}, ""));
  EXPECT_FALSE(s.is_creative(tw.w(), "ann"));
  EXPECT_FALSE(s.throw_item(tw.w(), {0, 0, 0}, ItemStack("a:b")).valid());
  // The default reads the setting on each call, so a change takes effect without reinstalling
  // anything.
  tw.w().settings().set("creative_mode", "yes");
  EXPECT_TRUE(s.is_creative(tw.w(), "ann"));
}

}  // namespace
}  // namespace engine
