/*
 * Runs a real server in a throwaway folder so that tests can step it, edit its map and join
 * players. The constructor makes the folder, builds a ServerConfig from the options and starts the
 * server; the destructor stops the server before deleting the folder. Edits by fill() and set() go
 * through ensure_area first, so that set_node meets loaded blocks. The package at the end supplies
 * a few nodes, one tool and the aliases that map generators look for.
 */
#include "engine/testing/fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/content/defs.h"
#include "engine/content/registry.h"
#include "engine/map/map.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine::test {

namespace fs = std::filesystem;

// The process id separates test processes running at once, and the counter separates calls within
// one process. Nothing is created here: the caller makes the folder.
std::string unique_temp_dir(std::string_view prefix) {
  static std::atomic<uint64_t> counter{0};  // names only; no world state
  auto stamp = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  for (;;) {
    fs::path p =
        fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (!fs::exists(p, ec)) return p.string();
  }
}

// Copies the files lying directly in `from`, overwriting same-named ones in `to`. A database log
// passes the filter, so changes held there go along.
void copy_world_as_crashed(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::directory_iterator(from)) {
    std::string name = e.path().filename().string();
    if (name.ends_with(".lock") || name.ends_with("-shm")) continue;
    fs::copy_file(e.path(), fs::path(to) / name, fs::copy_options::overwrite_existing);
  }
}

TestWorld::TestWorld(TestWorldOptions opts) : dir_(unique_temp_dir("testworld")) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  ServerConfig cfg;
  cfg.world_dir = dir_;
  cfg.packages = std::move(opts.packages);
  // Goes in ahead of opts.settings, so that a caller's own generator_threads entry comes later and
  // wins.
  cfg.settings.emplace_back("generator_threads", std::to_string(opts.generator_threads));
  for (auto& kv : opts.settings) cfg.settings.push_back(std::move(kv));
  cfg.seed = opts.seed;
  cfg.mapgen = opts.mapgen;
  cfg.use_database = opts.use_database;
  cfg.package_roots = std::move(opts.package_roots);
  server_ = std::make_unique<Server>(std::move(cfg));
  if (opts.wall_clock) server_->world().fix_wall_clock(*opts.wall_clock);
  // A throwing constructor gets no destructor call, so the folder has to be removed here. The
  // error text is copied out before the server is destroyed.
  if (opts.start && !server_->start()) {
    std::string why = server_->load_error();
    server_.reset();
    fs::remove_all(dir_, ec);
    throw std::runtime_error("test world did not start: " + why);
  }
}

TestWorld::~TestWorld() {
  // The server goes first, so that it no longer uses the folder when that is deleted. The
  // error_code overload below keeps a failed delete from throwing out of a destructor.
  if (server_) server_->shutdown();
  server_.reset();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void TestWorld::step(int n, double dtime) {
  for (int i = 0; i < n; ++i) server_->step(dtime);
}

void TestWorld::run_for(double seconds, double dtime) {
  // Steps of zero would leave the clock still and the loop endless.
  if (dtime <= 0) return;
  // The tolerance absorbs rounding: ten times 0.1 adds up to 0.9999999999999999, which would
  // otherwise cost an eleventh step.
  double end = w().game_time() + seconds - 1e-9;
  while (w().game_time() < end) server_->step(dtime);
}

void TestWorld::ensure_area(Pos a, Pos b) {
  NodeBox box = make_box(a, b);
  Map& map = *w().impl().map;
  Pos lo = block_of(box.min), hi = block_of(box.max);
  bool made = false;
  for (int32_t z = lo.z; z <= hi.z; ++z)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t x = lo.x; x <= hi.x; ++x) {
        Pos bp{x, y, z};
        if (!map.get_block(bp)) made |= map.create_block(bp, Node{CONTENT_AIR, 0, 0}) != nullptr;
        map.keep_loaded(bp);
      }
  // Light is computed once over whole blocks, and only if a block was created. For blocks 0 to 1
  // along an axis, the +15 makes the range 0 to 31.
  if (made) map.compute_light(block_origin(lo), block_origin(hi) + Pos{15, 15, 15});
}

ObjectHandle TestWorld::add_player(std::string_view name, Vec3 pos) {
  std::string why;
  Player* p = w().players().join(std::string(name), &why);
  if (!p) throw std::runtime_error("player '" + std::string(name) + "' could not join: " + why);
  ObjectHandle h = w().players().handle(*p);
  h.set_pos(pos);
  return h;
}

// Both corners are included: {0, 0, 0} to {3, 0, 3} gives 16 set_node calls, with x running
// fastest.
void TestWorld::fill(Pos a, Pos b, std::string_view name, uint8_t state) {
  ensure_area(a, b);
  NodeBox box = make_box(a, b);
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y)
      for (int32_t x = box.min.x; x <= box.max.x; ++x) w().set_node({x, y, z}, name, state);
}

void TestWorld::set(Pos p, std::string_view name, uint8_t state) {
  fill(p, p, name, state);
}

std::string TestWorld::name_at(Pos p) {
  Node n = w().impl().map->get_node_or_ignore(p);
  return w().impl().registry->name(n.content);
}

namespace {

NodeDef solid(std::string description, Groups groups) {
  NodeDef d;
  d.description = std::move(description);
  d.groups = std::move(groups);
  return d;
}

void load_fixture_package(Loader& l) {
  l.register_node("stone", solid("Stone", {{"cracky", 3}, {"stone", 1}}));
  l.register_node("dirt", solid("Dirt", {{"crumbly", 3}, {"soil", 1}}));
  l.register_node("sand", solid("Sand", {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}}));

  NodeDef glass = solid("Glass", {{"cracky", 3}, {"oddly_breakable_by_hand", 3}});
  glass.drawtype = "glasslike";
  glass.carries_light = true;
  glass.sunlight_propagates = true;
  l.register_node("glass", std::move(glass));

  NodeDef torch = solid("Torch", {{"dig_immediate", 3}, {"attached_node", 1}});
  torch.drawtype = "torchlike";
  torch.carries_light = true;
  torch.sunlight_propagates = true;
  torch.walkable = false;
  torch.light_source = 13;
  torch.paramtype2 = StateUse::wallmounted;
  l.register_node("torch", std::move(torch));

  auto water = [](std::string description, LiquidType kind) {
    NodeDef d = solid(std::move(description), {{"water", 3}, {"liquid", 3}});
    d.drawtype = kind == LiquidType::source ? "liquid" : "flowingliquid";
    // Both nodes get the same pair of names, which ties the source and flowing forms together. The
    // kind is set afterwards and so has the last word.
    make_liquid_body(d, "test:water", "test:water_flowing");
    d.liquidtype = kind;
    d.liquid_viscosity = 1;
    d.liquid_range = 8;
    d.liquid_renewable = true;
    if (kind == LiquidType::flowing) d.paramtype2 = StateUse::flowingliquid;
    return d;
  };
  l.register_node("water", water("Water Source", LiquidType::source));
  l.register_node("water_flowing", water("Flowing Water", LiquidType::flowing));

  ItemDef pick;
  pick.description = "Test Pickaxe";
  ToolCapabilities caps;
  caps.full_punch_interval = 1.0;
  caps.groupcaps["cracky"] = GroupCap{{{1, 2.0}, {2, 1.0}, {3, 0.5}}, 30, 1};
  caps.damage_groups["fleshy"] = 4;
  pick.tool_capabilities = caps;
  l.register_tool("pick", std::move(pick));

  // What the map generators place, so that a "flat" world has ground and water.
  l.register_alias("mapgen_stone", "test:stone");
  l.register_alias("mapgen_dirt", "test:dirt");
  l.register_alias("mapgen_dirt_with_grass", "test:dirt");
  l.register_alias("mapgen_sand", "test:sand");
  l.register_alias("mapgen_water_source", "test:water");
}

}  // namespace

// The aliases and liquid names above spell out the prefix "test:", so renaming the package here
// means changing them too.
PackageInfo fixture_package() {
  return {"test", load_fixture_package, {}, {}, ""};
}

}  // namespace engine::test
