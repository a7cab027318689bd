#pragma once
// What doors and trapdoors share: the owner marker, the creative setting and their sounds.
#include <string>
#include <string_view>

#include "engine/core/vec.h"
#include "engine/objects/object_handle.h"
#include "engine/server/world.h"

namespace faskel {

// The actor's name equals the owner marker at p; an empty name or marker matches nobody.
bool owner_allows(const engine::World& w, engine::Pos p, engine::ObjectHandle actor);
// Writes the owner marker and the hover text "Owned by <name>".
void set_owner(engine::World& w, engine::Pos p, const std::string& name);
// The setting `creative_mode`, read at each use.
bool creative_setting(engine::World& w);
// A swing sound at the node, gain 0.3.
void play_at(engine::World& w, std::string_view sound, engine::Pos p, double max_distance);

}  // namespace faskel
