#pragma once
// Item and node definitions. Callbacks are std::function; an empty one means "absent".
// Every callback that touches the world takes it as its first parameter.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/groups.h"
#include "engine/content/node.h"
#include "engine/content/tool.h"
#include "engine/core/extras.h"
#include "engine/core/vec.h"
#include "engine/inventory/itemstack.h"
#include "engine/objects/object_handle.h"

namespace engine {

class World;
class NodeMeta;

enum class ItemType { none, node, craft, tool };

struct SoundSpec {
  std::string name;
  double gain = 1.0;
  double pitch = 1.0;
  bool operator==(const SoundSpec&) const = default;
};

// Up to four sounds; an absent entry differs from a silent one (name "").
struct NodeSounds {
  std::optional<SoundSpec> footstep{}, dig{}, dug{}, place{}, place_failed{};
  bool operator==(const NodeSounds&) const = default;
};

struct ItemSounds {
  std::optional<SoundSpec> place, place_failed, breaks;
};

struct PointedThing {
  enum class Type { nothing, node, object } type = Type::nothing;
  Pos under, above;  // node: the pointed node and the cell in front of the pointed face
  ObjectHandle object;
  Vec3 intersection;  // where the ray met the target
};

// A submitted window's fields in the order the client sent them.
using Fields = std::vector<std::pair<std::string, std::string>>;
inline const std::string* field(const Fields& f, std::string_view key) {
  for (auto& [k, v] : f)
    if (k == key) return &v;
  return nullptr;
}

struct ItemDef;
using UseFn = std::function<std::optional<ItemStack>(World&, ItemStack, ObjectHandle user,
                                                     const PointedThing&)>;
using DropFn = std::function<ItemStack(World&, ItemStack, ObjectHandle dropper, Vec3 pos)>;
using AfterUseFn = std::function<std::optional<ItemStack>(World&, ItemStack, ObjectHandle user,
                                                          Node node, const DigParams&)>;

struct ItemDef {
  std::string name;  // set by the registry
  ItemType type = ItemType::none;
  std::string description, short_description;
  Groups groups;
  std::string inventory_image, inventory_overlay, wield_image, wield_overlay, palette, color;
  Vec3 wield_scale{1, 1, 1};
  int stack_max = 99;
  double range = 4.0;
  bool liquids_pointable = false;
  std::optional<ToolCapabilities> tool_capabilities;
  ItemSounds sounds;
  std::string node_placement_prediction;

  // on_place / on_secondary_use / on_use answer the new wielded stack, or nothing to keep it.
  UseFn on_place, on_secondary_use, on_use;
  DropFn on_drop;
  AfterUseFn after_use;

  Extras extras;
};

enum class StateUse {  // how the state byte is used
  none,
  facedir,      // 0..23 (facing in the low 2 bits, axis in the next 3)
  wallmounted,  // 0 ceiling, 1 floor, 2..5 walls
  flowingliquid,
  leveled,
  degrotate,
  meshoptions,
  color,
  colorfacedir,
  colorwallmounted,
  glasslikeliquidlevel,
};

enum class LiquidType { none, source, flowing };

struct NodeBoxDef {
  enum class Type { regular, fixed, wallmounted, leveled, connected } type = Type::regular;
  std::vector<Aabb> fixed;  // node-relative, a full node spans -0.5..0.5
  std::vector<Aabb> wall_top, wall_bottom, wall_side;
  // Connected boxes (fences, panes): by side.
  std::vector<Aabb> connect_top, connect_bottom, connect_front, connect_left, connect_back,
      connect_right;
  bool operator==(const NodeBoxDef&) const = default;
};

struct DropItem {
  std::vector<std::string> items;  // item strings given together
  int rarity = 1;                  // 1 in N; each entry tried separately
  std::vector<std::string> tools;  // item names (or "~pattern") the digger must wield; empty: any
  bool inherit_color = false;
  int tool_wear_max = -1;  // unused by the engine unless set
};
struct DropTable {
  int max_items = 0;  // 0: no limit
  std::vector<DropItem> items;
};
// A drop is a plain item string ("" drops nothing), a table, or unset (the node itself).
struct DropSpec {
  std::optional<std::string> item;
  std::optional<DropTable> table;
  bool is_default() const { return !item && !table; }
};

struct InvMove {
  std::string from_list;
  int from_index = 0;
  std::string to_list;
  int to_index = 0;
  int count = 0;
};
struct InvSlot {
  std::string list;
  int index = 0;
  ItemStack stack;
};

class NodeMeta;

struct NodeDef : ItemDef {
  std::string drawtype = "normal";
  std::vector<std::string> tiles, overlay_tiles, special_tiles;
  std::string mesh, use_texture_alpha, inventory_image_override;
  double visual_scale = 1.0;
  int waving = 0;
  std::string post_effect_color;  // data only
  StateUse paramtype2 = StateUse::none;
  bool carries_light = false;  // "paramtype = light": the node keeps light in its own cell
  bool sunlight_propagates = false;
  bool walkable = true;
  bool pointable = true;
  bool diggable = true;
  bool climbable = false;
  bool buildable_to = false;
  bool floodable = false;  // washed away by liquids
  bool is_ground_content = true;
  bool legacy_facedir_simple = false, legacy_wallmounted = false;
  bool legacy_mineral = false;  // data only
  int light_source = 0;         // 0..14
  LiquidType liquidtype = LiquidType::none;
  std::string liquid_alternative_source, liquid_alternative_flowing;
  int liquid_viscosity = 0;
  int liquid_range = 8;
  bool liquid_renewable = true;
  int damage_per_second = 0;
  int drowning = 0;
  int move_resistance = 0;
  NodeBoxDef node_box, selection_box, collision_box;
  std::vector<std::string> connects_to;
  std::vector<std::string> connect_sides;
  DropSpec drop;
  NodeSounds node_sounds;

  std::function<void(World&, Pos)> on_construction;
  std::function<void(World&, Pos)> on_destruction;
  std::function<void(World&, Pos, Node old)> after_destruction;
  // Answers true when the placed item must not be taken from the stack.
  std::function<bool(World&, Pos, ObjectHandle placer, ItemStack& stack, const PointedThing&)>
      after_place;
  std::function<bool(World&, Pos, ObjectHandle player)> dig_permission;
  std::function<void(World&, Pos, Node old, const NodeMeta& old_meta, ObjectHandle digger)>
      after_dig;
  // Replaces the dig service for this node; answers whether it was dug.
  std::function<bool(World&, Pos, Node, ObjectHandle digger)> on_dig;
  std::function<void(World&, Pos, Node, ObjectHandle puncher, const PointedThing&)> on_punch;
  // Answers the clicker's new wielded stack.
  std::function<ItemStack(World&, Pos, Node, ObjectHandle clicker, ItemStack stack,
                          const PointedThing&)>
      on_right_click;
  // Answers true to restart the timer with its last timeout.
  std::function<bool(World&, Pos, double elapsed)> on_timer;
  std::function<void(World&, Pos, const std::string& formname, const Fields&, ObjectHandle sender)>
      on_window_submit;
  std::function<void(World&, Pos, double intensity)> blast_handler;
  // Answers true to keep the node (not flooded).
  std::function<bool(World&, Pos, Node old, Node liquid)> on_flood;

  // Inventory permission callbacks answer how many items may go (0 refuses, -1 unlimited).
  std::function<int(World&, Pos, const InvMove&, ObjectHandle player)> allow_inventory_move;
  std::function<int(World&, Pos, const InvSlot&, ObjectHandle player)> allow_inventory_put;
  std::function<int(World&, Pos, const InvSlot&, ObjectHandle player)> allow_inventory_take;
  std::function<void(World&, Pos, const InvMove&, ObjectHandle player)> on_inventory_move;
  std::function<void(World&, Pos, const InvSlot&, ObjectHandle player)> on_inventory_put;
  std::function<void(World&, Pos, const InvSlot&, ObjectHandle player)> on_inventory_take;
};

// What every liquid node is, source or flowing: it keeps light, cannot be walked on, pointed at or
// dug, is built over, drowns, is never carved by map generation, and names its two twins.
inline void make_liquid_body(NodeDef& d, std::string source, std::string flowing) {
  d.carries_light = true;
  d.walkable = false;
  d.pointable = false;
  d.diggable = false;
  d.buildable_to = true;
  d.is_ground_content = false;
  d.drowning = 1;
  d.liquid_alternative_source = std::move(source);
  d.liquid_alternative_flowing = std::move(flowing);
}

}  // namespace engine
