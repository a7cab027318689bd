// The inventory window: frame, page, toolbar, main list and the item browser.
#include "engine/core/window.h"

#include <algorithm>

#include "engine/core/strings.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

// The browser stands right of the page area in both layouts; its cells and pager buttons
// are this wide.
constexpr double kBrowserX = 8.2;
constexpr double kCell = 0.7;      // lite
constexpr double kFullCell = 0.8;  // full
constexpr double kToolbarStep = 0.65;
constexpr int kLiteToolbarRow = 4;

// The tooltip is held untranslated and goes through gettext when the button is drawn; lite marks
// the buttons that the small layout keeps.
struct PagerButton {
  const char* name;
  const char* image;
  const char* tooltip;
  bool lite;
};
constexpr PagerButton kPager[] = {
    {"start_list", "qz_skip_backward_icon.png", "First page", true},
    {"rewind3", "qz_doubleleft_icon.png", "Back three pages", false},
    {"rewind1", "qz_left_icon.png", "Back one page", true},
    {"forward1", "qz_right_icon.png", "Forward one page", true},
    {"forward3", "qz_doubleright_icon.png", "Forward three pages", false},
    {"end_list", "qz_skip_forward_icon.png", "Last page", true},
};

// Draws the registered image buttons in registration order, skipping other button types and, in
// the lite layout, those marked hide_lite.
void add_toolbar(engine::Window& f, const State& st, const Layout& lay, bool lite) {
  int n = 0;
  for (const ButtonDef& b : st.buttons) {
    if (b.type != "image" || (lite && b.hide_lite)) continue;
    // n counts drawn buttons only, so a skipped one leaves no gap. In lite the fifth drawn button
    // has n = 4 and lands in column 0 of row 1.
    int col = lite ? n % kLiteToolbarRow : n;
    int row = lite ? n / kLiteToolbarRow : 0;
    f.image_button(
         xy(lay.main_button_x + col * kToolbarStep, lay.main_button_y + row * kToolbarStep),
         {kToolbarStep, kToolbarStep}, b.image, b.name)
        .tooltip(b.name, b.tooltip);
    ++n;
  }
}

// Stacks the item grid, the pager row and the search line from top to bottom, each placed from the
// one above. It also writes the corrected start index back into the player's state.
void add_browser(engine::Window& f, PlayerState& ps, const Layout& lay, bool lite) {
  const double cell = lite ? kCell : kFullCell;
  const double grid_y = lay.formspec_y + lay.page_y;
  const double pager_y = grid_y + lay.pagerows * cell + 0.1;
  int i = 0;
  for (const PagerButton& b : kPager) {
    if (lite && !b.lite) continue;
    f.image_button(xy(kBrowserX + i * cell, pager_y), {cell, cell}, b.image, b.name)
        .tooltip(b.name, gettext(b.tooltip));
    ++i;
  }
  const double search_y = pager_y + cell + 0.05;
  // The search button takes the last column, so in lite the field is 4 * 0.7 - 0.7 = 2.1 wide.
  const double search_w = lay.pagecols * cell - cell;
  f.field(xy(kBrowserX, search_y), xy(search_w, cell), "searchbox", "", ps.current_searchbox)
      .image_button(xy(kBrowserX + search_w, search_y), {cell, cell}, "qz_search_icon.png",
                    "searchbutton")
      .tooltip("searchbutton", gettext("Search"));

  const int size = int(ps.filtered_items_list.size());
  if (size == 0) {
    f.label({kBrowserX, lay.form_header_y}, gettext(lite ? "No matches." : "No matching items"));
  } else {
    // At least one item a page, since the page numbers below divide by this.
    const int ipp = std::max(1, lay.items_per_page);
    ps.current_index = clamp_index(ps.current_index, ipp, size);
    std::string field = "item_button_" + ps.active_search_direction + "_";
    const size_t prefix = field.size();
    // current_index counts from 1 while the list counts from 0. The second condition ends a short
    // last page early.
    for (int k = 0; k < ipp && ps.current_index - 1 + k < size; ++k) {
      const std::string& item = ps.filtered_items_list[size_t(ps.current_index - 1 + k)];
      // Cuts the name back to the shared prefix, so the string's buffer is reused from item to
      // item.
      field.resize(prefix);
      field += mangle_for_formspec(item);
      f.item_image_button(
          xy(kBrowserX + (k % lay.pagecols) * cell, grid_y + (k / lay.pagecols) * cell),
          {cell, cell}, item, field);
    }
    // With 25 items, 24 a page and index 25 this gives page 24 / 24 + 1 = 2 of 24 / 24 + 1 = 2.
    const int page = (ps.current_index - 1) / ipp + 1;
    const int pages = (size - 1) / ipp + 1;
    f.label({kBrowserX, lay.form_header_y}, gettext("Page:") + " " + std::to_string(page) + " " +
                                                gettext("of") + " " + std::to_string(pages));
  }
  if (!ps.activefilter.empty())
    f.label(xy(kBrowserX, lay.form_header_y + 0.35), gettext("Filter:") + " " + ps.activefilter);
}

}  // namespace

// Moves any index to the first item of its page, counted from 1, and no further than the last
// page. With 24 a page and 50 items, 30 becomes 25 and 100 becomes 49; an empty list gives 1.
int clamp_index(int index, int items_per_page, int size) {
  const int ipp = std::max(1, items_per_page);
  const int last = size > 0 ? (size - 1) / ipp * ipp + 1 : 1;
  const int start = (std::max(index, 1) - 1) / ipp * ipp + 1;
  return std::min(start, last);
}

std::string mangle_for_formspec(std::string_view text) {
  return engine::encode_field_name(text);
}

// Turns each "_<decimal byte>_" back into its byte and copies everything else unchanged, so
// malformed input is passed through rather than refused.
std::string demangle_for_formspec(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '_') {
      size_t j = i + 1;
      unsigned value = 0;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
        // Stopping at 256 keeps a long run of digits from overflowing and wrapping round to a
        // valid byte.
        value = std::min(value * 10 + unsigned(text[j] - '0'), 256u);  // 256: too big already
        ++j;
      }
      // Needs a digit, a closing underscore and a value that fits a byte. Otherwise only the
      // opening underscore is copied and the scan goes on behind it, so "__58_" gives "_:".
      if (j > i + 1 && j < text.size() && text[j] == '_' && value <= 255) {
        out += static_cast<char>(value);
        i = j + 1;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

Layout lite_layout() {
  Layout l;
  l.pagecols = 4;
  l.pagerows = 6;
  l.page_y = 0.25;
  l.formspec_y = 0.47;
  l.main_button_x = 8.2;
  l.main_button_y = 6.5;
  l.craft_result_x = 2.8;
  l.craft_result_y = 3.4;
  l.form_header_y = -0.1;
  l.items_per_page = l.pagecols * l.pagerows;
  return l;
}

// Lite applies only while the world is in lite mode and the player lacks the privilege; both are
// looked up on each call.
PlayerLayout get_per_player_formspec(engine::World& w, std::string_view player) {
  PlayerLayout pl;
  pl.lite = state(w).lite_mode && !w.has_privilege(player, "qz_full");
  pl.layout = pl.lite ? lite_layout() : state(w).full_layout;
  // Derived again from the grid, so a count stored in the full layout cannot disagree with its
  // columns and rows.
  pl.layout.items_per_page = pl.layout.pagecols * pl.layout.pagerows;
  return pl;
}

std::string get_formspec(engine::World& w, std::string_view player, std::string_view page) {
  if (!w.player_record(player)) return "";
  State& st = state(w);
  PlayerState& ps = player_state(w, player);
  const PlayerLayout pl = get_per_player_formspec(w, player);
  const Layout& lay = pl.layout;
  // Set before the page is looked up, so an unregistered page becomes current too, although the
  // result is empty.
  ps.current_page = std::string(page);

  const engine::WindowXY frame = pl.lite ? engine::WindowXY{11, 7.7} : engine::WindowXY{14, 10};
  engine::Window f;
  f.size(frame).background({0, 0}, frame, "qz_form_bg.png", false);
  if (page == "craft" && is_creative(w, player))
    f.image(xy(0, lay.formspec_y + 2), {1, 1}, "qz_single_slot.png");

  auto it = st.pages.find(page);
  if (it == st.pages.end() || !it->second.get_formspec) return "";
  const PageResult r = it->second.get_formspec(w, std::string(player), lay);
  f.add_built(r.formspec);
  add_toolbar(f, st, lay, pl.lite);
  if (r.draw_inventory)
    f.list(engine::WindowInv::current_player(), "main", xy(0, lay.formspec_y + 3.5), {8, 4});
  if (r.draw_item_list) add_browser(f, ps, lay, pl.lite);
  return f.str();
}

// For a known player an unregistered page replaces the window with an empty string; an unknown
// player changes nothing.
void set_inventory_formspec(engine::World& w, std::string_view player, std::string_view page) {
  if (!w.player_record(player)) return;
  w.set_inventory_window(player, get_formspec(w, player, page));
}

}  // namespace gannock
