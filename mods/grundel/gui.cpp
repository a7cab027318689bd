#include <string>

#include "engine/core/strings.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// The first row of "main" (the hotbar) sits at this height; the other three rows a little
// below it.
constexpr double hotbar_y = 4.25;

std::string make_survival_form() {
  std::string f = gui_window_start("8,8.5");
  f += gui_player_main(hotbar_y, 5.5);
  f += "list[current_player;craft;1.75,0.5;3,3;]";
  f += "list[current_player;craftpreview;5.75,1.5;1,1;]";
  // The arrow texture points up; a quarter turn makes it point from the grid to the result.
  f += "image[4.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]";
  f += "listring[current_player;main]";
  f += "listring[current_player;craft]";
  f += get_hotbar_bg(0, hotbar_y);
  return f;
}

}  // namespace

std::string get_hotbar_bg(double x, double y) {
  std::string out;
  const std::string ys = engine::number_to_string(y);
  for (int i = 0; i < 8; ++i) {
    out += "image[";
    out += engine::number_to_string(x + i);
    out += ",";
    out += ys;
    out += ";1,1;gui_hb_bg.png]";
  }
  return out;
}

std::string gui_window_start(const std::string& size) {
  return "size[" + size + "]" + gui_bg + gui_bg_img + gui_slots;
}

std::string gui_player_main(double hotbar_y, double rest_y) {
  return "list[current_player;main;0," + engine::number_to_string(hotbar_y) + ";8,1;]" +
         "list[current_player;main;0," + engine::number_to_string(rest_y) + ";8,3;8]";
}

const std::string& gui_survival_form(engine::World& w) {
  return w.package_state<State>().gui_survival_form;
}

void load_gui(engine::Loader& l) {
  l.world().package_state<State>().gui_survival_form = make_survival_form();
}

}  // namespace grundel
