#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/inventory/metadata.h"
#include "engine/map/map_buffer.h"
#include "mods/glimbor/hoppers.h"

namespace glimbor {

namespace {

// The containers a hopper serves; the yendle chest and the wine barrel belong to packages the
// game does not hold, so their rows stay unused unless such a package registers them.
enum class Kind : uint8_t { none, chest, locked, hopper, furnace, barrel };

struct Container {
  const char* name;
  Kind kind;
};
constexpr Container containers[] = {
    {"grundel:chest", Kind::chest},
    {"grundel:chest_locked", Kind::locked},
    {"yendle:chest", Kind::locked},
    {HOPPER, Kind::hopper},
    {SIDE_HOPPER, Kind::hopper},
    {"grundel:furnace", Kind::furnace},
    {"grundel:furnace_active", Kind::furnace},
    {"corvash:wine_barrel", Kind::barrel},
};

// The list served on each side; nullptr: not served.
const char* list_for(Kind k, Side side) {
  switch (k) {
    case Kind::chest:
    case Kind::locked:
      return "main";
    case Kind::hopper:
      return side == Side::below ? nullptr : "main";  // the lower hopper pulls instead
    case Kind::furnace:
      return side == Side::above ? "dst" : side == Side::below ? "src" : "fuel";
    case Kind::barrel:
      return side == Side::above ? "dst" : "src";
    case Kind::none:
      break;
  }
  return nullptr;
}

// Content id to kind, made on first use (after load the ids stay fixed).
struct State {
  std::vector<Kind> kinds;
};

Kind kind_of(engine::World& w, engine::content_t c) {
  std::vector<Kind>& kinds = w.package_state<State>().kinds;
  if (kinds.empty()) {
    kinds.assign(w.registry().node_count(), Kind::none);
    for (const Container& k : containers) {
      if (!w.node_def(k.name)) continue;  // not registered: never matches "unknown"
      const engine::content_t id = w.content_id(k.name);
      if (id < kinds.size()) kinds[id] = k.kind;
    }
  }
  return c < kinds.size() ? kinds[c] : Kind::none;
}

// The node at p; from the database (never generated) where its block is not loaded.
engine::Node read_node(engine::World& w, engine::Pos p) {
  if (std::optional<engine::Node> n = w.get_node_if_loaded(p)) return *n;
  return w.read_buffer(p, p).get(p);
}

// The hopper acts with its owner's rights: a locked chest by its owner marker, everything
// else where it is not protected against the owner (an empty owner is a stranger).
bool may_serve(engine::World& w, Kind k, engine::Pos other, const std::string& owner) {
  if (k == Kind::locked) {
    const engine::NodeMeta* m = w.find_meta(other);
    return m && !owner.empty() && m->get_string("owner") == owner;
  }
  return !w.is_protected(other, owner);
}

}  // namespace

bool transfer(engine::World& w, engine::Pos from, std::string_view from_list, engine::Pos to,
              std::string_view to_list) {
  const engine::NodeMeta* src = w.find_meta(from);
  const engine::InventoryList* list = src ? src->inventory().find_list(from_list) : nullptr;
  if (!list) return false;
  int slot = 0;
  while (slot < list->size() && list->stacks[size_t(slot)].empty()) ++slot;
  if (slot == list->size()) return false;
  const engine::ItemStack& stack = list->stacks[size_t(slot)];
  // A worn tool goes in one piece; anything else one item at a time, wear and metadata kept.
  const bool whole = stack.wear() > 0;
  const engine::ItemStack item = whole ? stack : stack.peek(1);
  const engine::NodeMeta* dst = w.find_meta(to);
  if (!dst || !dst->inventory().room_for_item(to_list, item)) return false;
  engine::ItemStack rest = stack;
  if (whole)
    rest.clear();
  else
    rest.take(1);
  w.meta(to)->inventory().add_item(to_list, item);
  w.meta(from)->inventory().set_stack(from_list, slot, rest);
  return true;
}

bool serve(engine::World& w, engine::Pos hopper, const std::string& owner, engine::Pos other,
           Side side) {
  const Kind k = kind_of(w, read_node(w, other).content);
  const char* list = list_for(k, side);
  if (!list || !may_serve(w, k, other, owner)) return false;
  if (side == Side::above) return transfer(w, other, list, hopper, "main");
  return transfer(w, hopper, "main", other, list);
}

}  // namespace glimbor
