#pragma once
// The chests' windows, for packages that show them.
#include <string>

#include "engine/core/vec.h"

namespace grundel {

// The chest window stored in a plain chest.
std::string chest_window();
// The locked chest window for the chest at pos (its list named by the position).
std::string locked_chest_window(engine::Pos pos);

}  // namespace grundel
