// The action queue: order, overwriting, the start-up pause, delays and the queue file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/worldfile.h"
#include "mods/ulvarics/fixture.h"

namespace {

using engine::Pos;
using engine::Value;
using ulvaric::Action;

// What the recording queued function saw, as "func@x,y,z" texts in run order.
struct Ran {
  // Entries hold the name and x only, as in "a@1"; a first parameter that is a string is appended,
  // giving "a@1:text".
  std::vector<std::string> order;
};

// Each recorder keeps its own copy of the name and writes to the one Ran of its world, so the
// order across different functions can be compared.
void add_recorders(engine::World& w, std::initializer_list<const char*> names) {
  for (const char* name : names)
    ulvaric::queue(w).add_function(
        name,
        [name = std::string(name)](engine::World& w, Pos p, const std::vector<Value>& params) {
          std::string entry = name + "@" + std::to_string(p.x);
          if (!params.empty() && params[0].is_string()) entry += ":" + params[0].as_string();
          w.package_state<Ran>().order.push_back(entry);
        });
}

std::vector<std::string>& ran(engine::World& w) {
  return w.package_state<Ran>().order;
}

// Throws on text that does not parse, so a mistyped table fails the test at once and is not
// mistaken for an absent key.
Value v(const char* text) {
  std::optional<Value> r = engine::deserialize(text);
  if (!r) throw std::runtime_error(std::string("bad test table: ") + text);
  return *r;
}

// Lists the pending actions in queue order, which is not the order they would run in when
// priorities differ.
std::vector<std::string> funcs_in_queue(engine::World& w) {
  std::vector<std::string> out;
  for (const Action& a : ulvaric::queue(w).actions())
    out.push_back(a.func + "@" + std::to_string(a.pos.x));
  return out;
}

// Each test gets a fresh world with a start-up pause of 0, so the very first step already runs the
// queue.
class Queue : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{ulvaric::test::world_options()};
  engine::World& w() { return tw.w(); }
  ulvaric::Queue& q() { return ulvaric::queue(w()); }
  void SetUp() override { add_recorders(w(), {"a", "b", "c", "d"}); }
};

// b and c have the default priority, which ranks above 0.5. The two actions at 0.5 keep their
// insertion order although d was added between them.
TEST_F(Queue, HigherPriorityFirstThenInsertionOrder) {
  q().add_action({1, 0, 0}, "a", {}, 0, std::nullopt, 0.5);
  q().add_action({2, 0, 0}, "b");
  q().add_action({3, 0, 0}, "c");
  q().add_action({4, 0, 0}, "d", {}, 0, std::nullopt, 1.0 / 3);
  q().add_action({5, 0, 0}, "a", {}, 0, std::nullopt, 0.5);
  tw.step();
  EXPECT_EQ(ran(w()), (std::vector<std::string>{"b@2", "c@3", "a@1", "a@5", "d@4"}));
  EXPECT_EQ(q().size(), 0u);
}

// Checks which pending action a new key removes by comparing the queue's order, without running
// anything.
TEST_F(Queue, OverwriteKeys) {
  const Value r1 = v("return {x = 1, y = 0, z = 0}");
  const Value two = v("return {{x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 1}}");
  const Value three =
      v("return {{x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 1}, {x = 0, y = 1, z = 0}}");
  const Value empty = Value::table();
  const Value change = Value::list({"change", r1});
  const Value* none = nullptr;
  struct Pending {
    const char* func;
    int x;
    const Value* key;  // nullptr: no key
  };
  struct Case {
    const char* name;
    std::vector<Pending> before;
    Pending added;
    std::vector<std::string> want;
  };
  // Matching is one-way: a new key of two rules replaces a pending one of three, but not the
  // reverse. In the empty-key case the keyless a is passed over, b goes as the first keyed action,
  // and d stays, which leaves a, d, c.
  const std::vector<Case> cases{
      {"an equal key replaces and moves to the back",
       {{"a", 1, &r1}, {"b", 2, none}},
       {"c", 1, &r1},
       {"b@2", "c@1"}},
      {"only the first match goes",
       {{"a", 1, &two}, {"b", 1, &three}},
       {"c", 1, &two},
       {"b@1", "c@1"}},
      {"another position is left alone", {{"a", 2, &r1}}, {"c", 1, &r1}, {"a@2", "c@1"}},
      {"an empty key replaces the first keyed action there",
       {{"a", 1, none}, {"b", 1, &two}, {"d", 1, &r1}},
       {"c", 1, &empty},
       {"a@1", "d@1", "c@1"}},
      {"two rules replace three", {{"a", 1, &three}}, {"c", 1, &two}, {"c@1"}},
      {"three rules do not replace two", {{"a", 1, &two}}, {"c", 1, &three}, {"a@1", "c@1"}},
      {"no key replaces nothing", {{"a", 1, &r1}}, {"c", 1, none}, {"a@1", "c@1"}},
      {"a keyless action is never replaced", {{"a", 1, none}}, {"c", 1, &r1}, {"a@1", "c@1"}},
      {"a key of another type is no match", {{"a", 1, &change}}, {"c", 1, &r1}, {"a@1", "c@1"}},
  };
  auto key = [](const Value* k) { return k ? std::optional<Value>(*k) : std::nullopt; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one world, so leftovers of the previous case have to go first.
    q().clear();
    for (const Pending& p : c.before) q().add_action({p.x, 0, 0}, p.func, {}, 0, key(p.key));
    q().add_action({c.added.x, 0, 0}, c.added.func, {}, 0, key(c.added.key));
    EXPECT_EQ(funcs_in_queue(w()), c.want);
  }
}

// Feeds the same random actions to the queue and to a simple list, then compares the two. This
// guards the position index and the compaction, neither of which may change the visible order.
TEST_F(Queue, TheIndexGivesWhatAScanOfTheListGives) {
  // The list as the plain scan keeps it: first match removed, the new action at the back.
  struct Entry {
    Pos pos;
    int tag;
    std::optional<Value> key;
  };
  std::vector<Entry> model;
  const std::vector<std::optional<Value>> keys{
      std::nullopt,
      Value::table(),
      v("return {x = 1, y = 0, z = 0}"),
      v("return {{x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 1}}"),
      v("return {{x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 1}, {x = 0, y = 1, z = 0}}"),
      Value::list({"change", v("return {x = 1, y = 0, z = 0}")})};
  // A fixed seed gives the same sequence on every run, so a failure can be repeated.
  uint64_t seed = 12345;
  auto next = [&](uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the higher ones are used.
    return (seed >> 33) % n;
  };
  for (int tag = 0; tag < 5000; ++tag) {
    // Only 4 * 2 = 8 positions exist, so keys meet often. The 5000 additions also push the slot
    // list past 1024 with most slots removed, which makes the queue compact itself on the way.
    const Pos p{int(next(4)), 0, int(next(2))};
    const std::optional<Value>& key = keys[next(keys.size())];
    if (key)
      for (size_t i = 0; i < model.size(); ++i)
        if (model[i].pos == p && model[i].key && ulvaric::cmpAny(*key, *model[i].key)) {
          model.erase(model.begin() + std::ptrdiff_t(i));
          break;
        }
    model.push_back({p, tag, key});
    // The tag travels as the parameter and tells apart actions that are otherwise equal.
    q().add_action(p, "a", {Value(tag)}, 0, key);
  }
  std::vector<Action> got = q().actions();
  // Stops here on a difference in length, since the loop below indexes both lists together.
  ASSERT_EQ(got.size(), model.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].params[0], Value(model[i].tag)) << "entry " << i;
    EXPECT_EQ(got[i].pos, model[i].pos);
  }
}

TEST_F(Queue, WhatTheCallerKeepsCannotChangeAQueuedAction) {
  Value params = Value::list({"x"});
  Value key = v("return {x = 1, y = 0, z = 0}");
  q().add_action({1, 0, 0}, "a", params.array(), 0, key);
  // Changes the caller's tables after queuing. If the queue shared them, the pending action would
  // get other parameters and match other keys.
  key.set("x", 5);
  params.set(1, "changed");
  const Action a = q().actions().front();
  EXPECT_EQ(a.params[0], Value("x"));
  EXPECT_EQ((*a.owcheck)["x"], Value(1));
}

// The delay goes from 0.25 to 0.15, 0.05 and -0.05 in three runs; only the fourth finds it no
// longer above zero and executes the action.
TEST_F(Queue, ADelayWaitsThroughTheRunsThatSeeItAboveZero) {
  q().add_action({1, 0, 0}, "a", {}, 0.25);
  for (int run = 1; run <= 3; ++run) {
    tw.step(1, 0.1);
    EXPECT_TRUE(ran(w()).empty()) << "run " << run;
  }
  // Repeated subtraction of 0.1 is not exact in binary, hence the tolerance.
  EXPECT_NEAR(q().actions().front().time, 0.25 - 0.3, 1e-9);
  tw.step(1, 0.1);
  EXPECT_EQ(ran(w()), (std::vector<std::string>{"a@1"}));
}

// The chained action has priority 5, yet b still runs first: priority orders only the actions
// already due when the run began.
TEST_F(Queue, ActionsAddedDuringARunWaitForTheNext) {
  q().add_function("chain", [](engine::World& w, Pos p, const std::vector<Value>&) {
    w.package_state<Ran>().order.push_back("chain@" + std::to_string(p.x));
    // Would replace an equal key: the due action of this run is out of reach.
    ulvaric::queue(w).add_action(p, "a", {}, 0, Value::table(), 5);
  });
  q().add_action({1, 0, 0}, "chain", {}, 0, Value::table());
  q().add_action({2, 0, 0}, "b");
  tw.step();
  EXPECT_EQ(ran(w()), (std::vector<std::string>{"chain@1", "b@2"}));
  EXPECT_EQ(funcs_in_queue(w()), (std::vector<std::string>{"a@1"}));
  tw.step();
  EXPECT_EQ(ran(w()).back(), "a@1");
}

// The 20000 actions are keyless, so none replaces another, and one step must run them all: a run
// has no upper limit.
TEST_F(Queue, EveryDueActionRunsInItsRun) {
  for (int i = 0; i < 20000; ++i) q().add_action({i % 1000, 0, i / 1000}, "a");
  tw.step();
  EXPECT_EQ(ran(w()).size(), 20000u);
  EXPECT_EQ(q().size(), 0u);
}

// One action names no registered function, one throws, and the last must still run after both.
TEST_F(Queue, UnknownAndFailingFunctionsLoseOnlyTheirAction) {
  q().add_function("boom", [](engine::World&, Pos, const std::vector<Value>&) {
    throw std::runtime_error("broken effector");
  });
  q().add_action({1, 0, 0}, "nope");
  q().add_action({2, 0, 0}, "boom");
  q().add_action({3, 0, 0}, "a");
  // Capturing has to begin before the step that produces the message.
  w().log().start_capture();
  tw.step();
  EXPECT_EQ(ran(w()), (std::vector<std::string>{"a@3"}));
  EXPECT_TRUE(w().log().captured_contains(engine::LogLevel::error, "broken effector"));
  EXPECT_FALSE(w().log().captured_contains(engine::LogLevel::error, "nope"))
      << "an unregistered function is dropped without a message";
}

TEST(QueuePause, NothingRunsBeforeTheResumeTime) {
  engine::test::TestWorld tw(ulvaric::test::world_options({{"ulvaric.resumetime", "4"}}));
  engine::World& w = tw.w();
  add_recorders(w, {"a", "b"});
  ulvaric::queue(w).add_action({1, 0, 0}, "a", {}, 0.5, std::nullopt, 0.5);
  ulvaric::queue(w).add_action({2, 0, 0}, "b");
  tw.step(39, 0.1);  // 3.9 s: the delay does not count down in the pause either
  EXPECT_TRUE(ran(w).empty());
  EXPECT_EQ(ulvaric::queue(w).actions().front().time, 0.5);
  // Two steps, because forty additions of 0.1 may round to just under 4. By then b has run, while
  // a has lost at most 0.2 of its 0.5 delay and still waits.
  tw.step(2, 0.1);
  EXPECT_EQ(ran(w), (std::vector<std::string>{"b@2"}));
}

// ---- the queue file ----

TEST(QueueFile, PendingActionsSurviveARestart) {
  // Saves two actions, one queued by receptor_on and one with every field chosen by hand, and
  // compares them after a second server has read the file.
  ulvaric::test::WorldFolder folder;
  // With a pause of 4 seconds, the single step of 0.05 neither runs the actions nor shortens their
  // delays.
  folder.settings = {{"ulvaric.resumetime", "4"}};
  const ulvaric::RuleList named{{1, 0, 0, "left"}, {0, -2, 0}};
  {
    // The inner scope destroys the first server before the second one opens the same folder.
    auto s = folder.start();
    ASSERT_TRUE(s);
    engine::World& w = s->world();
    ulvaric::receptor_on(w, {3, -4, 5}, named);
    ulvaric::queue(w).add_action({-7, 8, 9}, "custom", {Value("p"), Value(2.5)}, 0.75, std::nullopt,
                                 1.0 / 3);
    s->step(0.05);
    s->shutdown();
  }
  std::optional<std::string> text = engine::read_file(folder.path("ulvaric_actionqueue"));
  ASSERT_TRUE(text);
  // The file is text that returns a table, the form that deserialize() reads back.
  EXPECT_EQ(text->rfind("return {", 0), 0u) << *text;

  auto s = folder.start();
  ASSERT_TRUE(s);
  std::vector<Action> got = ulvaric::queue(s->world()).actions();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].pos, (Pos{3, -4, 5}));
  EXPECT_EQ(got[0].func, "receptor_on");
  ASSERT_EQ(got[0].params.size(), 1u);
  std::optional<ulvaric::RuleList> rules = ulvaric::rules_from_value(got[0].params[0]);
  ASSERT_TRUE(rules);
  EXPECT_EQ(*rules, named);
  // The name is checked by itself, so its loss shows even if comparing rules should not look at
  // names.
  EXPECT_EQ(rules->flat()[0].name, "left");
  ASSERT_TRUE(got[0].owcheck);
  // The rule list serves as both parameter and overwrite key, and both must come back equal.
  EXPECT_EQ(*got[0].owcheck, got[0].params[0]);
  EXPECT_EQ(got[0].priority, 1.0);
  EXPECT_EQ(got[1].pos, (Pos{-7, 8, 9}));
  EXPECT_EQ(got[1].params, (std::vector<Value>{Value("p"), Value(2.5)}));
  EXPECT_EQ(got[1].time, 0.75) << "the pause did not count down";
  EXPECT_FALSE(got[1].owcheck);
  // One third has no finite decimal form, so this fails if the file holds too few digits.
  EXPECT_EQ(got[1].priority, 1.0 / 3) << "exactly";
}

// A null content stands for no file at all. None of the three cases may log an error, as all are
// ordinary ways to begin.
TEST(QueueFile, MissingEmptyAndEmptyListFilesStartEmpty) {
  for (const char* content : {static_cast<const char*>(nullptr), "", "return {}"}) {
    SCOPED_TRACE(content ? content : "(no file)");
    ulvaric::test::WorldFolder folder;
    if (content) {
      ASSERT_TRUE(engine::write_file_atomic(folder.path("ulvaric_actionqueue"), content));
    }
    auto s = folder.make();
    // Capturing starts between make() and start(), because the queue file is read during the
    // start.
    s->world().log().start_capture();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(ulvaric::queue(s->world()).size(), 0u);
    EXPECT_FALSE(s->world().log().captured_contains(engine::LogLevel::error, ""));
  }
}

// The first two texts give values that are no list, the others do not parse; both kinds must end
// with an empty queue, an error and an untouched copy.
TEST(QueueFile, AFileThatIsNoListIsKeptAside) {
  for (const char* content : {"return 5", "return {a = 1}", "return {{pos =", "not a table"}) {
    SCOPED_TRACE(content);
    ulvaric::test::WorldFolder folder;
    ASSERT_TRUE(engine::write_file_atomic(folder.path("ulvaric_actionqueue"), content));
    auto s = folder.make();
    s->world().log().start_capture();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(ulvaric::queue(s->world()).size(), 0u);
    EXPECT_TRUE(s->world().log().captured_contains(engine::LogLevel::error, "ulvaric_actionqueue"));
    EXPECT_EQ(engine::read_file(folder.path("ulvaric_actionqueue.unreadable")),
              std::optional<std::string>(content));
  }
}

// Ten records, of which the first and last are good. Each bad one breaks a single rule, so a check
// that goes missing shows up as an extra action.
TEST(QueueFile, BadRecordsAreDroppedOneByOne) {
  ulvaric::test::WorldFolder folder;
  const char* content =
      "return {"
      "{pos = {x = 1, y = 2, z = 3}, func = \"a\"},"                    // good
      "{pos = {x = 0.5, y = 2, z = 3}, func = \"a\"},"                  // pos
      "{pos = {x = 99999, y = 2, z = 3}, func = \"a\"},"                // outside
      "{pos = {x = 1, y = 2, z = 3}, func = 7},"                        // func
      "{pos = {x = 1, y = 2, z = 3}, func = \"a\", params = {k = 1}},"  // params
      "{pos = {x = 1, y = 2, z = 3}, func = \"a\", time = 0/0},"        // time
      "{pos = {x = 1, y = 2, z = 3}, func = \"a\", priority = 0},"      // priority
      "{pos = {x = 1, y = 2, z = 3}, func = \"a\", priority = -1/0},"   // priority
      "7,"                                                              // no table
      "{pos = {x = 4, y = 5, z = 6}, func = \"b\", params = {1, 2}, time = 0.5, priority = 0.5, "
      "owcheck = {\"k\"}}"  // good
      "}";
  ASSERT_TRUE(engine::write_file_atomic(folder.path("ulvaric_actionqueue"), content));
  auto s = folder.make();
  s->world().log().start_capture();
  ASSERT_TRUE(s->start());
  std::vector<Action> got = ulvaric::queue(s->world()).actions();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].func, "a");
  // The first record has neither time nor priority and takes the defaults.
  EXPECT_EQ(got[0].time, 0);
  EXPECT_EQ(got[0].priority, 1);
  EXPECT_EQ(got[1].params, (std::vector<Value>{Value(1), Value(2)}));
  EXPECT_EQ(*got[1].owcheck, Value::list({"k"}));
  size_t errors = 0;
  for (const engine::LogEntry& e : s->world().log().captured())
    errors += e.level == engine::LogLevel::error;
  // Exactly one error for each of the eight dropped records.
  EXPECT_EQ(errors, 8u);
}

// The failing package depends on "ulvarics", so it throws only after the queue file has been read.
TEST(QueueFile, AFailedStartLeavesTheFileAlone) {
  ulvaric::test::WorldFolder folder;
  const std::string content = "return {{pos = {x = 1, y = 2, z = 3}, func = \"a\"}}";
  ASSERT_TRUE(engine::write_file_atomic(folder.path("ulvaric_actionqueue"), content));
  folder.extra = {{"broken",
                   [](engine::Loader&) { throw engine::LoadError("broken package"); },
                   {"ulvarics"},
                   {},
                   ""}};
  auto s = folder.make();
  s->world().log().start_capture();
  EXPECT_FALSE(s->start());
  // Shutting down after the failed start must not write over the saved actions.
  s->shutdown();
  EXPECT_EQ(engine::read_file(folder.path("ulvaric_actionqueue")), content);
}

TEST(QueueFile, AFailedWriteIsAnError) {
  ulvaric::test::WorldFolder folder;
  // A folder in the file's place: it cannot be read, nor replaced by the save.
  std::filesystem::create_directories(folder.path("ulvaric_actionqueue"));
  // The start succeeds all the same: a path that cannot be read is treated like a missing file.
  auto s = folder.start();
  ASSERT_TRUE(s);
  ulvaric::queue(s->world()).add_action({1, 2, 3}, "a");
  // Capturing begins only now, so the error found below comes from the shutdown and not from the
  // start.
  s->world().log().start_capture();
  s->shutdown();
  EXPECT_TRUE(s->world().log().captured_contains(engine::LogLevel::error, "ulvaric_actionqueue"));
}

TEST(QueueFile, TheFileIsWrittenAtShutdownOnly) {
  ulvaric::test::WorldFolder folder;
  auto s = folder.start();
  ASSERT_TRUE(s);
  add_recorders(s->world(), {"a"});
  // A delay of 10 seconds outlasts the steps below, so the action is still pending at shutdown.
  ulvaric::queue(s->world()).add_action({1, 2, 3}, "a", {}, 10);
  // Twenty steps of 0.05 make 1 second, which leaves 9 of the 10 to be saved.
  for (int i = 0; i < 20; ++i) s->step(0.05);
  EXPECT_FALSE(engine::read_file(folder.path("ulvaric_actionqueue")));
  s->shutdown();
  std::optional<std::string> text = engine::read_file(folder.path("ulvaric_actionqueue"));
  ASSERT_TRUE(text);
  std::optional<Value> list = engine::deserialize(*text);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_NEAR(list->array()[0]["time"].as_number(), 9.0, 1e-9) << "the time still left";
}

}  // namespace
