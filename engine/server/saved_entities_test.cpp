// Saved entities and the database: the time they spent unloaded, autosaves of blocks that
// stay loaded, and which blocks may unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/digest.h"
#include "engine/core/log.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"
#include "engine/objects/entity.h"
#include "engine/objects/objects.h"
#include "engine/server/server.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Keeps its saved text and remembers how long it was away.
class Keeper : public Entity {
 public:
  void on_activate(std::string_view saved, double dtime_unloaded) override {
    label = std::string(saved);
    away = dtime_unloaded;
  }
  void on_step(double, const MoveResult&) override { ++steps; }
  std::string on_save() override { return label; }
  std::string label;
  double away = -1;
  int steps = 0;
};

// A keeper that tells when its text changes.
class DigestKeeper : public Keeper {
 public:
  std::optional<uint64_t> saved_digest() override { return Digest().add(label).value(); }
};

PackageInfo keeper_package() {
  PackageInfo p;
  p.name = "keep";
  p.load = [](Loader& l) {
    EntityTypeDef d;
    d.factory = [] { return std::make_unique<Keeper>(); };
    l.register_entity("keeper", d);
    d.factory = [] { return std::make_unique<DigestKeeper>(); };
    l.register_entity("digested", d);
  };
  return p;
}

std::vector<std::pair<std::string, std::string>> quick_saves() {
  return {{"autosave_interval", "1"}, {"unload_timeout", "2"}};
}

test::TestWorldOptions options() {
  test::TestWorldOptions o;
  o.packages = {test::fixture_package(), keeper_package()};
  o.settings = quick_saves();
  o.use_database = true;
  return o;
}

// Another server on a world folder.
std::unique_ptr<Server> open_world(const std::string& dir) {
  ServerConfig cfg;
  cfg.world_dir = dir;
  cfg.packages = {test::fixture_package(), keeper_package()};
  cfg.settings = quick_saves();
  cfg.mapgen = "void";
  auto s = std::make_unique<Server>(cfg);
  EXPECT_TRUE(s->start()) << s->load_error();
  return s;
}

struct TempFolder {
  std::string path = test::unique_temp_dir("saved-entities");
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::vector<Keeper*> keepers_in(World& w, Vec3 center, double radius) {
  std::vector<Keeper*> out;
  for (ObjectHandle h : w.objects_within(center, radius))
    if (Keeper* k = h.entity_as<Keeper>()) out.push_back(k);
  return out;
}

TEST(SavedEntities, LearnHowLongTheirBlockWasUnloaded) {
  test::TestWorld tw(options());
  World& w = tw.w();
  const Vec3 spot{4, 5, 6};
  tw.ensure_area({0, 0, 0}, {15, 15, 15});
  ASSERT_TRUE(w.spawn_entity(spot, "keep:keeper", "blue").valid());
  tw.step(4);
  double last_active = w.game_time();
  w.release_loaded({0, 0, 0});
  tw.run_for(5);
  ASSERT_FALSE(w.is_loaded({0, 0, 0})) << "the block should have unloaded";
  EXPECT_TRUE(keepers_in(w, spot, 1).empty());
  tw.run_for(30);

  // Read back, the block waits for its next activation to bring its entities back; its saved
  // timestamp tells how long it was away.
  MapBlock* b = w.impl().map->load_block({0, 0, 0});
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(b->timestamp, last_active, 0.051);
  ASSERT_TRUE(w.keep_loaded({0, 0, 0}));
  tw.step();
  std::vector<Keeper*> back = keepers_in(w, spot, 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->label, "blue");
  EXPECT_GT(back[0]->away, 35);
  EXPECT_NEAR(back[0]->away, w.game_time() - last_active, 0.051);
}

// The labels of the keepers found when the world in `dir` is opened again, with both blocks
// an entity of the test below can be in loaded.
std::vector<std::string> labels_after_opening(const std::string& dir) {
  auto s = open_world(dir);
  World& w = s->world();
  EXPECT_TRUE(w.keep_loaded({0, 0, 0}));
  EXPECT_TRUE(w.keep_loaded({16, 0, 0}));
  s->step(0.05);
  std::vector<std::string> out;
  for (Keeper* k : keepers_in(w, {16, 8, 8}, 40)) out.push_back(k->label);
  return out;
}

TEST(SavedEntities, AnAutosaveKeepsLiveEntitiesOnceThroughACrash) {
  struct Case {
    const char* what;
    Vec3 moved_to;  // where the entity is at the crash
  };
  const Vec3 spot{4, 5, 6};
  for (const Case& c : std::vector<Case>{{"staying in its block", spot},
                                         {"moved to the next block after a save", {20, 5, 6}}}) {
    SCOPED_TRACE(c.what);
    TempFolder crashed;
    {
      test::TestWorld tw(options());
      World& w = tw.w();
      tw.ensure_area({0, 0, 0}, {31, 15, 15});
      ObjectHandle h = w.spawn_entity(spot, "keep:keeper", "blue");
      ASSERT_TRUE(h.valid());
      tw.run_for(1.5);  // an autosave round
      h.set_pos(c.moved_to);
      tw.run_for(1.5);  // the next one
      for (Pos bp : {Pos{0, 0, 0}, Pos{1, 0, 0}})
        EXPECT_TRUE(w.map().get_block(bp)->objects().empty())
            << "saving must not put live entities into the block";
      ASSERT_TRUE(w.impl().persistence->wait_idle()) << "the round in flight";
      test::copy_world_as_crashed(tw.dir(), crashed.path);
      // Shut down properly, the entity is saved once as well.
      tw.server().shutdown();
      EXPECT_EQ(labels_after_opening(tw.dir()), std::vector<std::string>{"blue"})
          << "after a shutdown";
    }
    EXPECT_EQ(labels_after_opening(crashed.path), std::vector<std::string>{"blue"});
  }
}

// A block whose entities did not change is left out of a round; one whose entity tells of a
// change, without moving, is written by the next round on its own.
TEST(SavedEntities, AnAutosaveWritesWhatAnEntityChangedAndOnlyThat) {
  TempFolder crashed;
  test::TestWorld tw(options());
  World& w = tw.w();
  tw.ensure_area({0, 0, 0}, {31, 15, 15});
  ObjectHandle changing = w.spawn_entity({4, 5, 6}, "keep:digested", "blue");
  ObjectHandle still = w.spawn_entity({20, 5, 6}, "keep:digested", "red");
  ASSERT_TRUE(changing.valid() && still.valid());
  tw.run_for(1.5);  // an autosave round
  ASSERT_TRUE(w.impl().persistence->wait_idle());
  changing.entity_as<Keeper>()->label = "green";
  w.impl().objects->mark_changed_entity_blocks(false);
  EXPECT_TRUE(w.map().get_block({0, 0, 0})->is_modified());
  EXPECT_FALSE(w.map().get_block({1, 0, 0})->is_modified()) << "nothing changed there";
  tw.run_for(1.5);  // the next round
  ASSERT_TRUE(w.impl().persistence->wait_idle());
  test::copy_world_as_crashed(tw.dir(), crashed.path);
  std::vector<std::string> labels = labels_after_opening(crashed.path);
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"green", "red"}));
}

TEST(SavedEntities, EntitiesJustPastTheOutermostNodesStepAndComeBack) {
  // Inside the map up to the row past its outermost nodes, whatever lies beyond.
  const std::vector<Vec3> spots = {
      {30927.9, 5, 6}, {-30912.9, 5, 6}, {6, 30927.9, 6}, {6, 5, -30912.9}};
  TempFolder kept;
  {
    test::TestWorld tw(options());
    World& w = tw.w();
    for (Vec3 spot : spots) {
      Pos cell = object_cell(spot);
      tw.ensure_area(cell - Pos{1, 1, 1}, cell + Pos{1, 1, 1});
      ASSERT_TRUE(w.spawn_entity(spot, "keep:keeper", pos_to_string(spot)).valid());
    }
    tw.step(3);
    for (Vec3 spot : spots) {
      std::vector<Keeper*> k = keepers_in(w, spot, 0.01);
      ASSERT_EQ(k.size(), 1u) << pos_to_string(spot);
      EXPECT_EQ(k[0]->steps, 3) << pos_to_string(spot);
    }
    tw.server().shutdown();
    test::copy_world_as_crashed(tw.dir(), kept.path);
  }
  auto s = open_world(kept.path);
  World& w = s->world();
  for (Vec3 spot : spots) ASSERT_TRUE(w.keep_loaded(object_cell(spot)));
  s->step(0.05);
  for (Vec3 spot : spots) {
    std::vector<Keeper*> k = keepers_in(w, spot, 0.01);
    ASSERT_EQ(k.size(), 1u) << pos_to_string(spot) << " after the restart";
    EXPECT_EQ(k[0]->label, pos_to_string(spot));
  }
}

TEST(SavedEntities, SavedObjectsOutsideTheMapAreKeptWithAWarning) {
  TempFolder kept;
  const Vec3 far{40000, 5, 6};
  {
    test::TestWorld tw(options());
    World& w = tw.w();
    tw.ensure_area({0, 0, 0}, {15, 15, 15});
    MapBlock* b = w.impl().map->get_block({0, 0, 0});
    ASSERT_NE(b, nullptr);
    // As a damaged or older world may hold it: saved with this block, placed far outside.
    b->objects_mut().push_back(StaticObject{"keep:keeper", far, "far"});
    b->mark_modified(MOD_OBJECTS);
    ASSERT_TRUE(w.spawn_entity({4, 5, 6}, "keep:keeper", "near").valid());
    tw.server().shutdown();
    test::copy_world_as_crashed(tw.dir(), kept.path);
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first load" : "loaded again");
    auto s = open_world(kept.path);
    World& w = s->world();
    w.log().start_capture();
    ASSERT_TRUE(w.keep_loaded({0, 0, 0}));
    s->step(0.05);
    EXPECT_TRUE(w.log().captured_contains(LogLevel::warning, "outside the map"));
    std::vector<std::string> labels;
    for (Keeper* k : keepers_in(w, {8, 8, 8}, 100000)) labels.push_back(k->label);
    EXPECT_EQ(labels, std::vector<std::string>{"near"});
    const MapBlock* b = w.map().get_block({0, 0, 0});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->objects(), (std::vector<StaticObject>{{"keep:keeper", far, "far"}}));
    s->shutdown();
  }
}

TEST(SavedEntities, ActiveBlocksNeverUnload) {
  test::TestWorld tw(options());
  World& w = tw.w();
  const Pos p{3, 3, 3};
  w.impl().map->create_block(block_of(p), Node{CONTENT_AIR, 0, 0});
  w.activate_area(p, 0);
  tw.step();
  MapBlock* b = w.map().get_block(block_of(p));
  ASSERT_NE(b, nullptr);
  b->last_used = w.game_time() - 1000;  // whatever its last use says
  w.save_step(0);
  EXPECT_TRUE(w.is_loaded(p));
  w.deactivate_all_areas();
  tw.step();
  b->last_used = w.game_time() - 1000;
  w.save_step(0);
  EXPECT_FALSE(w.is_loaded(p));
}

}  // namespace
}  // namespace engine
