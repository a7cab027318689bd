#pragma once
// The HUD-bar service: bar types registered at load, drawn for each player as HUD elements (an
// icon, a bar and a text "<label>: <value>" as the type's format says), shown or hidden. Calls
// for a player who is not here, or whose bar was not set up, are ignored.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/object_handle.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace sprock {

void load(engine::Loader& l);

struct Images {
  std::string icon;
  std::string bar;
};

struct BarType {
  int text_color = 0xFFFFFF;
  std::string label;
  Images images;
  double start_value = 0;
  double max = 0;
  bool start_hidden = false;
  // "%s" stands for the label, "%d" for the whole value, "%%" for a percent sign; nothing
  // else is read from it.
  std::string format = "%s: %d";
  int index = 0;  // its place in the stack of bars
};

// One player's bar.
struct PlayerBar {
  double value = 0;
  double max = 0;
  bool hidden = false;
  std::vector<int> elements;  // HUD ids while shown: icon, bar, text
};

struct State {
  std::map<std::string, BarType, std::less<>> types;
  std::map<std::string, std::map<std::string, PlayerBar, std::less<>>, std::less<>> players;
};
State& state(engine::World& w);

void register_hudbar(engine::Loader& l, const std::string& id, int text_color,
                     const std::string& label, const Images& images, double start_value, double max,
                     bool start_hidden, const std::string& format);
// Sets the bar up for a player who has just joined; no maximum keeps the registered one.
void init_hudbar(engine::World& w, engine::ObjectHandle player, const std::string& id,
                 std::optional<double> value, std::optional<double> max, bool hidden);
void change_hudbar(engine::World& w, engine::ObjectHandle player, const std::string& id,
                   double value);
void hide_hudbar(engine::World& w, engine::ObjectHandle player, const std::string& id);
void unhide_hudbar(engine::World& w, engine::ObjectHandle player, const std::string& id);

// The bar's text: the format with the label and the value as a whole number.
std::string bar_text(const BarType& type, double value);

}  // namespace sprock
