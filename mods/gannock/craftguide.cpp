// Page "craftguide": the recipes that make the player's current item, or that take it, one
// at a time, with buttons to move one into the craft grid or to be given the item.
#include <algorithm>

#include "engine/core/strings.h"
#include "engine/core/window.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

// Must stand at the very start of an item name; the text after it is what get_group_item receives.
constexpr std::string_view kGroupPrefix = "group:";
constexpr int kGridMax = 9;  // a craft type cannot ask for a grid larger than this

// The count right-aligned in seven characters.
std::string count_text(int count) {
  // A count of one shows as a dot, so 4 gets six leading spaces and 12345 gets two. The length
  // test keeps the unsigned subtraction from wrapping once a number has more than seven
  // characters.
  std::string n = count == 1 ? "." : std::to_string(count);
  return std::string(n.size() < 7 ? 7 - n.size() : 0, ' ') + n;
}

// Lays the buttons out left to right, 0.8 apart. A field name is the prefix plus the suffix, and
// the handler in craftguide_actions.cpp reads the amount back out of that suffix, so both files
// must agree on the prefixes.
void add_button_row(engine::Window& f, double y, const char* prefix,
                    const std::vector<std::pair<const char*, const char*>>& buttons) {
  double x = 0;
  for (const auto& [suffix, label] : buttons) {
    f.button(xy(x, y), {0.8, 0.6}, std::string(prefix) + suffix, label);
    x += 0.8;
  }
}

// Builds the page from the player's stored item, direction and alternate, and ends in one of three
// ways: the header alone when no item is chosen, a "no" picture when nothing is found at that
// alternate, or the full recipe.
PageResult guide(engine::World& w, const std::string& player, const Layout& lay) {
  const double fy = lay.formspec_y;
  engine::Window f;
  f.image(xy(0, fy + 3.5), {8, 4}, "qz_main_inventory.png")
      .label({0, lay.form_header_y}, gettext("Crafting Guide"));
  const PlayerState& ps = player_state(w, player);
  const std::string item = ps.current_item;
  if (item.empty()) return {f.str()};

  // Whatever is stored besides "usage" is read as "recipe", so the opposite direction is well
  // defined too.
  const std::string dir = ps.current_craft_direction == "usage" ? "usage" : "recipe";
  const std::string other = dir == "recipe" ? "usage" : "recipe";
  const std::vector<Recipe>& recipes = crafts_for(w).of(dir, item);
  // The alternate counts from 1. It is checked against both ends before 1 is subtracted, and a
  // number outside the list gives null, which takes the "No recipes" path below.
  const Recipe* rec = ps.alternate >= 1 && size_t(ps.alternate) <= recipes.size()
                          ? &recipes[size_t(ps.alternate - 1)]
                          : nullptr;
  const engine::ItemStack item_stack(item, 1);
  // The item's own button opens the same item in the other direction.
  const std::string flip = "item_button_" + other + "_";
  const engine::WindowXY ingredient_side = xy(3.5, fy + 1), result_side = xy(6.5, fy + 1);

  f.image(xy(0, fy), {8, 3}, "qz_craftguide_form.png")
      .textarea({lay.craft_result_x, lay.craft_result_y}, {2.7, 0.6}, "", "",
                (dir == "recipe" ? "Result: " : "Ingredient: ") + item)
      .add(stack_image_button(w, xy(0, fy), {1, 1}, flip, item_stack));

  // Called on both the empty and the full path. The privilege test here only decides what is
  // drawn; give_me tests it again when a button is pressed.
  auto give_buttons = [&] {
    if (!w.has_privilege(player, "give")) return;
    f.label(xy(0, fy + 2.05), gettext("Give me:"));
    add_button_row(f, fy + 2.45, "craftguide_giveme_", {{"1", "1"}, {"10", "10"}, {"99", "99"}});
  };

  if (!rec) {
    f.label(xy(5.6, fy + 2.05), dir == "recipe" ? "No recipes" : "No usages");
    // The missing half gets the "no" picture: without a recipe it stands on the ingredient side at
    // 3.5 and the item on the result side at 6.5, and for usages the two swap.
    const engine::WindowXY no = dir == "recipe" ? ingredient_side : result_side;
    const engine::WindowXY self = dir == "recipe" ? result_side : ingredient_side;
    f.image(no, {1, 1}, "qz_no.png").add(stack_image_button(w, self, {1, 1}, flip, item_stack));
    give_buttons();
    return {f.str()};
  }

  const State& st = state(w);
  // A type that nobody registered is still drawn, with defaults made from its name.
  auto known = st.registered_craft_types.find(rec->type);
  const CraftType type =
      known != st.registered_craft_types.end() ? known->second : craft_type_defaults(rec->type, {});
  if (!type.icon.empty()) f.image(xy(6.6, fy + 0.05), {0.8, 0.8}, type.icon);
  f.label(xy(5.6, fy + 2.05), type.description);
  const engine::ItemStack output = engine::ItemStack::parse(rec->output);
  if (!output.empty())
    f.add(stack_image_button(w, result_side, {1, 1}, "item_button_usage_", output));

  // A size worked out from the recipe itself takes precedence over the type's fixed one; the clamp
  // after it bounds the loops whatever either says.
  auto [gw, gh] = type.dynamic_display_size ? type.dynamic_display_size(*rec)
                                            : std::pair<int, int>{type.width, type.height};
  gw = std::clamp(gw, 1, kGridMax);
  gh = std::clamp(gh, 1, kGridMax);
  // The number of recipe items in one row, which may be less than the columns drawn. With a row
  // width of 2 in a grid of 3, the second row starts at item index 2 and the third column stays
  // blank.
  const int row_width = type.get_shaped_craft_width ? type.get_shaped_craft_width(*rec) : gw;
  // Right-aligned, next to the artwork's arrow.
  const double x0 = 1.5 + (3 - gw) + 1;
  for (int y = 1; y <= gh; ++y) {
    for (int x = 1; x <= gw; ++x) {
      std::string ingredient;
      if (x <= row_width) {
        size_t at = size_t((y - 1) * row_width + x - 1);
        if (at < rec->items.size()) ingredient = rec->items[at];
      }
      // The last column lands at 4.5 whatever the width: one column starts at 4.5, three start at
      // 2.5.
      const engine::WindowXY pos = xy(x0 + x - 1, fy + y - 1);
      // Blank cells are buttons with an empty field name, so item_button finds nothing in them to
      // act on.
      if (ingredient.empty())
        f.image_button(pos, {1, 1}, "qz_blank_image.png", "");
      else
        f.add(stack_image_button(w, pos, {1, 1}, "item_button_recipe_",
                                 engine::ItemStack(ingredient, 1)));
    }
  }

  if (type.uses_crafting_grid) {
    f.label(xy(0, fy + 1.05), gettext("To craft grid:"));
    add_button_row(f, fy + 1.45, "craftguide_craft_", {{"1", "1"}, {"10", "10"}, {"max", "All"}});
  }
  give_buttons();
  if (recipes.size() > 1) {
    f.label(xy(5.6, fy + 2.45), std::string(dir == "recipe" ? "Recipe " : "Usage ") +
                                    std::to_string(ps.alternate) + " of " +
                                    std::to_string(recipes.size()));
    f.button(xy(5.6, fy + 2.85), {2, 0.6}, "alternate", gettext("Alternate"));
  }
  return {f.str()};
}

}  // namespace

// Splits a stack's name into the item drawn and the name sent on a press. A group with one member
// is replaced by that member in both; with several, the first is drawn with a "G" while the group
// name is sent; with none, "unknown" is drawn.
engine::Window stack_image_button(engine::World& w, engine::WindowXY pos, engine::WindowXY size,
                                  std::string_view prefix, const engine::ItemStack& stack) {
  const std::string& name = stack.name();
  std::string shown = name, carried = name;
  bool marked = false;
  if (engine::starts_with(name, kGroupPrefix)) {
    GroupItem g = get_group_item(w, std::string_view(name).substr(kGroupPrefix.size()));
    shown = g.item ? *g.item : "unknown";
    marked = g.item && !g.sole;
    if (g.sole) carried = *g.item;
  }
  std::string label;
  // A single unmarked item gets no label, so the dot for a count of one appears only beside the
  // "G".
  if (marked || stack.count() != 1)
    label = std::string("\n\n") + (marked ? "  G\n" : "  ") + count_text(stack.count());
  engine::Window f;
  f.item_image_button(pos, size, shown, std::string(prefix) + mangle_for_formspec(carried), label);
  return f;
}

void load_craftguide(engine::Loader& l) {
  register_page(l, "craftguide", {guide});
  load_craftguide_actions(l);
}

}  // namespace gannock
