#pragma once
// The units of the stair and slab package.
#include <string>

#include "engine/content/defs.h"
#include "engine/server/loader.h"

namespace vormish {

// Whether the old upside-down nodes and their replace action are on (the setting, read once).
bool replace_old_nodes(engine::Loader& l);
// Registers ":<name>upside_down", the old node that the replace action turns into `name`.
void register_old_node(engine::Loader& l, const std::string& name);
void load_replace(engine::Loader& l);
void load_materials(engine::Loader& l);

}  // namespace vormish
