/*
 * Checks the periodic and load-time node actions by letting them record where they ran in small
 * test worlds. A test registers its actions through the loader callback while the world is set up,
 * places nodes, advances the game clock in steps (0.05 s unless given) and then compares the
 * recorded hits with the expected ones. The hits sit in a shared vector that both the action and
 * the test hold. A periodic action stays idle for its first interval, so with an interval of one
 * second, step(40) gives one visit per active block and not two. One test drives two runners
 * directly, to compare their visiting order.
 */
#include "engine/server/abm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/objects/objects.h"
#include "engine/server/sim.h"
#include "engine/server/sim_test_util.h"

namespace engine {
namespace {

using test::TestWorld;

// One call of a recording action. The periodic recorder fills the two object counts and leaves
// dtime at 0; the load-time recorder does the reverse.
struct Hit {
  Pos p;
  int count = 0, wider = 0;
  double dtime = 0;
};
using Hits = std::shared_ptr<std::vector<Hit>>;

// Sorts the positions so that a comparison doesn't depend on visiting order. Duplicates are kept,
// so a node that was hit twice makes the comparison fail.
std::vector<Pos> positions(const std::vector<Hit>& hits) {
  std::vector<Pos> out;
  for (const Hit& h : hits) out.push_back(h.p);
  std::sort(out.begin(), out.end());
  return out;
}

// With the defaults, an interval of one second and a chance of 1 in 1, each visit of a block hits
// all its matching nodes, which lets tests expect exact counts. A test that wants randomness
// passes a higher chance.
AbmDef recorder(std::vector<std::string> names, Hits hits, double interval = 1, int chance = 1) {
  AbmDef d;
  d.label = "record";
  d.nodenames = std::move(names);
  d.interval = interval;
  d.chance = chance;
  // The lambda copies the shared pointer, so the vector outlives the test's own handle for as long
  // as some copy of the definition exists.
  d.action = [hits](World&, Pos p, Node, int count, int wider) {
    hits->push_back({p, count, wider, 0});
  };
  return d;
}

// One layout of four nodes serves all cases; only the names and neighbours of the action differ.
// The stone under b is five cells from a and from d, so it can't count as a neighbour of either
// dirt node.
TEST(Abm, MatchesNamesGroupsAndNeighbours) {
  const Pos a{1, 1, 1}, b{5, 1, 1}, c{15, 1, 1}, d{10, 1, 1};
  struct Case {
    const char* what;
    std::vector<std::string> names, neighbors;
    std::vector<Pos> want;
  };
  std::vector<Case> cases = {
      {"a name", {"test:dirt"}, {}, {a, d, c}},
      {"a group", {"group:sand"}, {}, {b}},
      {"unknown names are ignored", {"nope:thing", "test:dirt"}, {}, {a, d, c}},
      {"a neighbour among the 26 cells, also across blocks",
       {"test:dirt", "group:sand"},
       {"test:glass"},
       {b, c}},
      {"a neighbour group", {"test:dirt"}, {"group:stone"}, {d}},
      {"only unknown names", {"nope:thing"}, {}, {}},
  };
  // A new world per case, since registration closes once a world has loaded.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto hits = std::make_shared<std::vector<Hit>>();
    TestWorld tw(simtest::options([&](Loader& l) {
      AbmDef def = recorder(k.names, hits);
      def.neighbors = k.neighbors;
      l.register_abm(def);
    }));
    // Covers two blocks, x 0 to 15 and 16 to 31, so that the glass beside c lies in a loaded,
    // active block.
    tw.ensure_area({0, 0, 0}, {31, 15, 15});
    tw.set(a, "test:dirt");
    tw.set(b, "test:sand");
    tw.set(b - Pos{0, 1, 0}, "test:stone");  // keeps the sand from falling
    // From b at (5, 1, 1) to (6, 2, 2) is one cell along each axis, the farthest that still counts
    // among the 26.
    tw.set({6, 2, 2}, "test:glass");         // touches b at a corner only
    tw.set(c, "test:dirt");
    // c is at x 15, the last column of its block, so the search for this glass has to cross into
    // the block at x 16.
    tw.set({16, 2, 1}, "test:glass");  // in the next block
    tw.set(d, "test:dirt");
    tw.set({9, 1, 1}, "test:stone");
    tw.step(40);  // two seconds: none in the first, one visit per block in the second
    EXPECT_EQ(positions(*hits), [&] {
      auto w = k.want;
      std::sort(w.begin(), w.end());
      return w;
    }());
    // The second interval must add as many hits as the first. For the case with only unknown names
    // both sides are 0.
    size_t after_one = hits->size();
    tw.step(20);
    EXPECT_EQ(hits->size(), 2 * after_one) << "one run per block and interval";
  }
}

// The block table's mask bits: contents wanted (or wanted around) by the same actions share
// one, contents of other sets and contents no action wants have other bits, so that an
// action's mask test is exact. A block of unwanted contents only is not let through.
TEST(Abm, ContentsWantedAlikeShareAMaskBitOfTheirOwn) {
  // The three actions yield four distinct sets: dirt (wanted by the first two), sand and glass (by
  // the first only), the two waters (by the third) and torch (a neighbour of the third). Each
  // needs its own bit, hence the popcount of 4 below.
  auto hits = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options([&](Loader& l) {
    l.register_abm(recorder({"test:dirt", "group:sand", "test:glass"}, hits));
    l.register_abm(recorder({"test:dirt"}, hits));
    AbmDef near_torch = recorder({"test:water", "test:water_flowing"}, hits);
    near_torch.neighbors = {"test:torch"};
    l.register_abm(near_torch);
  }));
  tw.set({1, 1, 1}, "test:stone");
  // The runner resolves its names and hands its bits to the map when it first runs, so one step
  // has to pass before table_bit() gives the values under test. No interval needs to elapse for
  // that.
  tw.step(1, 0.05);
  const Map& map = *tw.w().impl().map;
  const Registry& reg = *tw.w().impl().registry;
  auto bit = [&](const char* name) { return map.table_bit(reg.id(name)); };
  EXPECT_EQ(bit("test:sand"), bit("test:glass"));
  EXPECT_EQ(bit("test:water"), bit("test:water_flowing"));
  const uint64_t wanted =
      bit("test:dirt") | bit("test:sand") | bit("test:water") | bit("test:torch");
  EXPECT_EQ(std::popcount(wanted), 4);
  for (const char* unwanted : {"air", "test:stone"})
    EXPECT_EQ(bit(unwanted) & wanted, 0u) << unwanted;
  // The block exists, because the stone was placed in it, yet the lookup by mask yields null as it
  // holds none of the wanted contents.
  EXPECT_EQ(map.get_block_holding({0, 0, 0}, wanted), nullptr);
}

TEST(Abm, RunsOncePerIntervalAndLongStepsCount) {
  auto hits = std::make_shared<std::vector<Hit>>();
  TestWorld tw(
      simtest::options([&](Loader& l) { l.register_abm(recorder({"test:dirt"}, hits, 2)); }));
  tw.set({1, 1, 1}, "test:dirt");
  // Six seconds are three intervals of two seconds. The first is the idle one, which leaves two
  // visits.
  tw.step(12, 0.5);
  EXPECT_EQ(hits->size(), 2u);
  // A step of five seconds stands for two intervals: one run, the rest carried.
  tw.step(1, 5.0);
  EXPECT_EQ(hits->size(), 3u);
  // Two seconds make exactly one interval, so wherever the block's turn lies within it, it comes
  // up once.
  tw.step(2, 1.0);
  EXPECT_EQ(hits->size(), 4u);
}

// Uses 64 blocks, enough for their turns to differ, and looks at both sides of the spreading: no
// block is missed or repeated in an interval, and no single step carries too much of the work.
TEST(Abm, RunsAreSpreadOverTheIntervalAndVisitEachBlockOnce) {
  auto hits = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options([&](Loader& l) { l.register_abm(recorder({"test:dirt"}, hits)); }));
  // One dirt node in each of 8 x 8 blocks.
  std::vector<Pos> dirt;
  for (int bz = 0; bz < 8; ++bz)
    for (int bx = 0; bx < 8; ++bx) dirt.push_back({bx * 16 + 3, 1, bz * 16 + 5});
  for (Pos p : dirt) tw.set(p, "test:dirt");
  tw.step(20);
  EXPECT_TRUE(hits->empty()) << "nothing runs before the first interval has passed";
  size_t most = 0;
  std::vector<Pos> seen;
  for (int round = 0; round < 3; ++round) {
    size_t before = hits->size();
    // Twenty steps of 0.05 s are one interval, so each round must hit all 64 nodes exactly once.
    for (int i = 0; i < 20; ++i) {
      size_t at = hits->size();
      tw.step();
      // The largest number of hits in a single step, over all rounds.
      most = std::max(most, hits->size() - at);
    }
    std::vector<Hit> round_hits(hits->begin() + long(before), hits->end());
    std::vector<Pos> want = dirt;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(positions(round_hits), want) << "round " << round;
  }
  // An even spread would be 64 / 20, about 3 blocks a step. The limit of 16 leaves room for turns
  // that fall close together.
  EXPECT_LT(most, dirt.size() / 4) << "a step does a share of the blocks, not all of them";
}

// A runner may merge a changed block list into its existing order instead of sorting anew. Both
// ways must give the same visiting order, including among blocks with equal turns, or results
// would depend on how the active set came about.
TEST(Abm, ASetThatChangedIsVisitedInTheOrderOfAFreshOne) {
  auto hits = std::make_shared<std::vector<Hit>>();
  // The world itself has no actions, so the hits come only from the two runners below.
  TestWorld tw(simtest::options([](Loader&) {}));
  World& w = tw.w();
  std::vector<Pos> all;
  for (int bz = 0; bz < 6; ++bz)
    for (int bx = 0; bx < 6; ++bx) {
      tw.set({bx * 16 + 3, 1, bz * 16 + 5}, "test:dirt");
      all.push_back({bx, 0, bz});
    }
  // Merging needs lists in strictly ascending key order, so the lists are put in that order first.
  auto by_key = [](std::vector<Pos> v) {
    std::sort(v.begin(), v.end(),
              [](const Pos& a, const Pos& b) { return block_key(a) < block_key(b); });
    return v;
  };
  const std::vector<Pos> first = by_key(std::vector<Pos>(all.begin(), all.begin() + 30));
  // Some blocks left, others came.
  std::vector<Pos> second(all.begin() + 4, all.end());
  // Leaves 31 blocks: of the first 30, five are gone (the first four and this one), and six new
  // ones came. The changes therefore fall at the start, in the middle and at the end of the
  // original list.
  second.erase(second.begin() + 10);
  second = by_key(second);
  auto visits = [&](AbmRunner& r, const std::vector<Pos>& blocks, uint64_t version) {
    // Both runners record into the same vector, so it is emptied before each run.
    hits->clear();
    // The version must differ from the previous call's when the list does; it is how the runner
    // learns that its order is out of date.
    r.run(w, 1, blocks, version);  // a whole interval: every block once
    std::vector<Pos> out;
    for (const Hit& h : *hits) out.push_back(block_of(h.p));
    return out;
  };
  AbmRunner changed, fresh;
  changed.add(recorder({"test:dirt"}, hits));
  fresh.add(recorder({"test:dirt"}, hits));
  ASSERT_EQ(visits(changed, first, 1).size(), first.size());
  // Its list out of order: the next one is ordered from scratch.
  std::vector<Pos> backwards(first.rbegin(), first.rend());
  ASSERT_EQ(visits(fresh, backwards, 1).size(), first.size());
  // Compared unsorted, since the order itself is under test. The chance of 1 keeps random draws
  // from making a difference.
  const std::vector<Pos> got = visits(changed, second, 2);
  EXPECT_EQ(got, visits(fresh, second, 2));
  // Agreement alone would not show a block that both runners lost or doubled, so the visited set
  // is checked against the list too.
  EXPECT_EQ(by_key(got), second);
}

// Both actions have the same interval and so reach the block in the same visit, in order of
// registration. An answer to "is glass nearby" taken at the start of the visit must be dropped
// once an action has run, or the dirt would be passed over.
TEST(Abm, ANeighbourMadeByAnEarlierActionCounts) {
  auto hits = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options([&](Loader& l) {
    AbmDef make;
    make.label = "make glass";
    make.nodenames = {"test:stone"};
    make.interval = 1;
    make.chance = 1;
    make.action = [](World& w, Pos p, Node, int, int) { w.set_node(p, "test:glass"); };
    l.register_abm(make);
    AbmDef d = recorder({"test:dirt"}, hits);
    d.neighbors = {"test:glass"};
    l.register_abm(d);
  }));
  tw.set({1, 1, 1}, "test:stone");
  tw.set({2, 1, 1}, "test:dirt");
  tw.step(40);
  EXPECT_EQ(positions(*hits), (std::vector<Pos>{{2, 1, 1}}))
      << "no glass in the blocks around when the visit began, but there is by the dirt's turn";
}

// One visit to 100 dirt nodes at 1 in 4 gives 25 hits on average with a deviation of about 4.3, so
// the bounds of 5 and 50 are wide. Equal seeds must pick the same nodes, not just equally many.
TEST(Abm, ChanceIsDrawnFromTheSeededWorld) {
  auto run = [](uint64_t seed) {
    auto hits = std::make_shared<std::vector<Hit>>();
    TestWorld tw(simtest::options(
        [&](Loader& l) { l.register_abm(recorder({"test:dirt"}, hits, 1, 4)); }, seed));
    tw.fill({0, 1, 0}, {9, 1, 9}, "test:dirt");
    tw.step(40);
    return positions(*hits);
  };
  std::vector<Pos> first = run(42);
  EXPECT_GT(first.size(), 5u);
  EXPECT_LT(first.size(), 50u);
  EXPECT_EQ(run(42), first);
  EXPECT_NE(run(43), first);
}

// The runner draws how many matching cells to skip before the next hit rather than rolling for
// each cell. This checks that the result still looks like independent rolls, both in total and per
// node.
TEST(Abm, EachNodeComesUpWithTheChanceOnItsOwn) {
  auto hits = std::make_shared<std::vector<Hit>>();
  TestWorld tw(
      simtest::options([&](Loader& l) { l.register_abm(recorder({"test:dirt"}, hits, 1, 8)); }));
  tw.ensure_area({0, 0, 0}, {15, 15, 15});
  tw.w().impl().map->get_block({0, 0, 0})->fill_all(Node{tw.w().content_id("test:dirt"), 0, 0});
  tw.step(20 * 11);  // ten runs after the first interval
  // 40,960 chances of 1 in 8: 5,120 expected, with a standard deviation of 67.
  EXPECT_NEAR(double(hits->size()), 5120.0, 300.0);
  // With ten rolls of 1 in 8, a node stays without a hit with probability (7/8)^10, about 0.26.
  // Some 3,000 of the 4,096 nodes should therefore be hit at least once, well above the 2,000
  // asked for.
  std::vector<int> per_node(BLOCK_VOLUME, 0);
  for (const Hit& h : *hits) ++per_node[local_index(h.p)];
  EXPECT_LE(*std::max_element(per_node.begin(), per_node.end()), 10) << "once per run at most";
  EXPECT_GT(std::count_if(per_node.begin(), per_node.end(), [](int n) { return n > 0; }), 2000)
      << "spread over the block";
}

// There is one visit in the two seconds, so the stone hits can only come from the visit that
// turned the dirt. Each action must look at the nodes as they are at its turn, not as they were
// when the visit began.
TEST(Abm, LaterActionsSeeWhatEarlierOnesChanged) {
  auto dirt_hits = std::make_shared<std::vector<Hit>>();
  auto stone_hits = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options([&](Loader& l) {
    AbmDef turn;
    turn.label = "turn";
    turn.nodenames = {"test:dirt"};
    turn.interval = 1;
    turn.chance = 1;
    turn.action = [](World& w, Pos p, Node, int, int) { w.set_node(p, "test:stone"); };
    l.register_abm(turn);
    l.register_abm(recorder({"test:dirt"}, dirt_hits));
    l.register_abm(recorder({"test:stone"}, stone_hits));
  }));
  tw.fill({0, 1, 0}, {2, 1, 0}, "test:dirt");
  tw.step(40);
  EXPECT_TRUE(dirt_hits->empty());
  EXPECT_EQ(positions(*stone_hits), (std::vector<Pos>{{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}));
}

TEST(Abm, AThrowingActionIsLoggedAndTheScanGoesOn) {
  auto calls = std::make_shared<int>(0);
  TestWorld tw(simtest::options([&](Loader& l) {
    AbmDef d;
    d.label = "boom";
    d.nodenames = {"test:dirt"};
    d.interval = 1;
    d.chance = 1;
    // Counts before it throws, so three calls for three nodes show that an exception ends neither
    // the scan of the block nor gets its node tried again.
    d.action = [calls](World&, Pos, Node, int, int) {
      ++*calls;
      throw std::runtime_error("exploded");
    };
    l.register_abm(d);
  }));
  tw.fill({0, 1, 0}, {2, 1, 0}, "test:dirt");
  tw.w().log().start_capture();
  tw.step(40);
  EXPECT_EQ(*calls, 3);
  EXPECT_TRUE(tw.w().log().captured_contains(LogLevel::error, "simtest"));
  EXPECT_TRUE(tw.w().log().captured_contains(LogLevel::error, "exploded"));
}

TEST(Abm, InactiveBlocksAreLeftAlone) {
  auto hits = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options([&](Loader& l) { l.register_abm(recorder({"test:dirt"}, hits)); }));
  tw.set({1, 1, 1}, "test:dirt");
  // The block from x 80 to 95 is loaded but not activated. It accepts set_node() all the same, so
  // its dirt would be hit if loaded blocks were visited.
  simtest::make_blocks(tw.w(), {80, 0, 0}, {80, 0, 0});
  ASSERT_TRUE(tw.w().set_node({81, 1, 1}, "test:dirt"));
  tw.step(40);
  EXPECT_EQ(positions(*hits), (std::vector<Pos>{{1, 1, 1}}));
}

TEST(Abm, PassesTheObjectCountsOfTheBlockAndAround) {
  auto hits = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options([&](Loader& l) {
    EntityTypeDef blob;
    blob.factory = [] { return std::make_unique<Entity>(); };
    l.register_entity("blob", blob);
    l.register_abm(recorder({"test:dirt"}, hits));
  }));
  tw.ensure_area({0, 0, 0}, {47, 15, 15});
  tw.set({1, 1, 1}, "test:dirt");
  // Along x these fall into block 0 (twice), block 1 and block 2. The dirt is in block 0, so its
  // count is 2, and the wider count includes the block itself: 2 + 1 = 3.
  for (Vec3 p : {Vec3{3, 3, 3}, Vec3{4, 4, 4}, Vec3{20, 3, 3}, Vec3{40, 3, 3}})
    ASSERT_TRUE(tw.w().spawn_entity(p, "simtest:blob").valid());
  tw.step(40);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].count, 2);
  EXPECT_EQ((*hits)[0].wider, 3) << "the block two blocks away is not a neighbour";
}

// Two actions alike except for catch_up watch the same node. The block is away for 35 s, which
// holds three whole intervals of 10 s.
TEST(Abm, CatchesUpOnceAfterTimeInactive) {
  auto with = std::make_shared<std::vector<Hit>>();
  auto without = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options([&](Loader& l) {
    l.register_abm(recorder({"test:dirt"}, with, 10, 3));
    AbmDef d = recorder({"test:dirt"}, without, 10, 3);
    d.catch_up = false;
    l.register_abm(d);
  }));
  World& w = tw.w();
  simtest::make_blocks(w, {0, 0, 0}, {0, 0, 0});
  ASSERT_TRUE(w.set_node({1, 1, 1}, "test:dirt"));
  w.activate_area({0, 0, 0}, 0);
  tw.step(20, 0.25);  // 5 s active: no interval passed yet
  w.deactivate_all_areas();
  tw.run_for(35, 0.25);  // runs at 10, 20, 30 and 40 s find the block inactive
  EXPECT_TRUE(with->empty());
  EXPECT_TRUE(without->empty());
  w.activate_area({0, 0, 0}, 0);
  tw.step(1, 0.25);
  // Three missed intervals divide the chance of 3: the one catch-up run cannot miss.
  EXPECT_EQ(with->size(), 1u);
  EXPECT_TRUE(without->empty());
}

// ---- load-time actions ----

LbmDef lbm_recorder(std::string label, std::vector<std::string> names, bool every_load, Hits hits) {
  // The label is more than a name for messages: the time of introduction is kept under it, so the
  // actions in one test need different labels.
  LbmDef d;
  d.label = std::move(label);
  d.nodenames = std::move(names);
  d.run_at_every_load = every_load;
  d.action = [hits](World&, Pos p, Node, double dtime_s) { hits->push_back({p, 0, 0, dtime_s}); };
  return d;
}

TEST(Lbm, RunsOnceOrAtEveryActivation) {
  auto once = std::make_shared<std::vector<Hit>>();
  auto every = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options([&](Loader& l) {
    l.register_lbm(lbm_recorder("once", {"test:dirt"}, false, once));
    l.register_lbm(lbm_recorder("every", {"group:crumbly"}, true, every));
  }));
  World& w = tw.w();
  simtest::make_blocks(w, {0, 0, 0}, {0, 0, 0});
  ASSERT_TRUE(w.set_node({1, 1, 1}, "test:dirt"));
  ASSERT_TRUE(w.set_node({2, 1, 1}, "test:stone"));
  // Deactivating between rounds makes the next activation a new one. From the second round on the
  // block was last active after "once" was introduced, so only "every" is due again.
  for (int round = 0; round < 3; ++round) {
    w.activate_area({0, 0, 0}, 0);
    tw.step(4);
    w.deactivate_all_areas();
    tw.step(4);
  }
  EXPECT_EQ(positions(*once), (std::vector<Pos>{{1, 1, 1}}));
  EXPECT_EQ(positions(*every), (std::vector<Pos>(3, Pos{1, 1, 1})));
}

// Whether the action is due depends on comparing two game times: when the block was last active
// and when the label was first seen.
TEST(Lbm, RunsOnBlocksLastActiveBeforeItWasIntroduced) {
  auto once = std::make_shared<std::vector<Hit>>();
  TestWorld tw(simtest::options(
      [&](Loader& l) { l.register_lbm(lbm_recorder("once", {"test:dirt"}, false, once)); }));
  World& w = tw.w();
  tw.step(1);  // the action counts as introduced now (0.05 s)
  tw.run_for(12);
  simtest::make_blocks(w, {0, 0, 0}, {31, 15, 15});
  ASSERT_TRUE(w.set_node({1, 1, 1}, "test:dirt"));
  ASSERT_TRUE(w.set_node({17, 1, 1}, "test:dirt"));
  // As if saved long ago: block 0 before the action existed, block 1 after.
  w.impl().map->get_block({0, 0, 0})->timestamp = 0.01;
  // 11.0 is later than the introduction at 0.05 s, so the dirt in this block must stay without a
  // hit.
  w.impl().map->get_block({1, 0, 0})->timestamp = 11.0;
  w.activate_area({8, 8, 8}, 0);
  w.activate_area({24, 8, 8}, 0);
  tw.step(1);
  ASSERT_EQ(positions(*once), (std::vector<Pos>{{1, 1, 1}}));
  EXPECT_NEAR((*once)[0].dtime, 12.0, 0.2) << "seconds since the block was last active";
}

TEST(Lbm, IntroductionTimesAreKeptInTheWorldFolder) {
  auto once = std::make_shared<std::vector<Hit>>();
  auto fresh = std::make_shared<std::vector<Hit>>();
  // "once" has a saved introduction time and "fresh" has none, so one world shows both that old
  // times are taken over and that new labels get the current time.
  TestWorld tw(simtest::options([&](Loader& l) {
    l.register_lbm(lbm_recorder("once", {"test:dirt"}, false, once));
    l.register_lbm(lbm_recorder("fresh", {"test:stone"}, false, fresh));
  }));
  World& w = tw.w();
  // Saved by an earlier run: "once" came at 5 s. Damaged lines are skipped.
  ASSERT_TRUE(w.write_world_file("lbm_introductions", "garbage\n-3 bad\nnan nan\n5 once\n 7\n"));
  simtest::make_blocks(w, {0, 0, 0}, {31, 15, 15});
  for (Pos p : {Pos{1, 1, 1}, Pos{17, 1, 1}}) ASSERT_TRUE(w.set_node(p, "test:dirt"));
  ASSERT_TRUE(w.set_node({2, 1, 1}, "test:stone"));
  // Against the saved 5 s, a block last active at 3 s is due and one at 6 s is not. Were the file
  // ignored, "once" would count from 0.05 s and neither block would be due.
  w.impl().map->get_block({0, 0, 0})->timestamp = 3;  // before "once" came
  w.impl().map->get_block({1, 0, 0})->timestamp = 6;  // after
  w.activate_area({8, 8, 8}, 0);
  w.activate_area({24, 8, 8}, 0);
  tw.step();
  EXPECT_EQ(positions(*once), (std::vector<Pos>{{1, 1, 1}}));
  // "fresh" is new in this run and counts from now (0.05 s): both blocks claim to have been
  // active later than that, so it is not due there.
  EXPECT_TRUE(fresh->empty());
  std::optional<std::string> saved = w.read_world_file("lbm_introductions");
  ASSERT_TRUE(saved.has_value());
  // The old time must survive the rewrite; replacing it with the current time would change which
  // blocks are due in later runs.
  EXPECT_NE(saved->find("5 once\n"), std::string::npos) << *saved;
  EXPECT_NE(saved->find("0.05 fresh\n"), std::string::npos) << *saved;
}

TEST(Lbm, RegistrationIsCheckedAndClosedAfterLoad) {
  auto hits = std::make_shared<std::vector<Hit>>();
  struct Case {
    const char* what;
    std::function<void(Loader&)> reg;
  };
  std::vector<Case> bad = {
      {"an action without a function",
       [](Loader& l) {
         // The node name is valid, so the missing function is the only reason to refuse this
         // definition.
         AbmDef d;
         d.nodenames = {"test:dirt"};
         l.register_abm(d);
       }},
      {"an action without an interval",
       [&](Loader& l) { l.register_abm(recorder({"test:dirt"}, hits, 0)); }},
      {"a load-time action without a label",
       [&](Loader& l) { l.register_lbm(lbm_recorder("", {"test:dirt"}, false, hits)); }},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    test::TestWorldOptions o = simtest::options(c.reg);
    // Held back so that the log capture is running before start() loads the registrations. A
    // refused one makes start() return false.
    o.start = false;
    TestWorld tw(std::move(o));
    tw.w().log().start_capture();
    EXPECT_FALSE(tw.server().start());
  }
  TestWorld tw(simtest::options([](Loader&) {}));
  // This world has started, so registration is closed. Both definitions below are complete, which
  // leaves the timing as the only cause of the error, and here it reaches the caller as an
  // exception.
  Loader late(tw.w(), "simtest");
  EXPECT_THROW(late.register_abm(recorder({"test:dirt"}, hits)), LoadError);
  EXPECT_THROW(late.register_lbm(lbm_recorder("x", {"test:dirt"}, false, hits)), LoadError);
}

}  // namespace
}  // namespace engine
