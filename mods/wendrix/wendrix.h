#pragma once
// The explosives package: the explosive block with its burning twin, gunpowder trails, the
// flash node and the explosion itself.
//
// The package is active on a single-player game unless `enable_tnt` reads false, and on a
// server only when `enable_tnt` reads true. When it is not active nothing is registered and
// every function below does nothing (register_tnt answers false, explode an empty collection).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/vec.h"
#include "engine/inventory/itemstack.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace wendrix {

void load(engine::Loader& l);

inline constexpr const char* TNT = "wendrix:tnt";
inline constexpr const char* GUNPOWDER = "wendrix:gunpowder";
inline constexpr const char* GUNPOWDER_BURNING = "wendrix:gunpowder_burning";
inline constexpr const char* BOOM = "wendrix:boom";

// The largest blast radius the setting may ask for: one explosion reads (2r + 1)^3 cells.
inline constexpr int RADIUS_MAX = 32;
inline constexpr int RADIUS_DEFAULT = 3;

struct TntTiles {
  std::string top = "wendrix_top.png";
  std::string bottom = "wendrix_bottom.png";
  std::string side = "wendrix_side.png";
  std::string burning = "wendrix_top_burning.png";
};

// The argument of register_tnt.
struct TntDef {
  std::string description;
  std::optional<int> radius;            // required
  std::optional<double> damage_radius;  // 2 x radius when absent (written back)
  bool disable_drops = false;
  TntTiles tiles;
};

// One item of a drop collection: the first stack seen of that name (its metadata kept) and the
// summed count, which may exceed the stack maximum (and the 65535 a stack can hold).
struct CollectedDrop {
  engine::ItemStack item;
  int64_t count = 0;
};
using DropCollection = std::map<std::string, CollectedDrop, std::less<>>;

// What the explosion knows of a content id.
struct NodeData {
  bool known = false;  // false: no node data (the cell is removed and yields nothing)
  std::string name;
  std::optional<int> flammable;  // the group's value; absent when the node has none
  const std::function<void(engine::World&, engine::Pos, double)>* blast = nullptr;
};

// Per-world state.
struct State {
  bool active = false;
  int radius = RADIUS_DEFAULT;  // `wendrix_radius` as read at load
  // By content id; built once the registries are frozen (see cid_data).
  std::vector<NodeData> cid_data;
  bool cid_data_built = false;
};

// Whether the package is active in this world (decided at load).
bool active(engine::World& w);
// The blast radius of `wendrix:tnt`: `wendrix_radius` rounded to a whole number; 3 when unset,
// malformed or below 1; cut to RADIUS_MAX (with a warning) above it.
int read_radius(engine::World& w);

// Item name to N: a drop of that item is lost with a chance of 1 in N.
const std::map<std::string, int, std::less<>>& loss_prob();
// The node data table, built on first use once the registries are frozen (the load-time
// deferred call or the first explosion, whichever comes first); never changed afterwards.
const std::vector<NodeData>& cid_data(engine::World& w);
// Adds a drop to the collection unless loss_prob loses it (the world's random source).
void add_drop(engine::World& w, DropCollection& drops, const engine::ItemStack& item);

// Registers the explosive `name` (in any namespace) and its burning twin "<name>_burning".
// False, and nothing registered, for an empty name, a missing radius or an inactive package.
bool register_tnt(engine::Loader& l, std::string_view name, TntDef& def);

// The whole explosion: sound, flash node, destruction, objects pushed and hurt, drops thrown
// (unless disabled), smoke.
void boom(engine::World& w, engine::Vec3 pos, int radius, double damage_radius, bool disable_drops);
// The destruction alone: answers the drops collected.
DropCollection explode(engine::World& w, engine::Vec3 pos, int radius, bool disable_drops);
// Pushes every entity within the damage radius away from pos and hurts every object there.
void entity_physics(engine::World& w, engine::Vec3 pos, double damage_radius);
// Throws the collection as dropped items around pos, at most a stack maximum each.
void eject_drops(engine::World& w, const DropCollection& drops, engine::Vec3 pos, int radius);
// Lights the explosive or gunpowder at pos; anything else is left alone.
void burn(engine::World& w, engine::Pos pos);

// Whether the offset lies inside the blast for the draw k (the shape rule).
inline bool inside_blast(int x, int y, int z, int radius, int64_t k) {
  return int64_t(x) * x + int64_t(y) * y + int64_t(z) * z <= int64_t(radius) * radius + k;
}

}  // namespace wendrix
