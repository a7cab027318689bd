#pragma once
// A craft item of the base package: image "grundel_<name>.png".
#include <string>

#include "engine/content/defs.h"
#include "engine/server/loader.h"

namespace grundel {

inline void register_material(engine::Loader& l, const char* name, const char* description,
                              engine::Groups groups = {}) {
  engine::ItemDef d;
  d.type = engine::ItemType::craft;
  d.description = description;
  d.inventory_image = std::string("grundel_") + name + ".png";
  d.groups = std::move(groups);
  l.register_craftitem(std::string("grundel:") + name, std::move(d));
}

}  // namespace grundel
