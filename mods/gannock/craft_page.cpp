// Page "craft": the player's craft grid and result, the shared trash and, for creative
// players, the refill slot.
#include "engine/core/window.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

PageResult craft_page(engine::World& w, const std::string& player, const Layout& lay) {
  const engine::WindowInv me = engine::WindowInv::current_player();
  const double fy = lay.formspec_y;
  engine::Window f;
  f.label({0, lay.form_header_y}, "Crafting")
      .image(xy(2, fy), {5, 3}, "qz_crafting_form.png")
      .list(me, "craft", xy(2, fy), {3, 3})
      .list(me, "craftpreview", xy(6, fy + 1), {1, 1})
      .label(xy(0, fy - 0.1), gettext("Trash:"))
      .list(engine::WindowInv::detached("trash"), "main", xy(0, fy + 0.35), {1, 1})
      // The window puts the main list here.
      .image(xy(0, fy + 3.5), {8, 4}, "qz_main_inventory.png")
      .listring(me, "craft")
      .listring(me, "main");
  if (is_creative(w, player) && player_state(w, player).has_refill) {
    // Where the window draws the single-slot backdrop for creative players.
    f.label(xy(0, fy + 1.5), gettext("Refill:"))
        .list(engine::WindowInv::detached(refill_inventory_name(player)), "main", xy(0, fy + 2),
              {1, 1});
  }
  return {f.str()};
}

}  // namespace

void load_craft_page(engine::Loader& l) {
  register_page(l, "craft", {craft_page});
}

}  // namespace gannock
