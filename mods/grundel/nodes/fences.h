#pragma once
// Wooden fences: one node per kind and its recipe.
#include <optional>
#include <string>

#include "engine/content/defs.h"
#include "engine/server/loader.h"

namespace grundel {

struct FenceDef {
  std::string description;
  std::string texture;                       // image on every face
  std::string material;                      // the item between the sticks in the recipe
  std::optional<engine::Groups> groups;      // unset: choppy, hand-breakable, flammable, fuel
  std::optional<engine::NodeSounds> sounds;  // unset: the wood sounds
};

// Fills in the defaults (into `def` itself), registers the fence node under `name` and the
// recipe of sticks beside the material that makes four of it.
void register_fence(engine::Loader& l, const std::string& name, FenceDef& def);

}  // namespace grundel
