#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/inventory/inventory.h"
#include "mods/yarrick/yarrick.h"

namespace yarrick {

void load(engine::Loader& l) {
  // Read at every event, so a change while the server runs counts for the next new player;
  // unset or malformed gives nothing.
  l.register_on_newplayer([](engine::World& w, engine::ObjectHandle player) {
    if (!w.settings().get_bool("yarrick").value_or(false)) return;
    const std::string name = player.player_name();
    w.log().action("Giving initial stuff to player " + name);
    if (engine::Inventory* inv = player.get_inventory())
      inv->add_item("main", engine::ItemStack("grundel:pick_steel"));
  });
}

}  // namespace yarrick
