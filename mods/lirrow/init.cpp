/*
 * Saves and drops a player's container when he leaves, and saves all that remain in memory at
 * shutdown.
 */
#include "mods/lirrow/lirrow.h"

namespace lirrow {

void load(engine::Loader& l) {
  l.register_on_leaveplayer(
      [](engine::World& w, engine::ObjectHandle player, bool) { finish(w, player.player_name()); });
  l.register_on_shutdown([](engine::World& w) {
    for (const auto& [id, container] : state(w).data) save(w, id);
  });
}

}  // namespace lirrow
