/*
 * Keeps who lies in which bed and switches a player between lying and standing. The lying entry,
 * the attached flag and the animation change together, so get_up must undo all that on_rightclick
 * sets.
 */
#include "mods/dorvane/dorvane.h"
#include "mods/dorvane/units.h"
#include "mods/grundel/player.h"

namespace dorvane {

namespace {

void get_up(engine::World& w, engine::ObjectHandle player, const std::string& name) {
  w.package_state<State>().lying.erase(name);
  grundel::player_attached(w)[name] = false;
  grundel::player_set_animation(w, player, "stand");
}

}  // namespace

void on_rightclick(engine::World& w, engine::Pos pos, engine::ObjectHandle clicker) {
  if (!clicker.valid() || !clicker.is_player()) return;
  const std::string name = clicker.player_name();
  State& st = w.package_state<State>();
  // A click on any bed gets a lying player up; it does not move him to that bed.
  if (st.lying.count(name)) {
    get_up(w, clicker, name);
    return;
  }
  st.lying[name] = pos;
  grundel::player_attached(w)[name] = true;
  grundel::player_set_animation(w, clicker, "lay");
}

bool is_lying(engine::World& w, const std::string& player) {
  return w.package_state<State>().lying.count(player) > 0;
}

void load_sleep(engine::Loader& l) {
  l.register_on_leaveplayer([](engine::World& w, engine::ObjectHandle player, bool) {
    const std::string name = player.player_name();
    // Players who are not lying keep their attached flag and animation untouched.
    if (is_lying(w, name)) get_up(w, player, name);
  });
}

}  // namespace dorvane
