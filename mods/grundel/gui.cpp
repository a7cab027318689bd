#include <string>

#include "engine/core/window.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// The first row of "main" (the hotbar) sits at this height; the other three rows a little
// below it.
constexpr double hotbar_y = 4.25;

std::string make_survival_form() {
  const engine::WindowInv me = engine::WindowInv::current_player();
  engine::Window f = gui_window_start({8, 8.5});
  f.add(gui_player_main(hotbar_y, 5.5))
      .list(me, "craft", {1.75, 0.5}, {3, 3})
      .list(me, "craftpreview", {5.75, 1.5}, {1, 1})
      // The arrow texture points up; a quarter turn makes it point from the grid to the result.
      .image({4.75, 1.5}, {1, 1}, "gui_furnace_arrow_bg.png^[transformR270")
      .listring(me, "main")
      .listring(me, "craft")
      .add_built(get_hotbar_bg(0, hotbar_y));
  return f.str();
}

}  // namespace

std::string get_hotbar_bg(double x, double y) {
  engine::Window out;
  for (int i = 0; i < 8; ++i) out.image({x + i, y}, {1, 1}, "gui_hb_bg.png");
  return out.str();
}

engine::Window gui_window_start(engine::WindowXY size) {
  engine::Window w;
  w.size(size).add_built(gui_bg).add_built(gui_bg_img).add_built(gui_slots);
  return w;
}

engine::Window gui_player_main(double hotbar_y, double rest_y) {
  const engine::WindowInv me = engine::WindowInv::current_player();
  engine::Window w;
  w.list(me, "main", {0, hotbar_y}, {8, 1}).list(me, "main", {0, rest_y}, {8, 3}, 8);
  return w;
}

const std::string& gui_survival_form(engine::World& w) {
  return w.package_state<State>().gui_survival_form;
}

void load_gui(engine::Loader& l) {
  l.world().package_state<State>().gui_survival_form = make_survival_form();
}

}  // namespace grundel
