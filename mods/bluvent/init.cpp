/*
 * Keeps a HUD bar in step with each player's armor record. A join computes the value and creates
 * the bar; after that a global step recomputes it about once a second for players marked active,
 * and shows or hides the bar. Both go through the same path: the record's summed wear and count
 * become a percentage stored by name, which is then rounded for display. Joining sets the active
 * flag and leaving clears it, so the step skips players whose join callback has not run.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "mods/bluvent/bluvent.h"
#include "mods/ferrovel/ferrovel.h"
#include "mods/sprock/sprock.h"

namespace bluvent {

namespace {

constexpr const char* kBar = "armor";

// While autohide is on: hidden when nothing is worn and the value is 0.
bool hidden(engine::World& w, const std::string& name) {
  State& st = state(w);
  if (!st.autohide) return false;
  double count = 0;
  if (w.package_present("ferrovel")) {
    const auto& def = armor::state(w).def;
    auto it = def.find(name);
    if (it != def.end()) count = it->second.count;
  }
  // Both must be zero: if the record is gone but an older value is still stored, the bar stays
  // visible.
  return count == 0 && st.armor[name] == 0;
}

void on_join(engine::World& w, engine::ObjectHandle player) {
  State& st = state(w);
  const std::string name = player.player_name();
  if (st.enable_damage) {
    if (!get_armor(w, player))
      w.log().error("[bluvent] Call to bluvent.get_armor in custom_hud returned with false!");
    // When the read failed, a value stored earlier is used if there is one, otherwise 0.
    auto it = st.armor.find(name);
    const double value = it == st.armor.end() ? 0 : it->second;
    sprock::init_hudbar(w, player, kBar, shown_value(value), std::nullopt, hidden(w, name));
  }
  st.player_active[name] = true;
}

void on_leave(engine::World& w, engine::ObjectHandle player, bool) {
  state(w).player_active[player.player_name()] = false;
}

void bar_step(engine::World& w, double dtime) {
  State& st = state(w);
  st.timer += dtime;
  if (st.timer <= st.tick || !st.enable_damage) return;
  // Restarts from zero and drops the overshoot, so updates are slightly more than one tick apart.
  st.timer = 0;
  for (engine::ObjectHandle player : w.connected_players()) {
    const std::string name = player.player_name();
    auto active = st.player_active.find(name);
    if (active == st.player_active.end() || !active->second) continue;
    if (!get_armor(w, player))
      w.log().error("[bluvent] Call to bluvent.get_armor in globalstep returned with false!");
    const double value = st.armor[name];  // 0 stored when there is none
    if (hidden(w, name)) {
      sprock::hide_hudbar(w, player, kBar);
    } else {
      // The value is set before the bar is unhidden, so it does not reappear with an old number.
      sprock::change_hudbar(w, player, kBar, shown_value(value));
      sprock::unhide_hudbar(w, player, kBar);
    }
  }
}

}  // namespace

State& state(engine::World& w) {
  return w.package_state<State>();
}

int shown_value(double value) {
  return int(std::floor(value + 0.5));
}

// The result is the unworn share of a full set's wear, times the share of pieces worn. A full set
// is 4 pieces, or 5 when exactly 5 are worn. Two pieces with a summed wear of 65535 give (262140 -
// 65535) / 262140 = 0.75, times 2 * 100 / 4, so 37.5, shown as 38. A result that is not finite is
// stored as 0.
void set_armor(engine::World& w, std::string_view player, double wear, double count) {
  const double m = count == 5 ? 5 : 4;
  double value = 0;
  if (!(wear == 0 && count == 0)) value = (m * 65535 - wear) / (m * 65535) * count * 100 / m;
  // Non-armor items in the slots can push the sums past the bar's maximum.
  state(w).armor[std::string(player)] = std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0;
}

// On false the stored value is left as it was, so callers go on with the last one.
bool get_armor(engine::World& w, engine::ObjectHandle player) {
  const std::string name = player.player_name();
  if (name.empty() || !player.valid() || !w.package_present("ferrovel")) return false;
  const auto& def = armor::state(w).def;
  auto it = def.find(name);
  if (it == def.end()) return false;
  set_armor(w, name, it->second.state, it->second.count);
  return true;
}

void load(engine::Loader& l) {
  engine::World& w = l.world();
  State& st = state(w);
  // Unset reads as the engine's default, on.
  st.enable_damage = w.settings().get_bool("enable_damage").value_or(true);
  sprock::register_hudbar(l, kBar, 0xFFFFFF, "Armor", {"bluvent_icon.png", "bluvent_bar.png"}, 0,
                          100, st.autohide, "%s: %d%%");
  l.register_on_joinplayer(on_join);
  l.register_on_leaveplayer(on_leave);
  l.register_globalstep(bar_step);
  // The version check: one step after load the armor record table must be there.
  w.after(0, [](engine::World& w) {
    if (w.package_present("ferrovel")) return;
    w.after(2, [](engine::World& w) {
      w.chat_send_all("#Lantivar: Please update your version of ferrovel");
      state(w).HUD_SHOW_ARMOR = false;
    });
  });
}

}  // namespace bluvent
