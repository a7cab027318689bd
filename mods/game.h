#pragma once
// The game's packages, with their dependencies, in the game's order.
#include <string>
#include <vector>

#include "engine/server/loader.h"

std::vector<engine::PackageInfo> game_packages();

// The source tree the game was built from: where the package folders are found before an
// installed copy next to the executable.
std::string game_source_dir();
