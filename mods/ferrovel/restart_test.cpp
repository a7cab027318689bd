/*
 * Checks that a helmet put on after the last explicit save survives a server restart exactly once.
 * The fixture starts real servers on one temporary world folder, so a second start reads what the
 * first left there. The test moves the helmet into the detached armor inventory, lets the server
 * step, shuts it down and starts again. It then compares the player's own lists with the detached
 * copy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/server/client.h"
#include "engine/server/players.h"
#include "engine/server/server.h"
#include "engine/testing/fixture.h"
#include "mods/ferrovel/ferrovel.h"
#include "mods/ferrovel/test_util.h"

namespace {

using engine::InvLocation;

class ArmorRestart : public ::testing::Test {
 protected:
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~ArmorRestart() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Called once per server life with the same folder and seed. It also joins "sam", so the player
  // is already present when the test looks up his record.
  std::unique_ptr<engine::Server> start() {
    engine::ServerConfig cfg;
    cfg.world_dir = dir;
    cfg.packages = armor::test::packages();
    cfg.settings = {{"active_radius", "1"}, {"static_spawnpoint", "0,9,0"}};
    cfg.seed = 5;
    cfg.mapgen = "flat";
    auto s = std::make_unique<engine::Server>(cfg);
    EXPECT_TRUE(s->start()) << s->load_error();
    s->world().generate_area({-16, 0, -16}, {15, 31, 15});
    EXPECT_TRUE(engine::Client(s->world(), "sam").join());
    return s;
  }
  // Adding 0.5 rounds to the nearest step, as the division can land just below a whole number: 1.5
  // seconds give int(30.5) = 30 steps.
  static void run(engine::Server& s, double seconds) {
    for (int i = 0; i < int(seconds / 0.05 + 0.5); ++i) s.step(0.05);
  }
  // Counts items, not stacks, so a doubled helmet shows up even inside one stack.
  static int helmets(engine::Inventory& inv, const char* list) {
    int n = 0;
    for (const engine::ItemStack& st : inv.get_list(list))
      if (st.name() == "ferrovel:helmet_steel") n += st.count();
    return n;
  }
  std::string dir = engine::test::unique_temp_dir("armor-restart");
};

// The piece is put on after the world was saved: wearing it must reach the database by itself,
// and after the restart it is worn once, not also back in "main".
TEST_F(ArmorRestart, APieceWornAfterTheSaveIsStillWornAfterTheRestart) {
  {
    auto s = start();
    engine::World& w = s->world();
    // Saved while sam has no helmet yet, so this save cannot be what carries it over the restart.
    ASSERT_TRUE(w.save());
    w.player_record("sam")->inventory.set_stack("main", 0,
                                                engine::ItemStack("ferrovel:helmet_steel"));
    ASSERT_TRUE(engine::Client(w, "sam").move_item(
        {InvLocation::of_player(""), "main", 0},
        {InvLocation::of_detached(armor::mirror_name("sam")), "armor", 0}));
    run(*s, 1.5);
    // The move targeted the detached inventory; this proves the piece also reached the player's
    // own list before the shutdown.
    ASSERT_EQ(helmets(w.player_record("sam")->inventory, "armor"), 1);
    s->shutdown();
  }
  // The first server went out of scope with the block above, so two servers never hold the folder
  // at once.
  auto s = start();
  engine::World& w = s->world();
  run(*s, 1.5);
  engine::Inventory& inv = w.player_record("sam")->inventory;
  EXPECT_EQ(helmets(inv, "armor"), 1);
  EXPECT_EQ(helmets(inv, "main"), 0);
  engine::Inventory* mirror = w.inventory(InvLocation::of_detached(armor::mirror_name("sam")));
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(helmets(*mirror, "armor"), 1);
}

}  // namespace
