#pragma once
// The public table of the base package.
#include <string>

#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace grundel {

inline constexpr int LIGHT_MAX = 14;

// Per-world state of the package, filled while it loads.
struct State {
  std::string mapgen_name;        // read once at load
  std::string gui_survival_form;  // built once at load
};

void load(engine::Loader& l);

}  // namespace grundel
