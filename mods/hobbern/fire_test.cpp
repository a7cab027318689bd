/*
 * Checks the fire package in small test worlds: area rounding, area sounds, the periodic actions
 * and flame damage. The sound tests set or remove flames, step the world so that the deferred
 * recounts run, then compare the sound table with the outbox entries written since a mark. The
 * spread tests look an action up by its label and call it directly, so interval, chance and
 * neighbour filter play no part there. The regime test builds one world per reading of the
 * setting, because the actions are chosen while the package loads.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/core/settings.h"
#include "engine/server/abm.h"
#include "engine/server/outbox.h"
#include "engine/server/sim.h"
#include "mods/grundel/test_util.h"
#include "mods/hobbern/hobbern.h"

namespace {

using engine::OutboxEntry;
using engine::Pos;

engine::PackageInfo package() {
  return {"hobbern", hobbern::load, {}, {}, "mods/hobbern"};
}

// Settings have to be passed in here, before the world exists, because the package reads
// disable_fire only while it loads.
engine::test::TestWorldOptions options(std::vector<std::pair<std::string, std::string>> s = {}) {
  return grundel::test::world_options({package()}, std::move(s));
}

// The periodic action with this label; fails the test when missing.
const engine::AbmDef* action(engine::World& w, const std::string& label) {
  const engine::AbmRunner& all = engine::sim_state(w).abms;
  for (size_t i = 0; i < all.size(); ++i)
    if (all.def(i).label == label) return &all.def(i);
  ADD_FAILURE() << "no action " << label;
  return nullptr;
}

// Calls the action by hand on whatever node stands at p now. A null action is passed over, since
// the lookup has already failed the test.
void run(engine::World& w, const engine::AbmDef* a, Pos p) {
  if (a) a->action(w, p, w.get_node(p), 0, 0);
}

// Entries of other kinds are dropped, so the counts below cover sound starts and stops alone.
std::vector<const OutboxEntry*> sounds_since(engine::World& w, uint64_t mark) {
  std::vector<const OutboxEntry*> out;
  for (const OutboxEntry* e : w.outbox().entries_since(mark))
    if (e->kind == OutboxEntry::Kind::sound_play || e->kind == OutboxEntry::Kind::sound_stop)
      out.push_back(e);
  return out;
}

TEST(FireArea, CornersFloorForNegativeCoordinates) {
  // On each axis the low corner is the multiple of 6 at or below the coordinate. For -13 the
  // quotient of about -2.17 floors to -3, which gives -18, while -12 divides evenly and is its own
  // corner.
  const std::vector<std::tuple<Pos, Pos>> cases = {
      {{0, 0, 0}, {0, 0, 0}},        {{5, 5, 5}, {0, 0, 0}},         {{6, 11, 12}, {6, 6, 12}},
      {{-1, -6, -7}, {-6, -6, -12}}, {{-13, 3, -12}, {-18, 0, -12}},
  };
  for (const auto& [p, low] : cases) {
    const auto [p0, p1] = hobbern::get_area_p0p1(p);
    EXPECT_EQ(p0, low) << engine::pos_to_string(p);
    EXPECT_EQ(p1, (low + Pos{5, 5, 5})) << engine::pos_to_string(p);
  }
}

// The fixture is built anew for each test, so no playing sound carries over from one to the next.
// The prepared cube covers every position used below.
class FireSounds : public ::testing::Test {
 protected:
  FireSounds() : tw(options()) { tw.ensure_area({-20, -20, -20}, {20, 20, 20}); }
  engine::World& w() { return tw.w(); }
  engine::test::TestWorld tw;
};

TEST_F(FireSounds, AreaSoundFollowsTheFlameCount) {
  // Nine flames in the area at the origin.
  std::vector<Pos> flames;
  // x and y run from 0 to 2 and z is 5, the last layer of the area at the origin, so all nine
  // flames are counted together.
  for (int i = 0; i < 9; ++i) flames.push_back({i % 3, i / 3, 5});
  uint64_t mark = w().outbox().mark();
  for (Pos p : flames) tw.set(p, hobbern::flame);
  EXPECT_TRUE(sounds_since(w(), mark).empty()) << "the update waits for the next step";
  // All nine flames stand before any deferred recount runs, so each recount finds nine. The first
  // starts the large sound and the others find the right name already playing and return.
  tw.step();
  auto s = sounds_since(w(), mark);
  // The first eight starts may switch; what counts is what plays now.
  auto& table = hobbern::sounds(w());
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at({0, 0, 0}).name, "hobbern_large");
  ASSERT_FALSE(s.empty());
  const OutboxEntry* last = s.back();
  EXPECT_EQ(last->kind, OutboxEntry::Kind::sound_play);
  EXPECT_EQ(last->a, "hobbern_large");
  EXPECT_DOUBLE_EQ(last->gain, 0.7);
  EXPECT_TRUE(last->loop);
  EXPECT_DOUBLE_EQ(last->max_hear_distance, 16);
  ASSERT_TRUE(last->pos);
  // The sound sits at the middle of cells 0 to 5, not at the flame that caused it.
  EXPECT_EQ(*last->pos, (engine::Vec3{2.5, 2.5, 2.5}));
  EXPECT_EQ(table.at({0, 0, 0}).handle, last->id);

  // The ninth goes: the sound switches to the small one.
  const int64_t large = last->id;
  mark = w().outbox().mark();
  // Eight flames are left, one below the threshold of nine, so the recount must stop the old loop
  // before it starts the other.
  tw.set(flames.back(), "air");
  tw.step();
  s = sounds_since(w(), mark);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->kind, OutboxEntry::Kind::sound_stop);
  EXPECT_EQ(s[0]->id, large);
  EXPECT_EQ(s[1]->a, "hobbern_small");
  EXPECT_DOUBLE_EQ(s[1]->gain, 0.9);
  EXPECT_EQ(table.at({0, 0, 0}).name, "hobbern_small");

  // Another goes: still small, nothing sent.
  mark = w().outbox().mark();
  tw.set(flames[7], "air");
  tw.step();
  EXPECT_TRUE(sounds_since(w(), mark).empty());

  // The last goes: stopped, entry gone.
  for (int i = 0; i < 7; ++i) tw.set(flames[size_t(i)], "air");
  // The handle is read before the step, because the recount erases the table entry.
  const int64_t small = table.at({0, 0, 0}).handle;
  mark = w().outbox().mark();
  // Seven flames went, so seven recounts run. The first finds no flame and stops the sound; the
  // rest find neither flame nor entry, which is why just one stop is expected.
  tw.step();
  s = sounds_since(w(), mark);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]->kind, OutboxEntry::Kind::sound_stop);
  EXPECT_EQ(s[0]->id, small);
  EXPECT_TRUE(table.empty());
}

TEST_F(FireSounds, NineFlamesOverTwoAreasGiveTwoSmallSounds) {
  // x = 5 is the last column of the area at 0 and x = 6 the first of the next. Counted as one
  // group the nine touching flames would give the large sound; split into five and four, each area
  // gets the small one.
  for (int i = 0; i < 5; ++i) tw.set({5, i, 0}, hobbern::flame);
  for (int i = 0; i < 4; ++i) tw.set({6, i, 0}, hobbern::flame);
  tw.step();
  auto& table = hobbern::sounds(w());
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at({0, 0, 0}).name, "hobbern_small");
  EXPECT_EQ(table.at({6, 0, 0}).name, "hobbern_small");
}

TEST_F(FireSounds, NegativeArea) {
  const uint64_t mark = w().outbox().mark();
  // The low corner of this cell is (-6, -6, -12); adding 2.5 on each axis gives the sound position
  // expected below.
  tw.set({-1, -1, -7}, hobbern::flame);
  tw.step();
  const auto s = sounds_since(w(), mark);
  ASSERT_EQ(s.size(), 1u);
  ASSERT_TRUE(s[0]->pos);
  EXPECT_EQ(*s[0]->pos, (engine::Vec3{-3.5, -3.5, -9.5}));
  EXPECT_EQ(hobbern::sounds(w()).count({-6, -6, -12}), 1u);
  // Dug like a player would: the flame drops nothing and its sound stops.
  EXPECT_TRUE(w().dig_node({-1, -1, -7}));
  tw.step();
  EXPECT_TRUE(hobbern::sounds(w()).empty());
  EXPECT_TRUE(w().drops_of(w().make_node(hobbern::flame), "").empty());
}

TEST_F(FireSounds, BlastHandlerLeavesTheFlame) {
  tw.set({1, 1, 1}, hobbern::flame);
  const engine::NodeDef* d = w().node_def(hobbern::flame);
  ASSERT_TRUE(d && d->blast_handler);
  // The handler is called directly, without a real explosion. It does nothing, so the flame must
  // still be there.
  d->blast_handler(w(), {1, 1, 1}, 1.0);
  EXPECT_EQ(tw.name_at({1, 1, 1}), hobbern::flame);
}

class FireSpread : public ::testing::Test {
 protected:
  FireSpread() : tw(options()) { tw.ensure_area({-20, -20, -20}, {20, 20, 20}); }
  engine::World& w() { return tw.w(); }
  engine::test::TestWorld tw;
};

TEST_F(FireSpread, IgnitionNeverNextToWaterSnowOrIce) {
  const engine::AbmDef* ignite = action(w(), "Ignite flame");
  ASSERT_TRUE(ignite);
  EXPECT_EQ(ignite->interval, 7);
  EXPECT_EQ(ignite->chance, 16);
  const Pos wood{0, 0, 0};
  for (const char* damp : {"", "grundel:water_source", "grundel:water_flowing", "grundel:snow",
                           "grundel:snowblock", "grundel:ice"}) {
    // Clears the flame, the damp node and the lava of the round before, so each case starts alike.
    tw.fill({-2, -2, -2}, {2, 2, 2}, "air");
    tw.set(wood, "grundel:wood");
    tw.set({1, 0, 0}, "grundel:lava_source");
    // The first case has no damp node and shows that ignition works in this scene; otherwise the
    // zero counts of the other cases would prove nothing.
    if (*damp) tw.set({0, 0, 1}, damp);
    run(w(), ignite, wood);
    // One cell each way is enough, since ignition puts its flame into an air cell touching the
    // fuel. The fuel itself must stay, as lighting it doesn't consume it.
    const auto flames = w().find_nodes_in_area({-1, -1, -1}, {1, 1, 1}, {hobbern::flame});
    EXPECT_EQ(flames.positions.size(), *damp ? 0u : 1u) << damp;
    EXPECT_EQ(tw.name_at(wood), "grundel:wood") << damp;
  }
}

TEST_F(FireSpread, BurningWithoutFuelRemovesTheFlame) {
  const engine::AbmDef* burn = action(w(), "Remove flammable nodes");
  ASSERT_TRUE(burn);
  tw.set({0, 0, 0}, hobbern::flame);
  // A single run is enough: the lack of fuel is handled before the random draw, so the flame goes
  // every time.
  run(w(), burn, {0, 0, 0});
  EXPECT_EQ(tw.name_at({0, 0, 0}), "air");
}

TEST_F(FireSpread, BurnedNodeLetsSandFall) {
  const engine::AbmDef* burn = action(w(), "Remove flammable nodes");
  ASSERT_TRUE(burn);
  // The floor lies one below the flame and the wood, so that the sand has something to land on
  // once the wood is gone.
  tw.fill({-3, -1, -3}, {3, -1, 3}, "grundel:stone");
  tw.set({0, 0, 0}, hobbern::flame);
  tw.set({1, 0, 0}, "grundel:wood");
  tw.set({1, 1, 0}, "grundel:sand");
  // One run in four burns; the seeded source makes a few runs enough.
  for (int i = 0; i < 40 && tw.name_at({1, 0, 0}) == "grundel:wood"; ++i) run(w(), burn, {0, 0, 0});
  EXPECT_EQ(tw.name_at({1, 0, 0}), "air");
  // Burning takes the fuel and leaves the flame. The loop above has to end at the first burn,
  // because a further run without fuel would remove the flame too.
  EXPECT_EQ(tw.name_at({0, 0, 0}), hobbern::flame);
  // Gives the loosened sand time to drop one cell into the place of the wood.
  tw.run_for(3);
  EXPECT_EQ(tw.name_at({1, 0, 0}), "grundel:sand");
  EXPECT_EQ(tw.name_at({1, 1, 0}), "air");
}

TEST_F(FireSpread, ExtinguishHisses) {
  const engine::AbmDef* out = action(w(), "Extinguish flame");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->neighbors, std::vector<std::string>{"group:puts_out_fire"});
  tw.set({0, 0, 0}, hobbern::flame);
  tw.set({0, 0, 1}, "grundel:water_source");
  // No step follows, so the flame's own area sound is still pending and the hiss is the one sound
  // entry after the mark.
  const uint64_t mark = w().outbox().mark();
  run(w(), out, {0, 0, 0});
  EXPECT_EQ(tw.name_at({0, 0, 0}), "air");
  const auto s = sounds_since(w(), mark);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]->a, "hobbern_extinguish_flame");
  EXPECT_DOUBLE_EQ(s[0]->gain, 0.25);
  EXPECT_DOUBLE_EQ(s[0]->max_hear_distance, 16);
  EXPECT_FALSE(s[0]->loop);
}

// Which actions each reading of `disable_fire` gives: label, interval, chance.
TEST(FireRegime, DisableFireChoosesTheActions) {
  using Row = std::tuple<std::string, std::string, double, int>;
  const std::vector<std::pair<std::string, std::vector<Row>>> cases = {
      {"true", {{"Remove disabled fire", hobbern::flame, 3, 2}}},
      {"false",
       {{"Extinguish flame", hobbern::flame, 3, 2},
        {"Ignite flame", "group:flammable", 7, 16},
        {"Remove flammable nodes", hobbern::flame, 5, 16}}},
      {"", {}},       // unset: as false
      {"maybe", {}},  // malformed reads as unset
  };
  // The rows are in the order of registration, because whole vectors are compared. An empty row
  // list in a case stands for this set.
  const std::vector<Row>& enabled = cases[1].second;
  for (const auto& [value, want_in] : cases) {
    const std::vector<Row>& want = want_in.empty() ? enabled : want_in;
    std::vector<std::pair<std::string, std::string>> s;
    // An empty value is left out altogether, which tests the unset setting and not one set to
    // empty text.
    if (!value.empty()) s.push_back({"disable_fire", value});
    engine::test::TestWorld tw(options(s));
    std::vector<Row> got;
    const engine::AbmRunner& all = engine::sim_state(tw.w()).abms;
    for (size_t i = 0; i < all.size(); ++i) {
      const engine::AbmDef& d = all.def(i);
      // The runner holds the actions of all loaded packages, so those of others are skipped.
      if (d.package != "hobbern") continue;
      got.emplace_back(d.label, d.nodenames.at(0), d.interval, d.chance);
    }
    EXPECT_EQ(got, want) << "disable_fire=" << value;
  }
}

TEST(FireRegime, DisabledFireGoesOutSilentlyEvenBesideWater) {
  engine::test::TestWorld tw(options({{"disable_fire", "true"}}));
  tw.ensure_area({-4, -4, -4}, {4, 4, 4});
  const engine::AbmDef* remove = action(tw.w(), "Remove disabled fire");
  ASSERT_TRUE(remove);
  // Without a neighbour filter the action applies to a flame wherever it stands, and not just to
  // one beside water.
  EXPECT_TRUE(remove->neighbors.empty());
  for (bool water : {false, true}) {
    tw.set({0, 0, 0}, hobbern::flame);
    tw.set({0, 0, 1}, water ? "grundel:water_source" : "air");
    const uint64_t mark = tw.w().outbox().mark();
    run(tw.w(), remove, {0, 0, 0});
    EXPECT_EQ(tw.name_at({0, 0, 0}), "air");
    // Looks at entries of every kind, so the hiss can't slip through under another one.
    for (const OutboxEntry* e : tw.w().outbox().entries_since(mark))
      EXPECT_NE(e->a, "hobbern_extinguish_flame");
  }
}

TEST(FireDamage, PlayerInAFlameLosesFourPerSecond) {
  engine::test::TestWorld tw(options());
  // A flame doesn't hold a player up, so the stone at y = 0 keeps the player in the flame cell at
  // y = 1.
  tw.fill({-3, 0, -3}, {3, 0, 3}, "grundel:stone");
  tw.set({0, 1, 0}, hobbern::flame);
  engine::ObjectHandle sam = tw.add_player("sam", {0, 1, 0});
  tw.step();
  // Health is read after the first step, so damage from joining is left out: 2 seconds at 4 per
  // second make 8.
  const int before = sam.get_hp();
  tw.run_for(2.0);
  EXPECT_EQ(before - sam.get_hp(), 8);
}

}  // namespace
