#pragma once
// Trunks, leaves, grasses, papyrus, saplings, cactus and the apple: the hooks they carry and
// the helpers other units may use to register more of them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/content/defs.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace grundel {

// A copy of the shared leaves definition; each field `fields` assigns replaces the copy's
// field whole (a group list given replaces every group).
engine::NodeDef leaves_def();
void register_leaves(engine::Loader& l, std::string name,
                     const std::function<void(engine::NodeDef&)>& fields);

// The facing for a node placed against the pointed face: upright on floors and ceilings,
// lying along the face's direction on walls; upright ones turn towards the placer.
uint8_t rotating_facing(const engine::PointedThing& pointed, engine::ObjectHandle placer);
// An on_place that places the node item with that facing.
std::optional<engine::ItemStack> rotate_and_place(engine::World& w, engine::ItemStack stack,
                                                  engine::ObjectHandle placer,
                                                  const engine::PointedThing& pointed);

// The random-stage placement of grass: places one of the stages `<base>_1` to `<base>_5`
// and answers the wielded stack less the item used.
std::optional<engine::ItemStack> place_grass_stage(engine::World& w, const std::string& base,
                                                   engine::ItemStack stack,
                                                   engine::ObjectHandle placer,
                                                   const engine::PointedThing& pointed);

// The apple's after-place hook: a player's apple is marked so that it never decays.
bool after_place_apple(engine::World& w, engine::Pos p, engine::ObjectHandle placer,
                       engine::ItemStack& stack, const engine::PointedThing& pointed);

}  // namespace grundel
