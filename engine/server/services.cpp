/*
 * Fills the service slots with the engine's own answers; node_drop passes what it cannot store to
 * whatever throw_item holds at that moment, so a package's replacement receives those drops too.
 */
#include "engine/server/services.h"

#include "engine/core/settings.h"
#include "engine/inventory/inventory.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

ObjectHandle throw_through_slot(World& w, Vec3 pos, const ItemStack& stack) {
  // Checked because calling an empty std::function throws.
  auto& slot = w.impl().services->throw_item;
  return slot ? slot(w, pos, stack) : ObjectHandle{};
}

}  // namespace

void install_default_services(Services& s) {
  s.node_drop = [](World& w, Pos p, const std::vector<ItemStack>& drops, ObjectHandle digger) {
    Inventory* inv = digger.valid() ? digger.get_inventory() : nullptr;
    for (const ItemStack& drop : drops) {
      if (drop.empty()) continue;
      // If 3 of 5 items fit, the other 2 are thrown; without an inventory the whole drop is.
      ItemStack left = inv ? inv->add_item("main", drop) : drop;
      if (!left.empty()) throw_through_slot(w, Vec3(p), left);
    }
  };
  s.throw_item = [](World&, Vec3, const ItemStack&) { return ObjectHandle{}; };
  s.is_protected = [](World&, Pos, std::string_view) { return false; };
  s.is_creative = [](World& w, std::string_view) {
    return w.settings().get_bool("creative_mode").value_or(false);
  };
}

}  // namespace engine
