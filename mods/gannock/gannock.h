#pragma once
// The public table of the inventory interface: a player's inventory window made of pages, a
// toolbar of buttons, the player's main list and an item browser with a craft guide.
//
// Other packages add to it while they load:
//   gannock::register_button(l, "armor", {.image = "cardle_armor.png"});
//   gannock::register_page(l, "armor", {.get_formspec = [](engine::World& w,
//       const std::string& player, const gannock::Layout& lay) -> gannock::PageResult {
//     engine::Window f;
//     f.label({0, lay.form_header_y}, "Armor");
//     return {f.str()};
//   }});
// and show a page with gannock::set_inventory_formspec(w, player, "armor").
// A page places its content relative to the layout's formspec_y; the window adds the toolbar,
// the player's main list 3.5 units below formspec_y and the item browser, unless the page
// switches them off.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/vec.h"
#include "engine/core/window.h"
#include "engine/inventory/inventory.h"
#include "engine/inventory/itemstack.h"
#include "engine/objects/object_handle.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace gannock {

void load(engine::Loader& l);

// The translator every fixed text of the interface passes through (no translations: the text
// itself).
std::string gettext(std::string_view text);

// ---- layout ----

// Where a window's parts go, in window units; the defaults are the full window's (14 x 10).
struct Layout {
  int pagecols = 7;             // columns of the item browser
  int pagerows = 8;             // rows of the item browser
  double page_y = 0.25;         // the browser grid's offset below formspec_y
  double formspec_y = 1;        // top of the page area; the main list stands 3.5 below it
  double main_button_x = 0;     // left end of the toolbar
  double main_button_y = 9;     // height of the toolbar
  double craft_result_x = 2.8;  // the craft guide's result line
  double craft_result_y = 3.9;
  double form_header_y = 0.4;  // height of the header lines
  int items_per_page = 56;     // pagecols x pagerows
};
// The numbers of the small window (11 x 7.7).
Layout lite_layout();

struct PlayerLayout {
  Layout layout;
  bool lite = false;
};
// The lite layout when lite_mode is on and the player lacks "qz_full"; else the full one.
PlayerLayout get_per_player_formspec(engine::World& w, std::string_view player);

// ---- registry ----

struct PageResult {
  std::string formspec{};      // window text (build it with engine::Window)
  bool draw_inventory = true;  // false: no main list
  bool draw_item_list = true;  // false: no pager, search field and browser
};
using PageFn =
    std::function<PageResult(engine::World&, const std::string& player, const Layout& layout)>;
struct PageDef {
  PageFn get_formspec{};
};

// A toolbar button. Without an action, pressing it shows the page of the button's name.
using ButtonAction = std::function<void(engine::World&, engine::ObjectHandle player)>;
struct ButtonDef {
  std::string type = "image";  // only image buttons are drawn
  std::string image{};
  std::string tooltip{};
  bool hide_lite = false;  // left out of the lite layout
  ButtonAction action{};
  std::string name{};  // set by register_button
};

// Registering a name again replaces the earlier definition (a button keeps its place).
void register_page(engine::Loader& l, std::string name, PageDef def);
void register_button(engine::Loader& l, std::string name, ButtonDef def);

// ---- recipes ----

// A recipe as the craft guide shows it. `type` "normal" (shaped and shapeless, made in the
// craft grid) or "cooking"; `width` 0 for shapeless; `items` row by row, "" for an empty cell,
// item names or "group:a[,b]".
struct Recipe {
  std::string type{};
  std::string output{};  // item string
  int width = 0;
  std::vector<std::string> items{};
};

// item name (or "group:..." name) -> recipes, in registration order.
using RecipeMap = std::map<std::string, std::vector<Recipe>, std::less<>>;
struct CraftsFor {
  RecipeMap recipe;  // the recipes that make the item
  RecipeMap usage;   // the recipes that take it (by name, or by a group it is in)
  // The list for a direction ("recipe" or "usage") and item; empty when none.
  const std::vector<Recipe>& of(std::string_view direction, std::string_view item) const;
  const std::vector<Recipe> none{};  // what `of` answers for an item without any
};
// Built on first use from the registered recipes (fuel and tool repair left out).
const CraftsFor& crafts_for(engine::World& w);

struct CraftType {
  std::string description{};
  std::string icon{};  // "" : none
  int width = 3, height = 3;
  // The grid a recipe is drawn in, {width, height}; empty: width x height.
  std::function<std::pair<int, int>(const Recipe&)> dynamic_display_size{};
  // The row width of a recipe's items; empty: the grid width.
  std::function<int(const Recipe&)> get_shaped_craft_width{};
  bool uses_crafting_grid = false;  // its recipes can be moved into the player's craft grid
};
// The definition used for a type nobody registered: the options, with the type's name as
// description when they have none, and 3 x 3 where they give no size.
CraftType craft_type_defaults(std::string_view type, CraftType options);

// A member of the group ("wood", or "a,b": every group above 0), the first by name.
struct GroupItem {
  std::optional<std::string> item;
  bool sole = false;  // the group has exactly one member
};
GroupItem get_group_item(engine::World& w, std::string_view group);

// ---- players ----

struct PlayerState {
  std::string current_page;
  int current_index = 1;  // the first browser item shown, from 1; always a page start
  std::vector<std::string> filtered_items_list;
  int filtered_items_list_size = 0;
  std::string activefilter;
  std::string active_search_direction = "recipe";  // of the browser's item buttons
  std::string current_craft_direction = "recipe";  // of the craft guide
  std::string current_searchbox;
  std::string current_item;  // the craft guide's item ("" : none)
  int alternate = 1;         // the craft guide's recipe on show, from 1
  std::optional<engine::Vec3> home_pos;
  bool has_refill = false;  // the player's "<name>refill" inventory was made
};

// The interface's table, one per world.
struct State {
  std::map<std::string, PageDef, std::less<>> pages;
  std::vector<ButtonDef> buttons;  // registration order
  std::map<std::string, PlayerState, std::less<>> players;
  std::map<std::string, CraftType, std::less<>> registered_craft_types;
  bool lite_mode = false;  // the setting gannock_lite, read at load
  Layout full_layout;

  struct Index;  // recipes and the item catalogue, built on first use
  std::shared_ptr<Index> index;
};
State& state(engine::World& w);

// The player's state, made with its defaults on first use.
PlayerState& player_state(engine::World& w, std::string_view player);
// Creative: the creative test of the world, or the privilege "creative".
bool is_creative(engine::World& w, std::string_view player);
// False (nothing stored) when the player is not here.
bool set_home(engine::World& w, std::string_view player, engine::Vec3 pos);
// Moves the player to its home; false when it has none (or is not here).
bool go_home(engine::World& w, std::string_view player);
// The name of a player's one-slot refill inventory (list "main").
std::string refill_inventory_name(std::string_view player);

// ---- the window ----

// Every byte other than an ASCII letter or digit as "_<decimal>_": "grundel:stone" travels
// as "grundel_58_stone" inside a field name.
std::string mangle_for_formspec(std::string_view text);
// The inverse; an underscore run that is not "_<value 0..255>_" stays as it is.
std::string demangle_for_formspec(std::string_view text);

// The player's window on a page; "" when the player is not here or the page is not registered.
// The page becomes the player's current page either way.
std::string get_formspec(engine::World& w, std::string_view player, std::string_view page);
// Makes that window the player's inventory window; nothing when the player is not here.
void set_inventory_formspec(engine::World& w, std::string_view player, std::string_view page);
// Fills the player's browser with the items matching the filter (a text, or "group:a,b"),
// direction "recipe" or "usage" for its item buttons, and shows the current page again.
// False when the player is not here.
bool apply_filter(engine::World& w, std::string_view player, std::string_view filter,
                  std::string_view direction);
// Every registered item once per named group (comma-separated) that it carries, whatever the
// value; registration order.
std::vector<std::string> items_in_group(engine::World& w, std::string_view groups);
// Sorts and merges the list "main"; left unchanged when the merged stacks would not fit.
void sort_inventory(engine::World& w, engine::Inventory& inv);

// ---- the craft guide ----

// An item image button whose field is `prefix` + the encoded item name; a "group:" stack
// shows a member (with a "G" mark when the group has several) and a count label.
engine::Window stack_image_button(engine::World& w, engine::WindowXY pos, engine::WindowXY size,
                                  std::string_view prefix, const engine::ItemStack& stack);

}  // namespace gannock
