/*
 * Runs a furnace as two nodes, one idle and one burning, driven by a periodic action that treats
 * each run as one second. furnace_run takes fuel and source from the node's inventory, moves three
 * timers kept in the metadata, puts out the cooked item, and then writes window, hover text and
 * node name from the result. The permission callbacks guard the same lists against players, and
 * get_item_burntime decides for both sides what counts as fuel. The lists get their sizes in the
 * first run.
 */
#include "mods/grundel/nodes/furnace.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/window.h"
#include "engine/inventory/metadata.h"
#include "engine/server/abm.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/liquid_def.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

constexpr const char* idle_name = "grundel:furnace";
constexpr const char* active_name = "grundel:furnace_active";
constexpr std::pair<const char*, int> list_sizes[] = {{"src", 1}, {"fuel", 1}, {"dst", 4}};

// The slots of the window: the source over the fire over the fuel, the arrow pointing at the
// results, the player's main list below.
constexpr double hotbar_y = 4.25;

std::string window(const std::string& fire, const std::string& arrow) {
  const engine::WindowInv node = engine::WindowInv::context();
  const engine::WindowInv me = engine::WindowInv::current_player();
  engine::Window f = gui_window_start({8, 8.5});
  f.list(node, "src", {2.75, 0.5}, {1, 1})
      .image({2.75, 1.5}, {1, 1}, fire)
      .list(node, "fuel", {2.75, 2.5}, {1, 1})
      .image({3.75, 1.5}, {1, 1}, arrow)
      .list(node, "dst", {4.75, 0.96}, {2, 2})
      .add(gui_player_main(hotbar_y, 5.5))
      .listring(node, "dst")
      .listring(me, "main")
      .listring(node, "src")
      .listring(me, "main")
      .add_built(get_hotbar_bg(0, hotbar_y));
  return f.str();
}

// For the window only: the hover text shows the unclamped figure, such as 200% for a finished item
// waiting for room.
int clamp_percent(int v) {
  return std::clamp(v, 0, 100);
}

// Whole per cent of part in whole (not 0); saved values far out of range cannot overflow.
int percent(double part, double whole) {
  return int(std::clamp(std::floor(part / whole * 100), -1e9, 1e9));
}

bool is_furnace_protected(engine::World& w, engine::Pos pos, engine::ObjectHandle player) {
  return w.is_protected(pos, player.player_name());
}

// How many of `stack` may go into `list`; the empty-furnace hint as a side effect.
int allow_put_into(engine::World& w, engine::Pos pos, const std::string& list,
                   const engine::ItemStack& stack, engine::ObjectHandle player) {
  if (is_furnace_protected(w, pos, player)) return 0;
  if (list == "fuel") {
    if (get_item_burntime(w, stack).time == 0) return 0;
    engine::NodeMeta* m = w.meta(pos);
    if (m && m->inventory().is_empty("src")) m->set_string("infotext", "Furnace is empty");
    return stack.count();
  }
  if (list == "src") return stack.count();
  return 0;
}

bool furnace_empty(engine::World& w, engine::Pos pos) {
  const engine::NodeMeta* m = w.find_meta(pos);
  // Without metadata there are no stored items, so the furnace counts as empty and may be dug.
  if (!m) return true;
  const engine::Inventory& inv = m->inventory();
  return inv.is_empty("fuel") && inv.is_empty("dst") && inv.is_empty("src");
}

// One second of burning and cooking.
void furnace_run(engine::World& w, engine::Pos pos, engine::Node node) {
  engine::NodeMeta* m = w.meta(pos);
  if (!m) return;
  double fuel_time = m->get_float("fuel_time");
  double src_time = m->get_float("src_time");
  double fuel_totaltime = m->get_float("fuel_totaltime");
  engine::Inventory& inv = m->inventory();
  for (const auto& [list, size] : list_sizes)
    if (inv.get_size(list) != size) inv.set_size(list, size);
  const engine::ItemStack fuel_before = inv.get_stack("fuel", 0);

  const engine::CraftRegistry& crafts = w.registry().crafts();
  // Looked up before anything is consumed and kept for the display: in the run that turns the last
  // lump into an ingot the hover text still says 0%, and Empty only a run later.
  const engine::CraftResult cooked =
      crafts.get_craft_result(engine::CraftMethod::cooking, 1, inv.get_list("src"));
  const bool cookable = cooked.time != 0;

  // Cooking advances only in this branch, so the run that loads fuel adds no cooking time: coal of
  // 40 seconds takes 41 runs, one to load and 40 to burn.
  if (fuel_time < fuel_totaltime) {
    fuel_time += 1;
    if (cookable) {
      src_time += 1;
      // With no room in dst the item stays and src_time keeps growing, so it comes out in the
      // first burning run after room appears.
      if (src_time >= cooked.time && inv.room_for_item("dst", cooked.output)) {
        inv.add_item("dst", cooked.output);
        inv.set_stack(
            "src", 0,
            cooked.decremented_grid.empty() ? engine::ItemStack() : cooked.decremented_grid[0]);
        src_time = 0;
      }
    }
  } else if (cookable) {
    // A successful refuel leaves src_time alone, so progress carries over: a 3-second item can
    // cook on three 1-second sticks, with runs alternating between loading and burning.
    const BurnTime burn = get_item_burntime(w, fuel_before);
    if (burn.time == 0) {
      fuel_time = fuel_totaltime = src_time = 0;
    } else {
      inv.set_stack("fuel", 0, burn.after.empty() ? engine::ItemStack() : burn.after[0]);
      fuel_totaltime = burn.time;
      fuel_time = 0;
    }
  } else {
    fuel_time = fuel_totaltime = src_time = 0;
  }

  int item_percent = 0;
  std::string item_state;
  if (cookable) {
    item_percent = percent(src_time, cooked.time);
    item_state = std::to_string(item_percent) + "%";
  } else {
    item_state = inv.is_empty("src") ? "Empty" : "Not cookable";
  }

  std::string active, fuel_state, form;
  const char* name;
  // Equality keeps the furnace lit in the run where fuel_time reaches fuel_totaltime, shown as
  // 100%; the next run refuels or goes out. The test against 0 sets apart a furnace without fuel,
  // where both are 0, and keeps percent from dividing by it.
  if (fuel_time <= fuel_totaltime && fuel_totaltime != 0) {
    active = "active";
    const int fuel_percent = percent(fuel_time, fuel_totaltime);
    fuel_state = std::to_string(fuel_percent) + "%";
    form = furnace_active_window(fuel_percent, item_percent);
    name = active_name;
  } else {
    active = "inactive";
    fuel_state = fuel_before.empty() ? "Empty" : "0%";
    form = furnace_inactive_window();
    name = idle_name;
  }
  // Swapped only when the state changes, with node.state passed on so that the facing stays. The
  // inventory has to outlast the swap, as it already holds this run's fuel and results.
  if (w.node_name(node) != name) w.swap_node(pos, name, node.state);

  // Looked up again, so that the writes below do not rest on a pointer taken before the swap.
  m = w.meta(pos);
  if (!m) return;
  m->set_float("fuel_totaltime", fuel_totaltime);
  m->set_float("fuel_time", fuel_time);
  m->set_float("src_time", src_time);
  m->set_string("formspec", form);
  m->set_string("infotext",
                "Furnace " + active + " (Item: " + item_state + "; Fuel: " + fuel_state + ")");
}

engine::NodeDef furnace_def(bool burning) {
  engine::NodeDef d;
  d.description = "Furnace";
  d.tiles = {"grundel_furnace_top.png",
             "grundel_furnace_bottom.png",
             "grundel_furnace_side.png",
             "grundel_furnace_side.png",
             "grundel_furnace_side.png",
             burning ? "grundel_furnace_front_active.png" : "grundel_furnace_front.png"};
  if (burning) {
    d.extras.set("tile_animations",
                 std::vector<TileAnimation>{
                     {false, "grundel_furnace_front_active.png", 16, 16, 1.5, false}});
    d.light_source = 8;
    d.drop.item = idle_name;
    d.groups = {{"cracky", 2}, {"not_in_creative_inventory", 1}};
  } else {
    d.groups = {{"cracky", 2}};
  }
  d.paramtype2 = engine::StateUse::facedir;
  d.is_ground_content = false;
  d.node_sounds = node_sound_stone_defaults();
  d.dig_permission = [](engine::World& w, engine::Pos pos, engine::ObjectHandle) {
    return furnace_empty(w, pos);
  };
  d.allow_inventory_put = [](engine::World& w, engine::Pos pos, const engine::InvSlot& slot,
                             engine::ObjectHandle player) {
    return allow_put_into(w, pos, slot.list, slot.stack, player);
  };
  d.allow_inventory_move = [](engine::World& w, engine::Pos pos, const engine::InvMove& mv,
                              engine::ObjectHandle player) {
    const engine::NodeMeta* m = w.find_meta(pos);
    if (!m) return 0;
    // The whole source stack is judged, not the number moved, so the answer may be higher than
    // what the player drags.
    const engine::ItemStack whole = m->inventory().get_stack(mv.from_list, mv.from_index);
    return allow_put_into(w, pos, mv.to_list, whole, player);
  };
  d.allow_inventory_take = [](engine::World& w, engine::Pos pos, const engine::InvSlot& slot,
                              engine::ObjectHandle player) {
    return is_furnace_protected(w, pos, player) ? 0 : slot.stack.count();
  };
  return d;
}

}  // namespace

// Tries the fuel recipes first and falls back to the group. A recipe counts only with a time above
// 0, so an item with a zero-time recipe and a fuel group of 7 burns for 7 seconds. The after list
// is filled even when time is 0, so callers must look at time before using it.
BurnTime get_item_burntime(const engine::World& w, const engine::ItemStack& stack) {
  BurnTime out;
  const engine::CraftResult fuel =
      w.registry().crafts().get_craft_result(engine::CraftMethod::fuel, 1, {stack});
  if (fuel.matched() && fuel.time > 0) {
    out.time = fuel.time;
    out.after = fuel.decremented_grid;
    return out;
  }
  out.time = stack.empty() ? 0 : w.item_group(stack.name(), "fuel");
  engine::ItemStack rest = stack;
  rest.take(1);
  out.after = {rest};
  return out;
}

std::string furnace_inactive_window() {
  // The same text every time, and every idle furnace writes it once a second.
  static const std::string text =
      window("grundel_furnace_fire_bg.png", "gui_furnace_arrow_bg.png^[transformR270");
  return text;
}

// fuel_percent is the share already burnt, as furnace_run passes it: 5 gives lowpart:95, an almost
// full flame.
std::string furnace_active_window(int fuel_percent, int item_percent) {
  // The flame shrinks as the fuel burns; the arrow fills as the item cooks (a waiting item
  // may pass 100 %, the arrow then stays full).
  const std::string fire =
      "grundel_furnace_fire_bg.png^[lowpart:" + std::to_string(100 - clamp_percent(fuel_percent)) +
      ":grundel_furnace_fire_fg.png";
  const std::string arrow =
      "gui_furnace_arrow_bg.png^[lowpart:" + std::to_string(clamp_percent(item_percent)) +
      ":gui_furnace_arrow_fg.png^[transformR270";
  return window(fire, arrow);
}

void load_node_furnace(engine::Loader& l) {
  l.register_node(idle_name, furnace_def(false));
  l.register_node(active_name, furnace_def(true));

  engine::AbmDef abm;
  abm.label = "Furnace";
  // Both names are needed: without the active one a lit furnace would stop advancing and stay lit.
  abm.nodenames = {idle_name, active_name};
  // furnace_run adds 1 to its timers on each run, so another interval or chance would change how
  // long fuel and cooking last.
  abm.interval = 1;
  abm.chance = 1;
  abm.action = [](engine::World& w, engine::Pos pos, engine::Node node, int, int) {
    furnace_run(w, pos, node);
  };
  l.register_abm(std::move(abm));
}

}  // namespace grundel
