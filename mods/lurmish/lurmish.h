#pragma once
// The bones package: where a player dies, a bones node owned by him takes the items of his
// list "main" (never his worn armor), when that cell can be built into.
#include "engine/server/loader.h"

namespace lurmish {

void load(engine::Loader& l);

inline constexpr const char* bones = "lurmish:bones";
inline constexpr int bones_slots = 40;  // a full "main" and room for worn armor besides

}  // namespace lurmish
