/*
 * Loads the creative inventory and, if creative mode is on at load, adds the creative hand, the
 * rule that placing uses up no item and the drop rule. The inventory part is set up in either
 * case, since its callbacks read the setting themselves.
 */
#include "engine/content/defs.h"
#include "engine/inventory/inventory.h"
#include "engine/server/services.h"
#include "mods/mordak/mordak.h"
#include "mods/mordak/units.h"

namespace mordak {

namespace {

void register_creative_hand(engine::Loader& l) {
  engine::ItemDef hand;
  hand.type = engine::ItemType::none;
  hand.wield_image = "wieldhand.png";
  hand.wield_scale = {1, 1, 2.5};
  hand.range = 10;
  engine::ToolCapabilities caps;
  caps.full_punch_interval = 0.5;
  caps.max_drop_level = 3;
  for (const char* g : {"crumbly", "cracky", "snappy", "choppy", "oddly_breakable_by_hand"})
    caps.groupcaps[g] = {{{1, 0.5}, {2, 0.5}, {3, 0.5}}, 0, 3};
  caps.damage_groups["fleshy"] = 10;
  hand.tool_capabilities = caps;
  l.register_item("", std::move(hand));
}

// A player gets one of each dropped item it does not have yet; nobody else gets anything.
void give_missing_drops(engine::World&, engine::Pos, const std::vector<engine::ItemStack>& drops,
                        engine::ObjectHandle digger) {
  if (!digger.is_player()) return;
  engine::Inventory* inv = digger.get_inventory();
  if (!inv) return;
  for (const engine::ItemStack& drop : drops) {
    if (drop.empty()) continue;
    // Looked up again for each drop, so a list with two cobbles gives one: the second finds the
    // first already added. With "main" full, add_item has no place for it and the item is not
    // given.
    const engine::ItemStack one(drop.name(), 1);
    if (!inv->contains_item("main", one)) inv->add_item("main", one);
  }
}

}  // namespace

void load(engine::Loader& l) {
  load_inventory(l);
  // Read once, here: changing the setting later neither adds nor removes what follows.
  if (!mordak_inventory::creative_mode(l.world())) return;
  register_creative_hand(l);
  l.register_on_placenode([](engine::World&, engine::Pos, engine::Node, engine::ObjectHandle,
                             engine::Node, const engine::ItemStack&,
                             const engine::PointedThing&) { return true; });
  l.services().node_drop = give_missing_drops;
}

}  // namespace mordak
