/*
 * Keeps each player's HUD bars in the world's package state and mirrors them as HUD elements.
 * Types are registered first; init_hudbar then makes a player's bar from a type, and the change,
 * hide and unhide calls look that bar up again. The list of element ids doubles as the mark that a
 * bar is drawn, so values set while it is empty wait for the next show. Leaving erases the
 * player's bars, and they must be set up again after a new join.
 */
#include <algorithm>
#include <cmath>

#include "engine/server/hud.h"
#include "mods/sprock/sprock.h"

namespace sprock {

namespace {

constexpr double kBarStep = 24;  // pixels between two stacked bars

// Null covers every case the callers ignore. init_hudbar makes bars only for registered types,
// which is why callers can use types.at(id) on a hit.
PlayerBar* bar_of(engine::World& w, engine::ObjectHandle player, const std::string& id) {
  const std::string name = player.player_name();
  if (name.empty() || !w.player_record(name)) return nullptr;
  State& st = state(w);
  auto p = st.players.find(name);
  if (p == st.players.end()) return nullptr;
  auto b = p->second.find(id);
  return b == p->second.end() ? nullptr : &b->second;
}

// Halves round up: 99.6 gives 100 and -2.5 gives -2. The clamp comes before the cast because
// converting a double outside the integer's range is undefined.
long long whole(double v) {
  return std::isfinite(v) ? (long long)std::clamp(std::floor(v + 0.5), -1e15, 1e15) : 0;
}

// The bar image repeated value / max x 20 half-images.
int bar_number(const PlayerBar& b) {
  // A maximum of zero or less shows an empty bar and avoids the division.
  if (b.max <= 0) return 0;
  return int(std::clamp(std::floor(b.value / b.max * 20 + 0.5), 0.0, 20.0));
}

// The order matters: show stores the ids in it, and change_hudbar picks bar and text as 1 and 2.
std::vector<engine::HudDef> elements_of(const BarType& t, const PlayerBar& b) {
  // Index 0 gives -86, index 1 gives -110.
  const double y = -(86 + kBarStep * t.index);
  engine::HudDef icon;
  icon.type = "image";
  icon.position = {0.5, 1};
  icon.name = "icon";
  icon.text = t.images.icon;
  icon.offset = {-262, y};
  engine::HudDef bar;
  bar.type = "statbar";
  bar.position = {0.5, 1};
  bar.name = "bar";
  bar.text = t.images.bar;
  bar.number = bar_number(b);
  bar.item = 20;
  bar.offset = {-240, y};
  engine::HudDef text;
  text.type = "text";
  text.position = {0.5, 1};
  text.name = "text";
  text.text = bar_text(t, b.value);
  text.number = t.text_color;
  text.offset = {-150, y + 1};
  return {icon, bar, text};
}

void show(engine::World& w, const std::string& player, const BarType& t, PlayerBar& b) {
  if (!b.elements.empty()) return;
  for (const engine::HudDef& d : elements_of(t, b)) b.elements.push_back(w.hud_add(player, d));
}

// Clearing the ids is what lets show draw the bar again.
void remove(engine::World& w, const std::string& player, PlayerBar& b) {
  for (int id : b.elements) w.hud_remove(player, id);
  b.elements.clear();
}

void on_leave(engine::World& w, engine::ObjectHandle player, bool) {
  state(w).players.erase(player.player_name());
}

}  // namespace

State& state(engine::World& w) {
  return w.package_state<State>();
}

std::string bar_text(const BarType& type, double value) {
  std::string out;
  const std::string& f = type.format;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size()) {
      const char c = f[i + 1];
      if (c == 's' || c == 'd' || c == '%') {
        out += c == 's' ? type.label : c == 'd' ? std::to_string(whole(value)) : "%";
        // Steps onto the letter; the loop's own step then passes it.
        ++i;
        continue;
      }
    }
    out += f[i];
  }
  return out;
}

void register_hudbar(engine::Loader& l, const std::string& id, int text_color,
                     const std::string& label, const Images& images, double start_value, double max,
                     bool start_hidden, const std::string& format) {
  State& st = state(l.world());
  BarType t{text_color, label, images, start_value, max, start_hidden, format, 0};
  auto it = st.types.find(id);
  // Registering an id again keeps its place in the stack. A new id takes the count before it is
  // inserted, so the first gets 0.
  t.index = it != st.types.end() ? it->second.index : int(st.types.size());
  st.types[id] = std::move(t);
}

void init_hudbar(engine::World& w, engine::ObjectHandle player, const std::string& id,
                 std::optional<double> value, std::optional<double> max, bool hidden) {
  const std::string name = player.player_name();
  State& st = state(w);
  auto t = st.types.find(id);
  if (name.empty() || !w.player_record(name) || t == st.types.end()) return;
  PlayerBar& b = st.players[name][id];
  // Without this a repeated setup would find old ids, and show would leave the old drawing in
  // place.
  remove(w, name, b);
  b.value = value.value_or(t->second.start_value);
  b.max = max.value_or(t->second.max);
  b.hidden = hidden;
  if (!hidden) show(w, name, t->second, b);
}

void change_hudbar(engine::World& w, engine::ObjectHandle player, const std::string& id,
                   double value) {
  PlayerBar* b = bar_of(w, player, id);
  if (!b) return;
  b->value = value;
  // A hidden bar has no elements; its new value is already stored for unhide_hudbar.
  if (b->elements.size() != 3) return;
  const BarType& t = state(w).types.at(id);
  const auto defs = elements_of(t, *b);
  const std::string name = player.player_name();
  // The icon does not depend on the value, so only two elements are sent.
  w.hud_change(name, b->elements[1], defs[1]);
  w.hud_change(name, b->elements[2], defs[2]);
}

void hide_hudbar(engine::World& w, engine::ObjectHandle player, const std::string& id) {
  PlayerBar* b = bar_of(w, player, id);
  if (!b) return;
  b->hidden = true;
  remove(w, player.player_name(), *b);
}

void unhide_hudbar(engine::World& w, engine::ObjectHandle player, const std::string& id) {
  PlayerBar* b = bar_of(w, player, id);
  if (!b) return;
  b->hidden = false;
  show(w, player.player_name(), state(w).types.at(id), *b);
}

void load(engine::Loader& l) {
  l.register_on_leaveplayer(on_leave);
}

}  // namespace sprock
