#pragma once
// Getting a world folder ready before the server opens it, and the first things done after.
#include <string>

#include "app/options.h"
#include "engine/core/vec.h"

namespace engine {
class Settings;
class World;
}  // namespace engine

namespace app {

struct WorldCheck {
  bool ok = false;
  int exit_code = 0;  // when !ok: 2 for a command line that does not fit the world, else 1
  std::string error;
};

// Creates the folder and its settings file (with a comment header) when missing, and checks
// that --generator and --seed agree with an existing world: they only apply to new worlds.
WorldCheck prepare_world(const Options& opt);

// The text a new settings file starts with.
std::string settings_file_header();

// --dtime, else the setting dedicated_server_step, else 0.05 (a bad setting is ignored).
double step_length(const Options& opt, const engine::Settings& settings);

// The folder's last name ("world" for worlds/world/).
std::string world_name(const std::string& world_dir);

// Loads or generates the blocks around the spawn point; answers the spawn point.
engine::Pos generate_spawn_area(engine::World& w);

}  // namespace app
