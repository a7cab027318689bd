#pragma once
// The shape shared by the base package's liquid pairs: a source and a flowing node naming
// each other, drawn from animated strips, with the engine's flow doing all the moving.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/defs.h"
#include "engine/server/loader.h"

namespace grundel {

// An animated strip of square frames stacked vertically; kept as data for the client.
struct TileAnimation {
  bool special = false;  // a special tile rather than the main tile
  std::string texture;
  int frame_width = 16;
  int frame_height = 16;
  double length = 1.0;  // seconds per cycle
  bool backface_culling = true;
};

struct LiquidLook {
  std::string plain;         // the still texture, also the inventory cube
  std::string source_strip;  // animated source texture
  double source_length = 1.0;
  std::string flowing_strip;  // animated flowing texture
  double flowing_length = 1.0;
};

struct LiquidPair {
  std::string source, flowing;  // node names
  std::string source_description, flowing_description;
  LiquidLook look;
  engine::Groups groups;  // of the source; the flowing node adds not_in_creative_inventory
  int viscosity = 0;
  std::optional<bool> renewable;  // unset: the engine's default
  int light_source = 0;
  int damage_per_second = 0;
  std::string post_effect_color;  // "#AARRGGBB"
  int alpha = 0;                  // 0: opaque
};

namespace detail {

inline engine::NodeDef liquid_common(const LiquidPair& p, const std::string& description) {
  engine::NodeDef d;
  d.description = description;
  d.inventory_image = "[inventorycube{" + p.look.plain + "{" + p.look.plain + "{" + p.look.plain;
  engine::make_liquid_body(d, p.source, p.flowing);
  d.drop.item = "";
  d.liquid_viscosity = p.viscosity;
  if (p.renewable) d.liquid_renewable = *p.renewable;
  d.light_source = p.light_source;
  d.damage_per_second = p.damage_per_second;
  d.post_effect_color = p.post_effect_color;
  if (p.alpha > 0) {
    d.use_texture_alpha = "blend";
    d.extras.set("alpha", p.alpha);
  }
  d.groups = p.groups;
  return d;
}

}  // namespace detail

inline engine::NodeDef liquid_source_def(const LiquidPair& p) {
  engine::NodeDef d = detail::liquid_common(p, p.source_description);
  d.drawtype = "liquid";
  d.liquidtype = engine::LiquidType::source;
  d.tiles = {p.look.source_strip};
  d.special_tiles = {p.look.source_strip};
  d.extras.set(
      "tile_animations",
      std::vector<TileAnimation>{{false, p.look.source_strip, 16, 16, p.look.source_length, true},
                                 {true, p.look.source_strip, 16, 16, p.look.source_length, false}});
  return d;
}

inline engine::NodeDef liquid_flowing_def(const LiquidPair& p) {
  engine::NodeDef d = detail::liquid_common(p, p.flowing_description);
  d.drawtype = "flowingliquid";
  d.liquidtype = engine::LiquidType::flowing;
  d.paramtype2 = engine::StateUse::flowingliquid;
  d.tiles = {p.look.plain};
  d.special_tiles = {p.look.flowing_strip, p.look.flowing_strip};
  d.extras.set("tile_animations",
               std::vector<TileAnimation>{
                   {true, p.look.flowing_strip, 16, 16, p.look.flowing_length, false},
                   {true, p.look.flowing_strip, 16, 16, p.look.flowing_length, true}});
  d.groups["not_in_creative_inventory"] = 1;
  return d;
}

// Registers the source, then the flowing node.
inline void register_liquid_pair(engine::Loader& l, const LiquidPair& p) {
  l.register_node(p.source, liquid_source_def(p));
  l.register_node(p.flowing, liquid_flowing_def(p));
}

}  // namespace grundel
