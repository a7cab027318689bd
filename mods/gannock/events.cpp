// The interface's own events: a player's join and the inventory window's submissions.
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

void on_join(engine::World& w, engine::ObjectHandle player) {
  const std::string name = player.player_name();
  PlayerState& ps = player_state(w, name);
  ps.activefilter.clear();
  ps.current_searchbox.clear();
  ps.current_index = 1;
  ps.active_search_direction = "recipe";
  make_refill_inventory(w, name);
}

}  // namespace

void load_events(engine::Loader& l) {
  l.register_on_joinplayer(on_join);
}

}  // namespace gannock
