/*
 * Prepares a world folder for the server and supplies the step length, world name and spawn area
 * used around its start. prepare_world runs in stages, folder, then world conf, then settings
 * file, and the first failing stage returns with its message. The remaining functions are
 * independent of it and of each other, sharing no state; only generate_spawn_area needs an opened
 * World.
 */
#include "app/world_setup.h"

#include <filesystem>
#include <system_error>

#include "engine/core/settings.h"
#include "engine/core/worldfile.h"
#include "engine/map/world_conf.h"
#include "engine/server/players.h"
#include "engine/server/server.h"
#include "engine/server/world.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Blocks around the spawn point made ready at start (each way, in nodes).
constexpr int kSpawnAreaRadius = 16;
constexpr double kDefaultStep = 0.05;

}  // namespace

// Each line written starts with "#", so the defaults are listed for reading but none is set; a
// line without it would become a real setting in new worlds.
std::string settings_file_header() {
  std::string t =
      "# Settings of this world: one \"key = value\" per line; \"#\" starts a comment.\n"
      "# worldserver --set key=value overrides a value for one run without writing it here.\n"
      "# The engine's own settings and their defaults (used while a key is missing, or when\n"
      "# its value is malformed or outside the values shown):\n";
  for (const engine::EngineSetting& e : engine::engine_settings()) {
    t += "#   " + std::string(e.key) + " = " + std::string(e.value);
    if (std::string range = engine::engine_setting_range_text(e); !range.empty())
      t += "  (" + range + (e.type == engine::SettingType::whole ? ", whole" : "") + ")";
    t += "\n";
  }
  return t;
}

WorldCheck prepare_world(const Options& opt) {
  WorldCheck c;
  // Failure is presumed until the end: an early return only fills in the error, and the option
  // mismatches below raise the code to 2.
  c.exit_code = 1;
  const std::string& dir = opt.world_dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    c.error = "cannot create the world folder '" + dir + "'";
    return c;
  }
  engine::WorldConf conf;
  std::string why;
  switch (engine::load_world_conf(dir, conf, &why)) {
    case engine::ConfRead::invalid:
      c.error = "the world's " + std::string(engine::WORLD_CONF_FILE) +
                " is damaged (left as it is): " + why;
      return c;
    case engine::ConfRead::ok:
      // An empty generator means the option was not given, so the stored one stands.
      if (!opt.generator.empty() && opt.generator != conf.mapgen) {
        c.exit_code = 2;
        c.error = "the world '" + dir + "' was made with the generator '" + conf.mapgen +
                  "'; --generator only applies to a new world";
        return c;
      }
      if (opt.seed && *opt.seed != conf.seed) {
        c.exit_code = 2;
        c.error = "the world '" + dir + "' was made with the seed " + std::to_string(conf.seed) +
                  "; --seed only applies to a new world";
        return c;
      }
      break;
    // A new world: there is nothing to compare the options with, so any generator or seed passes
    // here.
    case engine::ConfRead::missing:
      break;
  }
  fs::path settings = fs::path(dir) / engine::WORLD_SETTINGS_FILE;
  // Written only when absent, which keeps a user's edits, and only after the conf checks, so a
  // refused world gains no settings file.
  if (!fs::exists(settings, ec) &&
      !engine::write_file_atomic(settings.string(), settings_file_header())) {
    c.error = "cannot write " + settings.string();
    return c;
  }
  c.ok = true;
  c.exit_code = 0;
  return c;
}

double step_length(const Options& opt, const engine::Settings& settings) {
  // The option is returned without the range check that the setting gets below.
  if (opt.dtime) return *opt.dtime;
  auto v = settings.get_number("dedicated_server_step");
  if (v && *v > 0 && *v <= DTIME_MAX) return *v;
  return kDefaultStep;
}

std::string world_name(const std::string& world_dir) {
  fs::path p = fs::path(world_dir).lexically_normal();
  if (p.has_filename()) return p.filename().string();
  // A trailing slash survives normalization and leaves no filename: "worlds/world/" becomes
  // "worlds/world", whose last part is the name. For "/" no name remains and the input is returned
  // as given.
  p = p.parent_path();
  return p.filename().empty() ? world_dir : p.filename().string();
}

engine::Pos generate_spawn_area(engine::World& w) {
  engine::Pos spawn = engine::round_to_node(w.players().spawn_position());
  const engine::Pos r{kSpawnAreaRadius, kSpawnAreaRadius, kSpawnAreaRadius};
  // Opposite corners of a cube: a spawn at (0,9,0) gives (-16,-7,-16) and (16,25,16).
  w.generate_area(spawn - r, spawn + r);
  return spawn;
}

}  // namespace app
