#pragma once
// One hand tool of the base package: a single capability for the group of its family.
#include <map>
#include <string>

#include "engine/content/defs.h"
#include "engine/server/loader.h"

namespace grundel {

struct ToolRow {
  const char* material;  // wood, stone, steel, bronze, mese, diamond
  const char* description;
  std::map<int, double> times;  // rating -> seconds
  int uses;
  int max_level;
  double punch_interval;
  int max_drop_level;
  int fleshy;
  engine::Vec3 wield_scale;
};

// Registers "grundel:<kind>_<material>" with image "grundel_tool_<material><image_kind>.png".
inline void register_hand_tool(engine::Loader& l, const char* kind, const char* image_kind,
                               const char* group, const ToolRow& r, bool turn_wield_image = false) {
  engine::ItemDef d;
  d.type = engine::ItemType::tool;
  d.description = r.description;
  d.inventory_image = std::string("grundel_tool_") + r.material + image_kind + ".png";
  d.wield_image = d.inventory_image + (turn_wield_image ? "^[transformR90" : "");
  d.wield_scale = r.wield_scale;
  engine::ToolCapabilities caps;
  caps.full_punch_interval = r.punch_interval;
  caps.max_drop_level = r.max_drop_level;
  caps.groupcaps[group] = engine::GroupCap{r.times, r.uses, r.max_level};
  caps.damage_groups["fleshy"] = r.fleshy;
  d.tool_capabilities = std::move(caps);
  l.register_tool(std::string("grundel:") + kind + "_" + r.material, std::move(d));
}

}  // namespace grundel
