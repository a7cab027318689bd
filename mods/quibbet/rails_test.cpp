// Rails: definitions and recipes, powered and brake rails driven by signals, and without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/client.h"
#include "engine/server/server.h"
#include "mods/quibbet/quibbet.h"
#include "mods/quibbet/test_util.h"

namespace {

using engine::Pos;
using quibbet::test::BRAKE;
using quibbet::test::POWER;
using quibbet::test::RAIL;

// The tests append "_off" or "_on" to get the plate's two nodes.
const std::string PLATE = "ulvarics_pressureplates:pressure_plate_stone";

// The expected names are built here, apart from the loading code, so a change to the order or
// naming there makes the comparison fail.
std::vector<std::string> tiles(const std::string& prefix, const std::string& suffix) {
  return {prefix + "rail" + suffix + ".png", prefix + "rail_curved" + suffix + ".png",
          prefix + "rail_t_junction" + suffix + ".png", prefix + "rail_crossing" + suffix + ".png"};
}

class RailDefs : public grundel::test::SharedWorldTest<RailDefs> {
 public:
  static engine::test::TestWorldOptions options() { return quibbet::test::options(); }

 protected:
  // The grid is nine item names, row by row, for a crafting grid three wide.
  static engine::CraftResult craft(const std::vector<std::string>& grid) {
    std::vector<engine::ItemStack> items;
    for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
    return w().registry().crafts().get_craft_result(engine::CraftMethod::normal, 3, items);
  }
};

TEST_F(RailDefs, EveryRailHasTheSharedShape) {
  struct Case {
    std::string name, description;
    std::vector<std::string> tiles;
    bool effector;
  };
  const Case cases[] = {
      {RAIL, "Rail", tiles("grundel_", ""), false},
      {"trambol:copperrail", "Copper rail", tiles("trambol_", "_cp"), false},
      {POWER, "Powered rail", tiles("trambol_", "_pwr"), true},
      {BRAKE, "Brake rail", tiles("trambol_", "_brk"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::NodeDef* d = w().node_def(c.name);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->description, c.description);
    EXPECT_EQ(d->drawtype, "raillike");
    EXPECT_EQ(d->tiles, c.tiles);
    // The straight rail's texture doubles as the inventory and wield image, so the first tile must
    // stay the straight one.
    EXPECT_EQ(d->inventory_image, c.tiles[0]);
    EXPECT_EQ(d->wield_image, c.tiles[0]);
    EXPECT_TRUE(d->carries_light);
    EXPECT_TRUE(d->sunlight_propagates);
    EXPECT_FALSE(d->is_ground_content);
    EXPECT_FALSE(d->walkable);
    EXPECT_EQ(d->selection_box.type, engine::NodeBoxDef::Type::fixed);
    ASSERT_EQ(d->selection_box.fixed.size(), 1u);
    EXPECT_EQ(d->selection_box.fixed[0].min, (engine::Vec3{-0.5, -0.5, -0.5}));
    // The box is a slab one sixteenth of a node high: its top is at -0.5 + 0.0625 = -0.4375.
    EXPECT_EQ(d->selection_box.fixed[0].max, (engine::Vec3{0.5, -0.5 + 1.0 / 16, 0.5}));
    // The cart package's rail is the one in force: no `bendy`, rail type 1.
    EXPECT_EQ(
        d->groups,
        (engine::Groups{
            {"dig_immediate", 2}, {"attached_node", 1}, {"rail", 1}, {"connect_to_raillike", 1}}));
    const ulvaric::Effector* e = ulvaric::get_effector(w(), c.name);
    // Checks both directions: the plain and copper rails must have no effector, the other two must
    // have one.
    EXPECT_EQ(e != nullptr, c.effector);
    if (e) {
      EXPECT_TRUE(e->action_on);
      EXPECT_TRUE(e->action_off);
      EXPECT_TRUE(std::holds_alternative<std::monostate>(e->rules)) << "the default rules";
    }
  }
}

TEST_F(RailDefs, Recipes) {
  const std::string C = "grundel:copper_ingot", I = "grundel:steel_ingot", S = "grundel:stick";
  const std::string M = "grundel:mese_crystal_fragment", K = "grundel:coal_lump";
  struct Case {
    std::vector<std::string> grid;
    std::string want;
  };
  // The grids use a real stick where the recipes name the group, so group matching is tested too.
  // The plain rail and the cart get no recipe from the rail loader; their rows check that
  // replacing the rail's definition leaves those recipes working.
  const Case cases[] = {
      {{C, S, C, C, S, C, C, S, C}, "trambol:copperrail 12"},
      {{I, M, I, I, S, I, I, M, I}, "trambol:powerrail 6"},
      {{I, K, I, I, S, I, I, K, I}, "trambol:brakerail 6"},
      {{I, "", I, I, S, I, I, "", I}, "grundel:rail 24"},
      {{I, "", I, I, I, I, "", "", ""}, "trambol:cart"},
      // The detector's wire is registered by nobody, so its recipe never completes.
      {{I, "ulvarics:wire_00000000_off", I, I, S, I, I, "ulvarics:wire_00000000_off", I}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(craft(c.grid).output.to_string(), c.want);
  }
}

// A plate beside a powered or brake rail, pressed by a player standing on it.
TEST(PoweredRails, FollowThePlatesSignal) {
  struct Case {
    std::string rail, on;
  };
  for (const Case& c : {Case{POWER, "0.5"}, Case{BRAKE, "-0.2"}}) {
    SCOPED_TRACE(c.rail);
    // Each case gets a new world, so no metadata or plate state carries over from the rail before.
    quibbet::test::Rails r;
    // The plate is next to the rail along z, near enough for the default rules to connect them.
    const Pos rail{5, 1, 0}, plate{5, 1, 1};
    r.tw.set(rail, c.rail);
    r.tw.set(plate, PLATE + "_off");
    // The player starts three nodes off in x and two in z, so the plate is not pressed yet.
    r.join("sam", {8, 1, 3});
    r.tw.step(3);
    EXPECT_EQ(r.accel(rail), "<none>");
    r.w().player("sam").set_pos({5, 0.6, 1});
    // The plate does not react at once, so this waits up to 20 steps and stops on the very step it
    // changes. The exact step counts below start from that moment.
    for (int i = 0; i < 20 && r.tw.name_at(plate) != PLATE + "_on"; ++i) r.tw.step();
    ASSERT_EQ(r.tw.name_at(plate), PLATE + "_on");
    r.tw.step();
    EXPECT_EQ(r.accel(rail), "<none>") << "one run of the queue";
    r.tw.step();
    EXPECT_EQ(r.accel(rail), c.on) << "two runs";
    // Stepping off mirrors the first half: after the plate is released the factor survives one
    // more step and turns to "0" on the second.
    r.w().player("sam").set_pos({8, 1, 3});
    for (int i = 0; i < 20 && r.tw.name_at(plate) != PLATE + "_off"; ++i) r.tw.step();
    ASSERT_EQ(r.tw.name_at(plate), PLATE + "_off");
    r.tw.step();
    EXPECT_EQ(r.accel(rail), c.on);
    r.tw.step();
    EXPECT_EQ(r.accel(rail), "0");
  }
}

TEST(PoweredRails, PlacedWithNothingPoweringThemReadZero) {
  for (const std::string& name : {POWER, BRAKE}) {
    SCOPED_TRACE(name);
    quibbet::test::Rails r;
    r.join("sam", {2, 1, 2});
    r.give("sam", 0, name);
    // The first position is the floor node clicked on, the second the empty cell above it where
    // the rail goes.
    ASSERT_TRUE(r.client("sam").place({3, 0, 0}, {3, 1, 0}));
    ASSERT_EQ(r.tw.name_at({3, 1, 0}), name);
    r.tw.step(3);
    EXPECT_EQ(r.accel({3, 1, 0}), "0");
  }
}

TEST(PoweredRails, WithoutSignalsPlacementSetsTheFactor) {
  // Leaves out the signal and plate packages, which makes the rail loader take its branch for
  // rails that work from placement.
  quibbet::test::Rails r(false);
  EXPECT_EQ(r.w().node_def(quibbet::DETECTOR_OFF), nullptr);
  EXPECT_EQ(r.w().node_def(quibbet::DETECTOR_ON), nullptr);
  r.join("sam", {2, 1, 2});
  struct Case {
    std::string name, want;
    Pos at;
  };
  for (const Case& c : {Case{POWER, "0.5", {3, 1, 0}}, Case{BRAKE, "-0.2", {4, 1, 0}}}) {
    SCOPED_TRACE(c.name);
    r.give("sam", 0, c.name);
    ASSERT_TRUE(r.client("sam").place(c.at - Pos{0, 1, 0}, c.at));
    // There is no step between placing and reading: the factor has to be there as soon as the
    // placement returns.
    EXPECT_EQ(r.accel(c.at), c.want);
  }
  // A cart runs over them; nothing asks for detector rails.
  r.rails({0, 1, 0}, {2, 1, 0});
  // Together with the powered rail at x = 3 and the brake rail at x = 4 this makes one unbroken
  // track from x = 0 to 12.
  r.rails({5, 1, 0}, {12, 1, 0});
  engine::ObjectHandle cart = r.add_cart({1, 1, 0});
  quibbet::test::Rails::nudge(cart);
  r.tw.step(40);
  // The cart starts at x = 1, so a position beyond 4 means it crossed the powered rail and passed
  // the middle of the brake rail.
  EXPECT_GT(cart.get_pos().x, 4);
}

// The factor is the rail's only state: it must reach the database by itself.
TEST(PoweredRails, FactorKeptOverSaveAndRestart) {
  const std::string dir = engine::test::unique_temp_dir("quibbet-restart");
  const Pos rail{2, 9, 0};
  // Both runs use the same directory, packages and seed, so the second server opens the world the
  // first one left.
  auto start = [&] {
    engine::ServerConfig cfg;
    cfg.world_dir = dir;
    cfg.packages = quibbet::test::options().packages;
    cfg.settings = {
        {"active_radius", "1"}, {"static_spawnpoint", "0,9,0"}, {"ulvaric.resumetime", "0"}};
    cfg.seed = 5;
    cfg.mapgen = "flat";
    auto s = std::make_unique<engine::Server>(cfg);
    EXPECT_TRUE(s->start()) << s->load_error();
    // The area must exist before the rail at (2, 9, 0) can be set in it.
    s->world().generate_area({-16, 0, -16}, {31, 31, 15});
    EXPECT_TRUE(engine::Client(s->world(), "sam").join());
    return s;
  };
  {
    auto s = start();
    engine::World& w = s->world();
    ASSERT_TRUE(w.set_node(rail, POWER));
    s->step(0.05);
    // Saving here stores the rail without a factor. The factor written next is then the only
    // change to the rail, and it has to get the block saved again without help from the node
    // change.
    ASSERT_TRUE(w.save());
    quibbet::boost_rail(w, rail, 0.5);
    // Twenty steps of 0.05 s give the server one second of running before it shuts down.
    for (int i = 0; i < 20; ++i) s->step(0.05);
    // The server is also destroyed at the end of this scope, before the next one opens the same
    // directory.
    s->shutdown();
  }
  {
    auto s = start();
    engine::World& w = s->world();
    // Checks the node first, so a lost rail is told apart from a rail that only lost its factor.
    EXPECT_EQ(w.node_name(w.get_node(rail)), POWER);
    const engine::NodeMeta* m = w.find_meta(rail);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->get_string(quibbet::ACCELERATION_KEY), "0.5");
  }
  // With an error code a failed cleanup does not throw, so it cannot fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
