// Page "waypoints": five saved positions per player, each shown as a HUD marker while it is
// switched on. The set lives in the per-player storage under "waypoints"; the marker handles
// only while the player is online.
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "engine/core/value.h"
#include "engine/core/window.h"
#include "engine/map/block.h"
#include "engine/server/hud.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"
#include "mods/lirrow/lirrow.h"

namespace gannock {

namespace {

using engine::Value;

constexpr int kWaypoints = 5;
// A name is saved and drawn on every page: it is kept short.
constexpr size_t kNameMax = 128;
constexpr double kIcon = 0.7;

struct Colour {
  int rgb;
  const char* label;
};
// The saved "color" counts from 1 into this table, so readers subtract 1. The first row is the
// default for a missing or unusable value.
constexpr Colour kColours[kWaypoints] = {{0xD0D0D0, "Black"},
                                         {0xF1D32C, "Yellow"},
                                         {0xDD0000, "Red"},
                                         {0x2CF136, "Green"},
                                         {0x2C4DF1, "Blue"}};

// Per online player: the marker on screen and whether the name field is open, per waypoint.
struct Marker {
  // The id given by `hud_add`, needed to remove the marker later; empty while none is shown.
  std::optional<int> hud;
  bool edit = false;
};
using Temp = std::array<Marker, kWaypoints>;
struct WaypointState {
  std::map<std::string, Temp, std::less<>> players;
};

// Creates a blank set at first use. References into the map stay good while other players are
// added, but not past the erase in `on_leave`.
Temp& temp(engine::World& w, const std::string& player) {
  return w.package_state<WaypointState>().players[player];
}

// The result refers to the stored set itself, so writing through it changes what is saved for the
// player.
Value& waypoint_set(engine::World& w, const std::string& player) {
  return lirrow::get(w, player, {"waypoints"});
}

// ---- saved values, checked on every use ----

std::optional<int> whole_in_range(const Value& v, int lo, int hi) {
  std::optional<double> n = v.to_number();
  // Comparing with the floor refuses fractions and NaN, and the bounds refuse infinities. Both
  // tests come before the cast, which would be undefined for a number too large for int. With the
  // range 1 to 5, 2.5 and 9 give nothing and 3 gives 3.
  if (!n || *n != std::floor(*n) || *n < lo || *n > hi) return std::nullopt;
  return int(*n);
}

std::optional<int> selected(const Value& set) {
  return whole_in_range(set["selected"], 1, kWaypoints);
}

// Absent (nil) unless the entry is a table.
Value entry(const Value& set, int i) {
  const Value& e = set.get(Value(i));
  return e.is_table() ? e : Value();
}

// A missing value or one that is no boolean, such as the text "yes", reads as false.
bool flag(const Value& e, std::string_view key) {
  return e[key].to_bool().value_or(false);
}

int colour_index(const Value& e) {
  return whole_in_range(e["color"], 1, kWaypoints).value_or(1);
}

engine::Vec3 world_pos(const Value& e) {
  const Value& p = e["world_pos"];
  engine::Vec3 out;
  double* axes[] = {&out.x, &out.y, &out.z};
  const char* keys[] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    std::optional<double> n = p[keys[k]].to_number();
    // One bad coordinate discards the whole position: x = 1e300 with y = 1 and z = 1 gives
    // (0,0,0), not a mix of good and default axes.
    if (!n || !std::isfinite(*n) || *n < engine::MAP_MIN || *n > engine::MAP_MAX + 1.0)
      return {0, 0, 0};
    *axes[k] = std::floor(*n) + 0.0;  // never "-0"
  }
  return out;
}

std::optional<std::string> name_of(const Value& e) {
  std::optional<std::string> n = e["name"].to_string();
  // An empty saved name counts as none, so callers fall back to the default name.
  if (n && n->empty()) return std::nullopt;
  return n;
}

std::string default_name(int i) {
  return gettext("Waypoint") + " " + std::to_string(i);
}

// With coordinates on, a chosen name follows them, as in "(3,9,-2), Mine", but the default name is
// left out. With coordinates off, waypoint 4 without a name reads "Waypoint 4".
std::string label_of(const Value& e, int i) {
  std::optional<std::string> name = name_of(e);
  if (flag(e, "display_pos")) {
    std::string text = engine::pos_to_string(world_pos(e));
    if (name) text += ", " + *name;
    return text;
  }
  return name ? *name : default_name(i);
}

// What a player types stays short, cut at a whole character.
std::string cut_name(std::string_view text) {
  if (text.size() <= kNameMax) return std::string(text);
  // In UTF-8 the bytes after a character's first have the form 10xxxxxx. The loop steps back while
  // the first byte to be dropped is one of these. If a two-byte character fills bytes 127 and 128,
  // the cut moves from 128 to 127 and the whole character goes.
  size_t cut = kNameMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

// ---- markers ----

void update_marker(engine::World& w, const std::string& player, int i) {
  // Brings the screen in line with the saved entry by removing the old marker and adding a new
  // one. Callers must therefore store their changes first.
  const Value e = entry(waypoint_set(w, player), i);
  if (e.is_nil()) return;
  Marker& m = temp(w, player)[size_t(i - 1)];
  // Removal comes before the test of "active", so switching a waypoint off takes the same path as
  // changing its name, colour or place.
  if (m.hud) w.hud_remove(player, *m.hud);
  m.hud.reset();
  if (!flag(e, "active")) return;
  engine::HudDef def;
  def.type = "waypoint";
  def.name = label_of(e, i);
  def.text = "m";
  def.number = kColours[colour_index(e) - 1].rgb;
  def.world_pos = world_pos(e);
  int id = w.hud_add(player, def);
  // A negative id means that no marker was added, and the handle then stays empty so that nothing
  // is removed for it later.
  if (id >= 0) m.hud = id;
}

// ---- the page ----

PageResult waypoints_page(engine::World& w, const std::string& player, const Layout& lay) {
  const Value& set = waypoint_set(w, player);
  Temp& t = temp(w, player);
  const std::optional<int> sel = selected(set);
  // Without a valid selection the page shows waypoint 1, but `sel` stays empty and no tab is
  // highlighted.
  const int i = sel.value_or(1);
  // The number ends each action's field name, which is how `on_fields` learns which waypoint is
  // meant.
  const std::string n = std::to_string(i);
  const Value e = entry(set, i);
  const double fy = lay.formspec_y;
  const double x0 = 1;  // right of the tabs

  engine::Window f;
  f.image(xy(0, fy + 3.5), {8, 4}, "qz_main_inventory.png")
      .image(xy(0, lay.form_header_y - 0.3), {kIcon, kIcon}, "qz_waypoints_icon.png")
      .label(xy(0.8, lay.form_header_y), gettext("Waypoints"));

  for (int j = 1; j <= kWaypoints; ++j) {
    const std::string field = "select_waypoint" + std::to_string(j);
    const engine::WindowXY at = xy(0, fy + (j - 1) * kIcon);
    // The highlight is added ahead of its button so that it lies behind the icon.
    if (sel && *sel == j) f.image(at, {kIcon, kIcon}, "qz_blue_icon_background.png");
    f.image_button(at, {kIcon, kIcon}, "qz_" + std::to_string(j) + "_icon.png", field)
        .tooltip(field, gettext("Select Waypoint #") + std::to_string(j));
  }

  const bool active = flag(e, "active");
  const bool shows_pos = flag(e, "display_pos");
  // Columns are 0.75 apart (0.7 for the icon and a gap of 0.05), so column 2 starts at 1 + 2 *
  // 0.75 = 2.5.
  auto button = [&](int col, const std::string& image, const std::string& field,
                    const std::string& tip) {
    f.image_button(xy(x0 + col * (kIcon + 0.05), fy), {kIcon, kIcon}, image, field)
        .tooltip(field, tip);
  };
  button(0, "qz_waypoint_set_icon.png", "set_waypoint" + n,
         gettext("Set waypoint to current location"));
  button(1, active ? "qz_on_icon.png" : "qz_off_icon.png", "toggle_waypoint" + n,
         gettext(active ? "Make waypoint invisible" : "Make waypoint visible"));
  // The coloured background takes the same place as the button of column 2 and has to come before
  // it.
  f.image(xy(x0 + 2 * (kIcon + 0.05), fy), {kIcon, kIcon},
          shows_pos ? "qz_green_icon_background.png" : "qz_red_icon_background.png");
  button(2, "qz_xyz_icon.png", "toggle_display_pos" + n,
         gettext(shows_pos ? "Disable display of waypoint coordinates"
                           : "Enable display of waypoint coordinates"));
  button(3, "qz_circular_arrows_icon.png", "toggle_color" + n,
         gettext("Change color of waypoint display"));
  button(4, "qz_pencil_icon.png", "rename_waypoint" + n, gettext("Edit waypoint name"));

  f.label(xy(x0, fy + 0.9), gettext(active ? "Waypoint active" : "Waypoint inactive"));

  const std::string name = name_of(e).value_or(default_name(i));
  if (t[size_t(i - 1)].edit) {
    const std::string ok = "confirm_rename" + n;
    f.field(xy(x0 + 0.3, fy + 1.55), {4, 0.5}, "rename_box" + n, "", name)
        .image_button(xy(x0 + 4.4, fy + 1.4), {kIcon, kIcon}, "qz_ok_icon.png", ok)
        .tooltip(ok, gettext("Finish editing"));
  }
  f.label(xy(x0, fy + 2.1), gettext("World position:") + " " + engine::pos_to_string(world_pos(e)))
      .label(xy(x0, fy + 2.5), gettext("Name:") + " " + name)
      .label(xy(x0, fy + 2.9),
             gettext("HUD text color:") + " " + gettext(kColours[colour_index(e) - 1].label));
  return {f.str()};
}

// ---- events ----

// The inventory window only; never "handled", so every package sees each submission.
bool on_fields(engine::World& w, engine::ObjectHandle player, const std::string& formname,
               const engine::Fields& fields) {
  if (!formname.empty()) return false;
  const std::string name = player.player_name();
  // Leaves before `temp` is called, which would otherwise create state for a player without a
  // record.
  if (!w.player_record(name)) return false;
  Value& set = waypoint_set(w, name);
  Temp& t = temp(w, name);
  // The lowest number with a matching field wins and ends the loop. Several actions for that
  // number are carried out together, in the order of the tests below and not in that of the
  // fields.
  for (int i = 1; i <= kWaypoints; ++i) {
    const std::string n = std::to_string(i);
    bool matched = false, update = false;
    Value e = entry(set, i);
    // Every action but selecting and opening the name field makes the entry.
    auto touch = [&] {
      // `entry` also gives nil for a saved value that is no table, so such a value is replaced by
      // a fresh record here.
      if (e.is_nil()) e = Value::table();
      matched = update = true;
    };
    // Selecting changes only what the page shows, so the marker is not rebuilt.
    if (engine::field(fields, "select_waypoint" + n)) {
      set["selected"] = i;
      matched = true;
    }
    if (engine::field(fields, "toggle_waypoint" + n)) {
      touch();
      e["active"] = !flag(e, "active");
    }
    if (engine::field(fields, "set_waypoint" + n)) {
      touch();
      const engine::Vec3 p = player.get_pos();
      Value pos = Value::table();
      pos["x"] = std::floor(p.x) + 0.0;  // never "-0"
      pos["y"] = std::floor(p.y) + 0.0;
      pos["z"] = std::floor(p.z) + 0.0;
      e["world_pos"] = pos;
    }
    if (engine::field(fields, "rename_waypoint" + n)) {
      t[size_t(i - 1)].edit = true;
      matched = true;
    }
    if (engine::field(fields, "toggle_display_pos" + n)) {
      touch();
      e["display_pos"] = !flag(e, "display_pos");
    }
    if (engine::field(fields, "toggle_color" + n)) {
      touch();
      // Steps through 1 to 5 and back: 1 % 5 + 1 = 2, and 5 % 5 + 1 = 1. An unusable colour reads
      // as 1 and so becomes 2.
      e["color"] = colour_index(e) % kWaypoints + 1;
    }
    if (engine::field(fields, "confirm_rename" + n)) {
      touch();
      t[size_t(i - 1)].edit = false;
      // A missing text field is treated like an empty one: the name is erased and the default
      // shows again.
      const std::string* text = engine::field(fields, "rename_box" + n);
      if (text && !text->empty())
        e["name"] = cut_name(*text);
      else
        e.erase("name");
    }
    if (!matched) continue;
    // A new entry exists only in `e` until this line, and `update_marker` reads the saved set, so
    // the store must come first. The nil test keeps selecting and opening the name field from
    // making an entry.
    if (!e.is_nil()) set.set(Value(i), e);
    if (update) update_marker(w, name, i);
    set_inventory_formspec(w, name, "waypoints");
    break;
  }
  return false;
}

void on_join(engine::World& w, engine::ObjectHandle player) {
  const std::string name = player.player_name();
  waypoint_set(w, name);
  // Old handles are dropped before the markers are made; otherwise `update_marker` would try to
  // remove ids from an earlier session.
  temp(w, name) = Temp{};
  for (int i = 1; i <= kWaypoints; ++i) update_marker(w, name, i);
}

// Only the handles and the open name fields are dropped; the saved set is not touched, and
// `on_join` rebuilds the markers from it.
void on_leave(engine::World& w, engine::ObjectHandle player, bool) {
  w.package_state<WaypointState>().players.erase(player.player_name());
}

}  // namespace

void load_waypoints(engine::Loader& l) {
  // The page name has to match the one `on_fields` passes to `set_inventory_formspec` when it
  // shows the page again.
  register_page(l, "waypoints", {waypoints_page});
  register_button(
      l, "waypoints",
      {.image = "qz_waypoints_icon.png", .tooltip = gettext("Waypoints"), .hide_lite = true});
  l.register_on_player_receive_fields(on_fields);
  l.register_on_joinplayer(on_join);
  l.register_on_leaveplayer(on_leave);
}

}  // namespace gannock
