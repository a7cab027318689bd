#pragma once
// A test world in three lines:
//   engine::test::TestWorld tw({.packages = {engine::test::fixture_package()}, .mapgen = "flat"});
//   tw.fill({0, 0, 0}, {3, 0, 3}, "test:stone");
//   tw.step(10);
// The world lives in a fresh temporary folder that is removed with the fixture. With
// `start` (the default) a failed start throws std::runtime_error with the load error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/server/client.h"
#include "engine/server/loader.h"
#include "engine/server/server.h"
#include "engine/server/world.h"

namespace engine::test {

struct TestWorldOptions {
  std::vector<PackageInfo> packages{};
  std::vector<std::pair<std::string, std::string>> settings{};
  std::string mapgen = "void";  // "void" (nothing generated) or "flat"
  uint64_t seed = 42;
  bool use_database = false;  // true: the world keeps a world.db in its folder
  // Worker threads of the map generator; 0 makes missing chunks inside the step, so that a
  // step leaves the active area complete. A `generator_threads` entry of `settings` wins.
  int generator_threads = 0;
  bool start = true;          // false: construct only; call server().start() yourself
  std::vector<std::string> package_roots{};  // where package folders are looked for
  // Pins World::wall_clock_seconds from the start (tw.w().fix_wall_clock changes it later).
  std::optional<int64_t> wall_clock{};
};

class TestWorld {
 public:
  explicit TestWorld(TestWorldOptions opts = {});
  ~TestWorld();
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  World& w() { return server_->world(); }
  Server& server() { return *server_; }
  const std::string& dir() const { return dir_; }
  bool started() const { return server_->started(); }

  // n server steps of dtime seconds each.
  void step(int n = 1, double dtime = 0.05);
  // Steps until `seconds` of game time have passed.
  void run_for(double seconds, double dtime = 0.05);

  // Makes every block of the box loaded (air where nothing was there) and active.
  void ensure_area(Pos a, Pos b);
  // ensure_area, then sets every node of the box (with callbacks, as set_node does).
  void fill(Pos a, Pos b, std::string_view name, uint8_t state = 0);
  void set(Pos p, std::string_view name, uint8_t state = 0);
  // The name of the node at p ("ignore" where not loaded).
  std::string name_at(Pos p);

  // A connected player standing at pos (throws std::runtime_error when the join is refused).
  ObjectHandle add_player(std::string_view name, Vec3 pos = {0, 1, 0});
  // The client stand-in acting for that player: tw.client("sam").dig(p).
  Client client(std::string_view name) { return Client(w(), std::string(name)); }

 private:
  std::string dir_;
  std::unique_ptr<Server> server_;
};

// A small package "test" for engine tests: "test:stone", "test:dirt" (group crumbly),
// "test:sand" (group falling_node), "test:torch" (light 13, attached_node, not walkable),
// "test:glass" (passes sunlight), "test:water" / "test:water_flowing" (a renewable liquid),
// "test:pick" (a tool digging cracky), and the "mapgen_*" aliases the generators place (stone,
// dirt, grass as dirt, sand and water).
PackageInfo fixture_package();

// A unique, not yet existing folder name under the system's temporary folder.
std::string unique_temp_dir(std::string_view prefix = "engine-test");

// What a crash of the server running on world folder `from` would leave, copied to `to`: the
// files as they are now, without the running server's lock and the database's shared-memory
// index (rebuilt from the log on opening).
void copy_world_as_crashed(const std::string& from, const std::string& to);

}  // namespace engine::test
