// Pressure plates: their definitions and recipes, what presses them, and the signal they send.
#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/core/settings.h"
#include "engine/server/players.h"
#include "mods/carrowby/carrowby.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/test_util.h"
#include "mods/ulvarics/fixture.h"
#include "mods/ulvarics_pressureplates/ulvarics_pressureplates.h"

namespace {

using engine::Pos;
using engine::Vec3;

const std::string WOOD = "ulvarics_pressureplates:pressure_plate_wood";
const std::string STONE = "ulvarics_pressureplates:pressure_plate_stone";

engine::PackageInfo plates_package() {
  return {"ulvarics_pressureplates",
          ulvarics_pressureplates::load,
          {"ulvarics", "grundel"},
          {},
          "mods/ulvarics_pressureplates"};
}

// Assigning packages replaces the whole list, so the ulvaric and sigtest packages have to be named
// again beside the plates and what they need.
engine::test::TestWorldOptions plate_options(
    std::vector<std::pair<std::string, std::string>> settings = {}) {
  engine::test::TestWorldOptions o = ulvaric::test::world_options(std::move(settings));
  o.packages = {grundel::test::package(), carrowby::test::package(), ulvaric::test::package(),
                plates_package(), ulvaric::test::sigtest_package()};
  return o;
}

// A stone floor lies at y = 0 and P is the cell on top of it. The area is made up to y = 4, which
// leaves room for players and items above the plate.
class Plates : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{plate_options()};
  engine::World& w() { return tw.w(); }
  const Pos P{2, 1, 0};
  void SetUp() override {
    tw.fill({-6, 0, -6}, {6, 0, 6}, "grundel:stone");
    tw.ensure_area({-6, 0, -6}, {6, 4, 6});
  }
  std::string at(Pos p) { return tw.name_at(p); }
};

TEST_F(Plates, BothPlatesAreRegisteredPairs) {
  struct Case {
    // A reference is enough, as WOOD and STONE are constants that outlive the loop.
    const std::string& base;
    const char* description;
    const char* texture;  // "pelvoss_pressure_plate_<texture>_..."
  };
  const double px = 1.0 / 16;
  for (const Case& c : {Case{WOOD, "Wooden Pressure Plate", "wood"},
                        Case{STONE, "Stone Pressure Plate", "stone"}}) {
    const std::string tex = std::string("pelvoss_pressure_plate_") + c.texture;
    for (const char* st : {"off", "on"}) {
      SCOPED_TRACE(c.base + "_" + st);
      const bool on = std::string(st) == "on";
      const engine::NodeDef* d = w().node_def(c.base + "_" + st);
      ASSERT_TRUE(d);
      EXPECT_EQ(d->description, c.description);
      EXPECT_EQ(d->tiles,
                (std::vector<std::string>{tex + "_" + st + ".png", tex + "_" + st + ".png",
                                          tex + "_" + st + "_edges.png"}));
      EXPECT_EQ(d->inventory_image, tex + "_inv.png");
      EXPECT_EQ(d->wield_image, tex + "_wield.png");
      EXPECT_EQ(d->drawtype, "nodebox");
      EXPECT_TRUE(d->carries_light);
      EXPECT_FALSE(d->is_ground_content);
      EXPECT_EQ(d->groups.at("snappy"), 2);
      EXPECT_EQ(d->groups.at("oddly_breakable_by_hand"), 3);
      EXPECT_EQ(d->groups.count("not_in_creative_inventory")
                    ? d->groups.at("not_in_creative_inventory")
                    : 0,
                on ? 1 : 0);
      // Only the top differs: -7/16 for the off plate and -7.5/16 for the pressed one.
      const engine::Aabb box{{-7 * px, -8 * px, -7 * px}, {7 * px, (on ? -7.5 : -7) * px, 7 * px}};
      EXPECT_EQ(d->node_box.type, engine::NodeBoxDef::Type::fixed);
      EXPECT_EQ(d->node_box.fixed, std::vector<engine::Aabb>{box});
      EXPECT_EQ(d->selection_box.fixed, std::vector<engine::Aabb>{box});
      // Both forms drop the off item, so a pressed plate never ends up in an inventory as such.
      EXPECT_EQ(d->drop.item, c.base + "_off");
      // The base name is kept twice, once for the plate's timer and once under ulvaric's own key,
      // and the two must agree.
      EXPECT_EQ(*d->extras.get<std::string>(ulvarics_pressureplates::BASENAME_FIELD), c.base);
      EXPECT_EQ(*d->extras.get<std::string>(ulvaric::BASENAME_KEY), c.base);
      EXPECT_EQ(*d->extras.get<std::string>(ulvaric::STATE_KEY), st);
      const ulvaric::Receptor* r = ulvaric::get_receptor(w(), c.base + "_" + st);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->state, st);
      EXPECT_EQ(ulvaric::receptor_get_rules(w(), w().make_node(c.base + "_" + st)),
                ulvaric::rules(w()).pplate);
      EXPECT_TRUE(d->on_timer);
      EXPECT_TRUE(d->on_construction);
      EXPECT_TRUE(d->blast_handler);
    }
  }
}

// Two different woods match because that recipe asks for a group. Cobble beside wood fits neither
// recipe, so the result is empty.
TEST_F(Plates, RecipesOfTwoInARow) {
  auto craft = [&](const char* a, const char* b) {
    std::vector<engine::ItemStack> grid{engine::ItemStack::parse(a), engine::ItemStack::parse(b)};
    return w().registry().crafts().get_craft_result(engine::CraftMethod::normal, 2, grid).output;
  };
  EXPECT_EQ(craft("grundel:wood", "grundel:junglewood").to_string(), WOOD + "_off");
  EXPECT_EQ(craft("grundel:cobble", "grundel:cobble").to_string(), STONE + "_off");
  EXPECT_TRUE(craft("grundel:cobble", "grundel:wood").empty());
}

// Both ends of the band are open: with the plate at y = 1, a player at 0.001 presses it, but one
// at exactly 0 or 1 does not.
TEST_F(Plates, WhatPressesAnOffPlate) {
  struct Case {
    double dy;  // the object's height above the plate's cell centre
    bool pressed;
  };
  for (const Case& c : {Case{-1.0, false}, Case{-0.999, true}, Case{-0.5, true}, Case{0.0, false},
                        Case{0.3, false}}) {
    SCOPED_TRACE(c.dy);
    // Every case starts from a fresh off plate, and the player leaves at the end so that the next
    // case sees only its own.
    tw.set(P, WOOD + "_off");
    tw.add_player("sam", Vec3(P) + Vec3{0, c.dy, 0});
    tw.step(3);
    EXPECT_EQ(at(P), WOOD + (c.pressed ? "_on" : "_off"));
    w().players().leave("sam", false);
  }
}

// The offset (0.2, 0.3, 0.5) is about 0.62 long, so the player counts as near although 0.3 is too
// high to press an off plate.
TEST_F(Plates, AnythingNearKeepsAnOnPlateOn) {
  tw.set(P, STONE + "_on");
  tw.add_player("sam", Vec3(P) + Vec3{0.2, 0.3, 0.5});
  tw.step(10);
  EXPECT_EQ(at(P), STONE + "_on") << "above the band but within distance 1";
  // Empties the queue so that the only action found later is the one sent by switching off.
  ulvaric::queue(w()).clear();
  w().player("sam").set_pos(Vec3(P) + Vec3{1.5, 0, 0});
  // Stops at the first step that shows the off plate, before a further step could run the queued
  // action.
  for (int i = 0; i < 3 && at(P) != STONE + "_off"; ++i) tw.step();
  EXPECT_EQ(at(P), STONE + "_off") << "on the first timer run without an object";
  std::vector<ulvaric::Action> q = ulvaric::queue(w()).actions();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].func, "receptor_off");
  EXPECT_EQ(ulvaric::rules_from_value(q[0].params[0]), ulvaric::rules(w()).pplate);
}

// The item starts inside the band at -0.25 and comes to rest on the plate, still below the cell
// centre. Coming to rest must not hide it from the timer, so the plate is checked again five
// seconds later.
TEST_F(Plates, ARestingItemKeepsAPlateOn) {
  tw.set(P, WOOD + "_off");
  // Dropped just above the plate's top (7/16 below the cell centre).
  engine::ObjectHandle item =
      carrowby::spawn_item(w(), Vec3(P) + Vec3{0, -0.25, 0}, engine::ItemStack("grundel:dirt"));
  ASSERT_TRUE(item.valid());
  tw.run_for(2);
  EXPECT_EQ(at(P), WOOD + "_on");
  EXPECT_FALSE(item.entity_as<carrowby::ItemEntity>()->physical_state) << "at rest";
  tw.run_for(5);
  EXPECT_EQ(at(P), WOOD + "_on");
  // With the item gone nothing is within distance 1, and the next timer run releases the plate.
  item.remove();
  tw.step(3);
  EXPECT_EQ(at(P), WOOD + "_off");
}

// Steps of 0.05 s are short enough to tell the switch from its effect. If the plate goes on in
// step 1, the effector has to act in step 3.
TEST_F(Plates, AnEffectorBesideActsTwoQueueRunsAfterTheSwitch) {
  tw.set(P, WOOD + "_off");
  const Pos e = P + Pos{1, 0, 0};
  tw.set(e, "sigtest:effector");
  ulvaric::test::recording(w()).calls.clear();
  tw.add_player("sam", Vec3(P) + Vec3{0, -0.4, 0});
  // -1 means not seen yet; it also ends the loop as soon as the effector has acted.
  int switched = -1, acted = -1;
  for (int step = 0; step < 10 && acted < 0; ++step) {
    tw.step(1, 0.05);
    if (switched < 0 && at(P) == WOOD + "_on") switched = step;
    if (ulvaric::test::recording(w()).count("on", e)) acted = step;
  }
  ASSERT_GE(switched, 0);
  EXPECT_LE(switched, 2) << "within one interval of 0.1 s";
  EXPECT_EQ(acted, switched + 2);
}

// A changed setting reaches a plate only when a node is constructed. The running timer keeps 0.1,
// and the on node that replaces the plate starts with 0.5.
TEST_F(Plates, TheIntervalIsReadAtEachConstruction) {
  tw.set(P, WOOD + "_off");
  EXPECT_DOUBLE_EQ(w().timer_timeout(P), 0.1);
  w().settings().set("ulvaric.pplate_interval", "0.5");
  tw.step(3);
  EXPECT_DOUBLE_EQ(w().timer_timeout(P), 0.1) << "a running timer keeps its interval";
  tw.add_player("sam", Vec3(P) + Vec3{0, -0.5, 0});
  tw.step(3);
  ASSERT_EQ(at(P), WOOD + "_on");
  EXPECT_DOUBLE_EQ(w().timer_timeout(P), 0.5) << "the switch made a new node";

  struct Case {
    const char* value;
    double interval;
  };
  // Zero and negative values fall back to 0.1 in pplate_interval, and text that is no number gives
  // the default as well.
  for (const Case& c : {Case{"0.3", 0.3}, Case{"0", 0.1}, Case{"-2", 0.1}, Case{"soon", 0.1}}) {
    SCOPED_TRACE(c.value);
    w().settings().set("ulvaric.pplate_interval", c.value);
    // Two nodes away from the first plate, so the player standing there is out of reach. Placing
    // the plate anew in every round constructs it again.
    tw.set(P + Pos{0, 0, 2}, STONE + "_off");
    EXPECT_DOUBLE_EQ(w().timer_timeout(P + Pos{0, 0, 2}), c.interval);
  }
}

// Neither position yields a definition with the base name field, so the callback returns false and
// the timer is not run again.
TEST_F(Plates, ATimerWhereNoPlateStandsEnds) {
  tw.set(P, "grundel:stone");
  EXPECT_FALSE(ulvarics_pressureplates::pp_on_timer(w(), P, 0.1));
  EXPECT_FALSE(ulvarics_pressureplates::pp_on_timer(w(), {0, 0, 900}, 0.1)) << "not loaded";
}

TEST_F(Plates, ADugOnPlateGivesTheOffItemAndStopsItsSignal) {
  tw.set(P, WOOD + "_on");
  // Two nodes from the plate, and no step runs before the dig, so the queued signal comes from the
  // digging and not from the timer.
  engine::ObjectHandle sam = tw.add_player("sam", {0, 1, 0});
  ulvaric::queue(w()).clear();
  ASSERT_TRUE(w().dig_node(P, sam));
  EXPECT_EQ(at(P), "air");
  EXPECT_EQ(sam.get_inventory()->get_stack("main", 0).to_string(), WOOD + "_off");
  ASSERT_EQ(ulvaric::queue(w()).size(), 1u);
  EXPECT_EQ(ulvaric::queue(w()).actions()[0].func, "receptor_off");
}

}  // namespace
