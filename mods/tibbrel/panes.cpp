/*
 * Registers each pane family as fifteen shapes and a placeholder, and swaps shapes as the
 * surroundings change. The mask of connected sides is the number at the end of a shape's name. A
 * placeholder put into the world turns itself into a shape, while placing and digging reshape the
 * four horizontal neighbours of the same family. Shapes have no construction hook, so an update
 * does not spread further.
 */
#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "mods/tibbrel/tibbrel.h"

namespace tibbrel {

namespace {

constexpr std::string_view prefix = "tibbrel:";

struct Side {
  int bit;
  engine::Pos dir;
};
// As the tests show, +x counts 1, +z 2, -x 4 and -z 8, so "pane_5" runs along x.
constexpr Side sides[4] = {
    {MASK_PX, {1, 0, 0}}, {MASK_PZ, {0, 0, 1}}, {MASK_NX, {-1, 0, 0}}, {MASK_NZ, {0, 0, -1}}};

// The panes of a mask, half as thick as `half` about the centre line, full height.
std::vector<engine::Aabb> shape(int mask, double half) {
  std::vector<engine::Aabb> boxes;
  auto along_x = [&](double x0, double x1) {
    boxes.push_back({{x0, -0.5, -half}, {x1, 0.5, half}});
  };
  auto along_z = [&](double z0, double z1) {
    boxes.push_back({{-half, -0.5, z0}, {half, 0.5, z1}});
  };
  // Opposite arms become one full-length box, and what is left gives half boxes. Mask 7 makes a
  // full box along x and a half towards +z.
  int rest = mask;
  if ((mask & MASK_PX) && (mask & MASK_NX)) {
    along_x(-0.5, 0.5);
    rest &= ~(MASK_PX | MASK_NX);
  }
  if ((mask & MASK_PZ) && (mask & MASK_NZ)) {
    along_z(-0.5, 0.5);
    rest &= ~(MASK_PZ | MASK_NZ);
  }
  if (rest & MASK_PX) along_x(0, 0.5);
  if (rest & MASK_PZ) along_z(0, 0.5);
  if (rest & MASK_NX) along_x(-0.5, 0);
  if (rest & MASK_NZ) along_z(-0.5, 0);
  return boxes;
}

int bits_set(int mask) {
  int n = 0;
  for (const Side& s : sides) n += (mask & s.bit) ? 1 : 0;
  return n;
}

// A missing texture gives an empty string instead of an access past the end.
std::string texture(const PaneDef& def, size_t i) {
  return i < def.textures.size() ? def.textures[i] : std::string();
}

}  // namespace

bool connects_to(const engine::World& w, engine::Node n) {
  const engine::Registry& reg = w.registry();
  // A saved name that no package registers.
  if (n.content == engine::CONTENT_UNKNOWN || reg.is_unknown(n.content)) return true;
  const engine::NodeDef& def = w.def(n);
  // Tested before the draw type, since panes are node boxes themselves and would be refused below.
  if (engine::group_of(def.groups, "pane") > 0) return true;
  return def.walkable && def.drawtype != "nodebox";
}

int connection_mask(const engine::World& w, engine::Pos p) {
  int mask = 0;
  for (const Side& s : sides)
    if (connects_to(w, w.get_node(p + s.dir))) mask |= s.bit;
  // A pane without connections becomes the full cross, so the number 0 never arises and the result
  // is a registered shape.
  return mask == 0 ? 15 : mask;
}

// Takes off only a number from 1 to 15 without a leading zero: "pane_5" gives "pane", "bar_16"
// stays whole. The result points into `name`, which must outlive it.
std::optional<std::string_view> family_of(std::string_view name) {
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  const size_t us = rest.rfind('_');
  if (us != std::string_view::npos) {
    std::string_view num = rest.substr(us + 1);
    const bool digits = !num.empty() && num.size() <= 2 && num[0] != '0' &&
                        num.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
      int v = 0;
      for (char c : num) v = v * 10 + (c - '0');
      if (v >= 1 && v <= 15) rest = rest.substr(0, us);
    }
  }
  return rest;
}

void update_pane(engine::World& w, engine::Pos p, std::string_view family) {
  std::optional<std::string_view> f = family_of(w.node_name(w.get_node(p)));
  // Leaves foreign nodes and the other family alone.
  if (!f || *f != family) return;
  const int mask = connection_mask(w, p);
  w.set_node(p, std::string(prefix) + std::string(family) + "_" + std::to_string(mask));
}

void update_neighbours(engine::World& w, engine::Pos p, engine::Node node) {
  const std::string& name = w.node_name(node);
  if (name.compare(0, prefix.size(), prefix) != 0) return;
  // Past the prefix test family_of has a value. The copy stays valid while the updates set nodes.
  const std::string family(*family_of(name));
  for (const Side& s : sides) update_pane(w, p + s.dir, family);
}

void register_pane(engine::Loader& l, const std::string& family, const PaneDef& def) {
  const std::string placeholder = std::string(prefix) + family;
  for (int mask = 1; mask <= 15; ++mask) {
    engine::NodeDef d;
    d.drawtype = "nodebox";
    std::string side = texture(def, 0);
    // Only a shape with a single arm gets the overlay.
    if (bits_set(mask) == 1) side += "^" + texture(def, 1);
    // Top, bottom, then the four sides.
    d.tiles = {texture(def, 2), texture(def, 2), side, side, side, side};
    d.carries_light = true;
    d.groups = def.groups;
    d.node_sounds = def.sounds;
    // All shapes drop the same item, so they stack together.
    d.drop.item = placeholder;
    d.node_box.type = engine::NodeBoxDef::Type::fixed;
    d.node_box.fixed = shape(mask, 1.0 / 32);
    d.selection_box.type = engine::NodeBoxDef::Type::fixed;
    // 0.12 thick against 1/16 for the node box, which makes a pane easier to point at.
    d.selection_box.fixed = shape(mask, 0.06);
    d.collision_box = d.node_box;
    l.register_node(":" + placeholder + "_" + std::to_string(mask), std::move(d));
  }

  engine::NodeDef ph;
  ph.description = def.description;
  ph.inventory_image = def.inventory_image;
  ph.wield_image = def.wield_image;
  ph.groups = def.groups;
  ph.node_sounds = def.sounds;
  ph.drawtype = "airlike";
  ph.carries_light = true;
  ph.is_ground_content = false;
  ph.sunlight_propagates = true;
  ph.walkable = false;
  ph.pointable = false;
  ph.diggable = false;
  ph.buildable_to = true;
  // The family is captured by value because the callback outlives this call.
  ph.on_construction = [family](engine::World& w, engine::Pos p) { update_pane(w, p, family); };
  l.register_node(":" + placeholder, std::move(ph));

  l.register_craft(engine::CraftRecipe::shaped(placeholder + " 16", def.recipe));
}

}  // namespace tibbrel
