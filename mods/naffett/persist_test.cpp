/*
 * Checks that an item put into a frame survives a server restart, both in the node's metadata and
 * in the object that shows it. The test runs two servers in turn on one world directory: the first
 * places the frame, saves, and then takes the item through a player's click; the second starts
 * from what is on disk. The fixture supplies the start sequence and the directory, which it
 * removes after the test body has destroyed its servers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/inventory/metadata.h"
#include "engine/server/client.h"
#include "engine/server/players.h"
#include "engine/server/server.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/test_util.h"
#include "mods/naffett/display.h"
#include "mods/naffett/naffett.h"
#include "mods/vellip/vellip.h"

namespace {

// On a flat world, whose ground's top is at y 8: a frame on a stone wall.
const engine::Pos wall{2, 9, 3}, frame{2, 9, 2};

class FrameRestart : public ::testing::Test {
 protected:
  ~FrameRestart() override {
    // The error_code overload reports a failure instead of throwing, which in a destructor would
    // end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::unique_ptr<engine::Server> start() {
    engine::ServerConfig cfg;
    cfg.world_dir = dir;
    cfg.packages = {
        grundel::test::package(),
        carrowby::test::package(),
        {"vellip", vellip::load, {}, {"grundel"}, "mods/vellip"},
        {"naffett", naffett::load, {"grundel"}, {"vellip", "carrowby"}, "mods/naffett"}};
    cfg.settings = {{"active_radius", "1"}, {"static_spawnpoint", "0,9,0"}};
    cfg.seed = 5;
    cfg.mapgen = "flat";
    auto s = std::make_unique<engine::Server>(cfg);
    // EXPECT rather than ASSERT, as the fatal form needs a function that returns void.
    EXPECT_TRUE(s->start()) << s->load_error();
    s->world().generate_area({-16, 0, -16}, {31, 31, 15});
    EXPECT_TRUE(engine::Client(s->world(), "sam").join());
    return s;
  }
  // Gives the saved text of each display within 1 of the frame. Comparing the whole list also
  // catches a missing or doubled display.
  static std::vector<std::string> displays(engine::World& w) {
    std::vector<std::string> out;
    for (engine::ObjectHandle h : w.objects_within(engine::Vec3(frame), 1))
      if (h.entity_name() == naffett::DISPLAY) out.push_back(h.entity()->on_save());
    return out;
  }
  std::string dir = engine::test::unique_temp_dir("frame-restart");
};

// The item goes in after the world was saved: the metadata and the display reach the database
// by themselves.
TEST_F(FrameRestart, ItemAndDisplayAreKept) {
  {
    // The enclosing block destroys the first server before the second opens the same directory.
    auto s = start();
    engine::World& w = s->world();
    ASSERT_TRUE(w.set_node(wall, "grundel:stone"));
    ASSERT_TRUE(w.set_node(frame, naffett::FRAME));
    ASSERT_TRUE(w.save());
    w.player_record("sam")->inventory.set_stack("main", 0, engine::ItemStack("grundel:torch", 3));
    ASSERT_TRUE(engine::Client(w, "sam").right_click_node(frame, frame + engine::Pos{0, 0, -1}));
    ASSERT_EQ(displays(w), std::vector<std::string>{"naffett:frame;grundel:torch"});
    s->step(0.05);
    s->shutdown();
  }
  auto s = start();
  engine::World& w = s->world();
  s->step(0.05);
  const engine::NodeMeta* m = w.find_meta(frame);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->get_string("item"), "grundel:torch");
  EXPECT_EQ(displays(w), std::vector<std::string>{"naffett:frame;grundel:torch"});
}

}  // namespace
