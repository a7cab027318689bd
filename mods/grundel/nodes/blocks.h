#pragma once
// A plain full block of the base package: texture "grundel_<name>.png" on all faces.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/content/defs.h"
#include "engine/server/loader.h"

namespace grundel {

inline engine::NodeDef plain_block(std::string_view name, std::string description,
                                   engine::Groups groups, engine::NodeSounds sounds) {
  engine::NodeDef d;
  d.description = std::move(description);
  d.groups = std::move(groups);
  d.tiles = {"grundel_" + std::string(name) + ".png"};
  d.node_sounds = std::move(sounds);
  return d;
}

// A block players build with, registered as "grundel:<name>": cave carving leaves it alone.
inline void register_built_block(engine::Loader& l, std::string_view name, std::string_view texture,
                                 std::string description, engine::Groups groups,
                                 engine::NodeSounds sounds) {
  engine::NodeDef d =
      plain_block(texture, std::move(description), std::move(groups), std::move(sounds));
  d.is_ground_content = false;
  l.register_node("grundel:" + std::string(name), std::move(d));
}

// A partial sound table for a helper to complete.
inline engine::NodeSounds sound_entries(std::optional<engine::SoundSpec> footstep,
                                        std::optional<engine::SoundSpec> dug = std::nullopt,
                                        std::optional<engine::SoundSpec> place = std::nullopt) {
  engine::NodeSounds t;
  t.footstep = std::move(footstep);
  t.dug = std::move(dug);
  t.place = std::move(place);
  return t;
}

}  // namespace grundel
