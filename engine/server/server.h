#pragma once
// engine::Server: owns one World and drives it: package loading, the step loop, shutdown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace engine {

// The world's settings file inside its folder (read by World; command-line values override).
inline constexpr const char* WORLD_SETTINGS_FILE = "settings.conf";

struct ServerConfig {
  std::string world_dir{};              // "" : a world without a folder (no files, no database)
  std::vector<PackageInfo> packages{};  // loaded in dependency order
  std::vector<std::pair<std::string, std::string>> settings{};  // override the settings file
  std::optional<uint64_t> seed{};            // unset: the saved seed, else a fresh one
  std::string mapgen{};                      // "" : the saved generator, else the default
  bool use_database = true;                  // false: nothing is loaded from or saved to world.db
  std::vector<std::string> package_roots{};  // where package folders are looked for
};

class Server {
 public:
  explicit Server(ServerConfig config);
  ~Server();  // shuts down when started and not yet shut down
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Loads the packages, freezes the registries, loads the saved state and sets up the map
  // generator. False when a package failed to load (see load_error(); also logged); a
  // failed start is final.
  bool start();
  bool started() const { return started_; }
  const std::string& load_error() const { return load_error_; }

  // One server step of dtime seconds (see the step order in server.cpp).
  void step(double dtime);
  uint64_t step_count() const { return step_count_; }

  // Shutdown callbacks in registration order, then everything is saved and the database
  // closed. Runs once; answers whether that save succeeded (true without a database; false
  // when called again).
  bool shutdown();

  World& world() { return *world_; }
  const ServerConfig& config() const { return config_; }

  // A folder where package paths are looked for, before the one next to the executable.
  void set_package_root(std::string dir);

  // A step slower than this (seconds) is reported at "warning", at most once per interval,
  // with its slowest phase.
  void set_step_budget(double seconds) { step_budget_ = seconds; }
  // The phases of the last step and the seconds each took, in step order.
  const std::vector<std::pair<std::string_view, double>>& phase_times() const {
    return phase_times_;
  }

 private:
  bool load_packages();
  void run_globalsteps(double dtime);

  ServerConfig config_;
  std::unique_ptr<World> world_;
  bool started_ = false;
  bool attempted_ = false;
  bool shut_down_ = false;
  std::string load_error_;
  uint64_t step_count_ = 0;
  double step_budget_ = 0.2;
  double last_slow_report_ = -1e300;
  std::vector<std::pair<std::string_view, double>> phase_times_;
};

}  // namespace engine
