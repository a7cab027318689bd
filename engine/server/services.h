#pragma once
// The replaceable service slots. A package reads a slot at load and replaces it, wrapping what
// it found:
//   auto prev = l.services().node_drop;
//   l.services().node_drop = [prev](World& w, Pos p, const auto& drops, ObjectHandle d) {
//     ...; prev(w, p, drops, d); };
// The engine installs the defaults before any package loads (install_default_services).
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/vec.h"
#include "engine/inventory/itemstack.h"
#include "engine/objects/object_handle.h"

namespace engine {

class World;

struct Services {
  // Gives the drops of a dug node. Default: into the digger's "main" list, throwing what does
  // not fit at the position; without a digger everything is thrown there.
  std::function<void(World&, Pos, const std::vector<ItemStack>&, ObjectHandle digger)> node_drop;
  // Every thrown item ends here. Default: nothing is thrown (an invalid handle).
  std::function<ObjectHandle(World&, Vec3, const ItemStack&)> throw_item;
  // Default: nothing is protected.
  std::function<bool(World&, Pos, std::string_view player_name)> is_protected;
  // Default: the `creative_mode` setting.
  std::function<bool(World&, std::string_view player_name)> is_creative;
};

void install_default_services(Services& s);

}  // namespace engine
