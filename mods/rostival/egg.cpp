// Creature items: an item named as its creature that places the creature, with the state a
// capture saved in it.
#include <utility>

#include "engine/content/registry.h"
#include "mods/rostival/mob_inner.h"
#include "mods/rostival/units.h"

namespace pemdrow {

namespace {

std::optional<engine::ItemStack> place(engine::World& w, const std::string& name,
                                       engine::ItemStack stack, engine::ObjectHandle placer,
                                       const engine::PointedThing& pointed) {
  if (pointed.type != engine::PointedThing::Type::node) return std::nullopt;
  const engine::Pos cell = pointed.under + engine::Pos{0, 1, 0};
  const std::optional<engine::Node> n = w.get_node_if_loaded(cell);
  if (!n || n->content == engine::CONTENT_IGNORE) return std::nullopt;
  if (n->content != engine::CONTENT_AIR && !w.def(*n).buildable_to) return std::nullopt;
  const std::string who = placer.player_name();
  if (w.is_protected(cell, who)) {
    w.report_protection_violation(cell, who);
    return std::nullopt;
  }
  const MobDef* def = mob_def(w, name);
  const engine::Aabb box = def ? def->collisionbox : engine::Aabb{};
  // The creature stands in the cell, its feet on the pointed node.
  const engine::Vec3 at = resting_pos(pointed.under, box);
  // The item's saved state is outside input; the creature reads it as data only.
  const engine::ObjectHandle h = w.spawn_entity(at, name, stack.meta().get_string(item_data_key));
  if (!h.valid()) return std::nullopt;
  if (!w.is_creative(who)) stack.take(1);
  return stack;
}

}  // namespace

void register_egg(engine::Loader& l, std::string name, std::string description, std::string image,
                  int addegg, bool no_creative) {
  (void)addegg;
  (void)no_creative;
  engine::ItemDef d;
  d.description = std::move(description);
  d.inventory_image = std::move(image);
  const std::string full = l.full_name(name);
  d.on_place = [full](engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                      const engine::PointedThing& pointed) {
    return place(w, full, std::move(stack), placer, pointed);
  };
  l.register_craftitem(std::move(name), std::move(d));
}

}  // namespace pemdrow
