/*
 * Checks that a creature spawned after an explicit save still reaches the disk at shutdown. Both
 * servers open the same world folder, which the fixture removes at the end. The first must be shut
 * down and destroyed before the second starts, hence the inner scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/server/server.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"
#include "mods/rostival/pemdrow.h"

namespace {

class AnimalRestart : public ::testing::Test {
 protected:
  // The error_code overload reports file errors without throwing, which a destructor must not do.
  ~AnimalRestart() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::unique_ptr<engine::Server> start() {
    engine::ServerConfig cfg;
    cfg.world_dir = dir;
    cfg.packages = game_packages();
    cfg.settings = {{"active_radius", "1"}, {"time_speed", "0"}};
    cfg.seed = 5;
    cfg.mapgen = "flat";
    auto s = std::make_unique<engine::Server>(cfg);
    EXPECT_TRUE(s->start()) << s->load_error();
    s->world().generate_area({-16, 0, -16}, {15, 31, 15});
    return s;
  }
  std::string dir = engine::test::unique_temp_dir("animal-restart");
};

// A cow tamed after the world was saved keeps its owner over a restart, and comes back once.
TEST_F(AnimalRestart, ATamedCowKeepsItsOwnerOverARestart) {
  {
    auto s = start();
    engine::World& w = s->world();
    // Saving before the cow exists leaves its storage to the shutdown.
    ASSERT_TRUE(w.save());
    engine::ObjectHandle cow = w.spawn_entity({3, 9, 3}, "pemdrow_animal:cow");
    pemdrow::Mob* m = cow.entity_as<pemdrow::Mob>();
    ASSERT_NE(m, nullptr);
    m->tamed = true;
    m->owner = "sam";
    s->step(0.05);
    s->shutdown();
  }
  auto s = start();
  engine::World& w = s->world();
  s->step(0.05);
  // Counting the cows also catches one restored twice, which the owner check alone would miss.
  int cows = 0;
  for (engine::ObjectHandle h : w.objects_within({3, 9, 3}, 16)) {
    pemdrow::Mob* m = h.entity_as<pemdrow::Mob>();
    if (!m || h.entity_name() != "pemdrow_animal:cow") continue;
    ++cows;
    EXPECT_TRUE(m->tamed);
    EXPECT_EQ(m->owner, "sam");
  }
  EXPECT_EQ(cows, 1);
}

}  // namespace
