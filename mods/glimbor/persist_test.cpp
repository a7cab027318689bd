/*
 * Checks that items moved by hoppers survive a restart. A server runs on a temporary world until
 * cobble has passed from chest to hopper to furnace, then shuts down; a second server on the same
 * directory must show the same counts. Both come from start(), so they share packages, settings
 * and seed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/inventory/metadata.h"
#include "engine/server/client.h"
#include "engine/server/players.h"
#include "engine/server/server.h"
#include "engine/testing/fixture.h"
#include "mods/glimbor/hoppers.h"
#include "mods/glimbor/test_util.h"

namespace {

// A chest over a hopper over a furnace on a flat world; the ground's top is at y 8.
const engine::Pos furnace{2, 9, 0}, hopper{2, 10, 0}, chest{2, 11, 0};

class HopperRestart : public ::testing::Test {
 protected:
  ~HopperRestart() override {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor. The
    // servers are locals of the test body and are gone by now.
    std::filesystem::remove_all(dir, ec);
  }
  std::unique_ptr<engine::Server> start() {
    engine::ServerConfig cfg;
    cfg.world_dir = dir;
    cfg.packages = {grundel::test::package()};
    for (engine::PackageInfo& p : glimbor::test::packages()) cfg.packages.push_back(p);
    // The spawn point is two nodes from the column in x, so even this small radius keeps the
    // column active.
    cfg.settings = {{"active_radius", "1"}, {"static_spawnpoint", "0,9,0"}};
    cfg.seed = 5;
    cfg.mapgen = "flat";
    auto s = std::make_unique<engine::Server>(cfg);
    // An ASSERT would not compile here, because it returns without a value.
    EXPECT_TRUE(s->start()) << s->load_error();
    s->world().generate_area({-16, 0, -16}, {31, 31, 15});
    EXPECT_TRUE(engine::Client(s->world(), "sam").join());
    return s;
  }
  static int count(engine::World& w, engine::Pos p, const char* list) {
    const engine::NodeMeta* m = w.find_meta(p);
    int n = 0;
    if (m)
      for (const engine::ItemStack& s : m->inventory().get_list(list))
        if (s.name() == "grundel:cobble") n += s.count();
    return n;
  }
  static void run(engine::Server& s, double seconds) {
    // Adding 0.5 rounds the step count, so 4.5 seconds give 90 steps even if the division lands
    // just under 90.
    for (int i = 0; i < int(seconds / 0.05 + 0.5); ++i) s.step(0.05);
  }
  std::string dir = engine::test::unique_temp_dir("hopper-restart");
};

// Nothing but the items moving changes the world after it was saved: each change must reach
// the database by itself.
TEST_F(HopperRestart, ItemsAreKeptOverSaveChangeAndRestart) {
  int in_chest = 0, in_hopper = 0, in_furnace = 0;
  {
    auto s = start();
    engine::World& w = s->world();
    ASSERT_TRUE(w.set_node(furnace, "grundel:furnace"));
    ASSERT_TRUE(w.set_node(hopper, glimbor::HOPPER));
    ASSERT_TRUE(w.set_node(chest, "grundel:chest"));
    run(*s, 2);  // the furnace has made its lists
    ASSERT_TRUE(w.save());

    w.player_record("sam")->inventory.set_stack("main", 3, engine::ItemStack("grundel:cobble", 9));
    ASSERT_TRUE(
        engine::Client(w, "sam").move_item({engine::InvLocation::of_player(""), "main", 3},
                                           {engine::InvLocation::of_node(chest), "main", 0}));
    run(*s, 4.5);
    in_chest = count(w, chest, "main");
    in_hopper = count(w, hopper, "main");
    in_furnace = count(w, furnace, "src");
    // The furnace gets no fuel, so no cobble is smelted and all nine must still be found.
    ASSERT_EQ(in_chest + in_hopper + in_furnace, 9);
    ASSERT_GE(in_furnace, 3) << "the hoppers ran";
    s->shutdown();
  }
  // The first server was destroyed with its block, before this one opens the same directory. This
  // one is never stepped, so no hopper can shift the counts before they are read.
  auto s = start();
  engine::World& w = s->world();
  EXPECT_EQ(w.node_name(w.get_node(hopper)), glimbor::HOPPER);
  EXPECT_EQ(count(w, chest, "main"), in_chest);
  EXPECT_EQ(count(w, hopper, "main"), in_hopper);
  EXPECT_EQ(count(w, furnace, "src"), in_furnace);
}

}  // namespace
