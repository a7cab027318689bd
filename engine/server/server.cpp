// The server: package loading, the step loop and shutdown.
#include "engine/server/server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <random>
#include <system_error>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"
#include "engine/map/world_conf.h"
#include "engine/mapgen/mapgen.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/generation.h"
#include "engine/server/packages.h"
#include "engine/server/players.h"
#include "engine/server/scheduler.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

constexpr double kSlowStepReportInterval = 10.0;  // game seconds between slow-step warnings
// Seconds of a step spent putting generated chunks into the map (one chunk at least).
constexpr double kGenerationBudget = 0.02;

uint64_t fresh_seed() {
  std::random_device rd;
  return (uint64_t(rd()) << 32) ^ rd() ^
         uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Runs an engine phase of the step; a fault in one phase is logged and the step goes on.
template <class F>
void phase(World& w, std::string_view what, F&& f) {
  static const std::string engine_package;  // constant: the engine has no package name
  guarded_call(w, engine_package, what, std::forward<F>(f));
}

}  // namespace

Server::Server(ServerConfig config) : config_(std::move(config)) {
  world_ = std::make_unique<World>(config_.world_dir);
  Settings& s = world_->settings();
  for (auto& [k, v] : config_.settings) s.set_override(k, v);
  // The clock starts from the settings as overridden (a saved world brings its time back
  // when its database opens).
  world_->impl().scheduler->set_time_speed(time_speed_setting(s));
  world_->impl().scheduler->set_time_of_day(start_time_setting(s));
  auto& roots = world_->impl().package_roots;
  roots = config_.package_roots;
  // An installed copy keeps the package folders next to the executable; a build folder sits
  // inside the source tree, so its parents are searched too.
  std::string exe = executable_dir();
  for (std::filesystem::path p = exe;
       !exe.empty() && roots.size() < config_.package_roots.size() + 4; p = p.parent_path()) {
    roots.push_back(p.string());
    if (p == p.parent_path()) break;
  }
}

Server::~Server() {
  if (started_ && !shut_down_) shutdown();
}

void Server::set_package_root(std::string dir) {
  auto& roots = world_->impl().package_roots;
  roots.insert(roots.begin(), std::move(dir));
}

bool Server::load_packages() {
  World& w = *world_;
  PackageOrder order = order_packages(config_.packages);
  if (!order.ok()) {
    load_error_ = order.error;
    w.log().error("package loading failed: " + load_error_);
    return false;
  }
  auto& present = w.impl().packages;
  for (const PackageInfo* p : order.order)
    present[p->name] = p->path.empty() ? "mods/" + p->name : p->path;

  for (const PackageInfo* p : order.order) {
    Loader loader(w, p->name);
    const std::string* previous = swap_current_package(w, &p->name);
    std::string failure;
    try {
      if (p->load) p->load(loader);
    } catch (const LoadError& e) {
      failure = e.what();
    } catch (const std::exception& e) {
      failure = std::string("unexpected error: ") + e.what();
    } catch (...) {
      failure = "unexpected error";
    }
    swap_current_package(w, previous);
    if (!failure.empty()) {
      load_error_ = "package '" + p->name + "' failed to load: " + failure;
      w.log().error(load_error_);
      return false;
    }
    w.log().info("loaded package '" + p->name + "'");
  }
  return true;
}

bool Server::start() {
  if (started_) return true;
  // A failed start leaves half-loaded registries behind: it is not tried again.
  if (attempted_ || shut_down_) return false;
  attempted_ = true;
  World& w = *world_;

  // The world's facts: seed and map generator come from the configuration, else from
  // world.conf, else fresh ones; a damaged world.conf stops the start rather than being
  // overwritten.
  WorldConf conf;
  bool have_conf = false;
  if (!config_.world_dir.empty()) {
    std::string why;
    ConfRead r = load_world_conf(config_.world_dir, conf, &why);
    if (r == ConfRead::invalid) {
      load_error_ = "world.conf is damaged: " + why;
      w.log().error(load_error_);
      return false;
    }
    have_conf = r == ConfRead::ok;
  }
  WorldConf wanted = conf;
  if (config_.seed)
    wanted.seed = *config_.seed;
  else if (!have_conf)
    wanted.seed = fresh_seed();
  // The generator is chosen before any package loads: packages read its name at load.
  MapgenParams params = mapgen_params_from_settings(w.settings(), wanted.seed,
                                                    !config_.mapgen.empty() ? config_.mapgen
                                                    : have_conf             ? conf.mapgen
                                                                            : std::string());
  if (!is_known_mapgen(params.name)) {
    load_error_ = "unknown map generator '" + params.name + "'";
    w.log().error(load_error_);
    return false;
  }
  wanted.mapgen = params.name;
  if (!config_.world_dir.empty() && (!have_conf || !(wanted == conf))) {
    std::error_code ec;
    std::filesystem::create_directories(config_.world_dir, ec);
    if (!save_world_conf(config_.world_dir, wanted))
      w.log().warning("could not write world.conf in the world folder");
  }
  w.random().seed(wanted.seed);
  generation_stop(w);
  w.impl().mapgen = std::make_unique<Mapgen>(*w.impl().registry, params, w.log());

  if (!load_packages()) return false;

  w.impl().loading = false;
  w.impl().registry->freeze();
  w.impl().map->refresh_features();
  if (config_.use_database && !config_.world_dir.empty() && !w.open_database()) {
    load_error_ = "the world database could not be opened";
    w.log().error(load_error_);
    return false;
  }
  if (Persistence* p = w.impl().persistence.get()) {
    // Saved entities travel with their blocks.
    ObjectManager& objects = *w.impl().objects;
    p->before_unload = [&objects](MapBlock& b) { objects.deposit_block_objects(b); };
    p->after_load = [&objects, &w](MapBlock& b) {
      double away = b.timestamp >= 0 ? std::max(0.0, w.game_time() - b.timestamp) : 0.0;
      objects.activate_block_objects(b, away);
    };
    // Saving a block that stays loaded: its live entities go into what is written, and every
    // round saves the blocks of those that moved or whose saved text may have changed.
    p->live_objects = [&objects](Pos bp, bool reuse) {
      return objects.collect_block_objects(bp, reuse);
    };
    p->before_save = [&objects](bool all) { objects.mark_changed_entity_blocks(all); };
    p->retired_objects = [&objects] { return objects.take_retired_lists(); };
  }
  // After the saved time is back: load-time actions note when they first appeared.
  sim_after_load(w);
  started_ = true;
  return true;
}

void Server::run_globalsteps(double dtime) {
  World& w = *world_;
  auto& list = w.impl().callbacks->globalstep;
  // Index loop: nothing registers after load, but keep it safe against growth anyway.
  for (size_t i = 0; i < list.size(); ++i) {
    auto& cb = list[i];
    guarded_call(w, cb.package, "per-step callback", [&] { cb.fn(w, dtime); });
  }
}

void Server::step(double dtime) {
  if (!started_ || shut_down_) return;
  if (!std::isfinite(dtime) || dtime < 0) dtime = 0;
  World& w = *world_;
  auto t0 = std::chrono::steady_clock::now();
  Scheduler& sched = *w.impl().scheduler;

  phase_times_.clear();
  auto timed = [&](std::string_view what, auto&& f) {
    auto start = std::chrono::steady_clock::now();
    phase(w, what, f);
    phase_times_.emplace_back(
        what, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };

  // 1. time
  sched.set_time_speed(time_speed_setting(w.settings()));
  sched.advance(dtime);
  w.impl().map->set_clock(w.game_time());
  // 2. deferred calls that are due
  timed("deferred calls", [&] { sched.run_due(w); });
  // 3. per-step callbacks
  timed("per-step callbacks", [&] { run_globalsteps(dtime); });
  // Chunks made on the worker threads enter the map.
  timed("map generation", [&] { generation_step(w, kGenerationBudget); });
  // 4. active blocks (loading, activation, catch-up)
  timed("active-block update", [&] { sim_update_active_blocks(w); });
  // 5. node timers
  timed("node timers", [&] { sim_run_node_timers(w, dtime); });
  // 6. periodic node actions
  timed("periodic node actions", [&] { sim_run_abms(w, dtime); });
  // 7. objects: movement, then their step callbacks
  timed("object step", [&] { w.impl().objects->step(dtime); });
  if (auto& players = w.impl().players) timed("player step", [&] { players->step(dtime); });
  // 8. liquids, then falling and attached nodes
  timed("liquid flow", [&] { sim_run_liquids(w, dtime); });
  timed("falling nodes", [&] { sim_run_falling(w); });
  // 9. removed objects destroyed; periodic save and unload
  timed("object clean-up", [&] { w.impl().objects->end_step(); });
  if (w.has_database()) timed("autosave", [&] { w.save_step(dtime); });

  ++step_count_;
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (took > step_budget_ && w.game_time() - last_slow_report_ >= kSlowStepReportInterval) {
    last_slow_report_ = w.game_time();
    auto slowest = std::max_element(phase_times_.begin(), phase_times_.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string line = "slow server step: " + std::to_string(int(took * 1000)) + " ms (budget " +
                       std::to_string(int(step_budget_ * 1000)) + " ms)";
    if (slowest != phase_times_.end())
      line += "; slowest: " + std::string(slowest->first) + " " +
              std::to_string(int(slowest->second * 1000)) + " ms";
    w.log().warning(line);
  }
}

bool Server::shutdown() {
  if (shut_down_) return false;
  shut_down_ = true;
  World& w = *world_;
  if (started_) {
    auto& list = w.impl().callbacks->shutdown;
    for (size_t i = 0; i < list.size(); ++i) {
      auto& cb = list[i];
      guarded_call(w, cb.package, "shutdown callback", [&] { cb.fn(w); });
    }
  }
  // What the workers are making is not in the map yet: nothing of it needs saving.
  generation_stop(w);
  if (auto& players = w.impl().players) phase(w, "saving players", [&] { players->save_all(); });
  bool saved = true;
  if (w.has_database()) {
    saved = false;
    phase(w, "saving the world", [&] { saved = w.shutdown_persistence(); });
  }
  return saved;
}

}  // namespace engine
