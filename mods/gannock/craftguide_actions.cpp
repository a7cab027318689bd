// The craft guide's buttons: the recipe on show into the craft grid, and the item given to a
// player holding "give". Both answer the inventory window only.
#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/strings.h"
#include "engine/server/inventory_actions.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

// These two prefixes must equal the ones guide() passes to add_button_row, or its buttons do
// nothing.
constexpr std::string_view kCraftPrefix = "craftguide_craft_";
constexpr std::string_view kGivePrefix = "craftguide_giveme_";
constexpr std::string_view kGroupPrefix = "group:";
constexpr int kMaxCount = 99;
constexpr int kGridSide = 3;

// The groups are a comma-separated list and the item must be in all of them. Empty parts are
// skipped, and a list with no real part matches nothing.
bool in_groups(engine::World& w, const std::string& item, std::string_view groups) {
  bool any = false;
  for (const std::string& g : engine::split(groups, ',')) {
    if (g.empty()) continue;
    if (w.item_group(item, g) <= 0) return false;
    any = true;
  }
  return any;
}

// Digits only, at most 99; 0 when the text is anything else.
int give_count(std::string_view text) {
  if (text.empty()) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    // Holding the value at 100 keeps a long run of digits from overflowing: "150" goes 1, 15, 100
    // and is returned as 99.
    n = std::min(n * 10 + (c - '0'), kMaxCount + 1);
  }
  return std::min(n, kMaxCount);
}

// Gives the player's current item, not one named by the field. The privilege is tested here
// because a field can arrive without its button having been drawn.
void give_me(engine::World& w, engine::ObjectHandle player, std::string_view count_text) {
  const std::string name = player.player_name();
  if (!w.has_privilege(name, "give")) return;
  const int count = give_count(count_text);
  if (count < 1) return;
  std::string item = player_state(w, name).current_item;
  // A group cannot be held as an item, so its representative member is given instead; a group
  // without one gives nothing.
  if (engine::starts_with(item, kGroupPrefix)) {
    GroupItem g = get_group_item(w, std::string_view(item).substr(kGroupPrefix.size()));
    if (!g.item) return;
    item = *g.item;
  }
  if (item.empty() || !w.item_def(item)) return;
  engine::Inventory* inv = player.get_inventory();
  if (!inv) return;
  // One stack's worth: what does not fit is not given.
  engine::ItemStack stack(w.registry().resolve(item), 1);
  // An item that stacks to 1 is given once, even when 10 are asked for.
  stack.set_count(std::min(count, stack.stack_max(w.registry())));
  inv->add_item("main", stack);
}

// Passes: a whole number up to 99, 99 for a text that is no number ("max").
int pass_count(std::string_view text) {
  std::optional<double> v = engine::parse_number(text);
  if (!v) return kMaxCount;
  // Written as a negation so that a NaN is refused along with numbers below 1.
  if (!(*v >= 1)) return 0;
  // The limit is applied while the value is still a double, since converting a huge one to int
  // would be undefined.
  return int(std::min<double>(std::floor(*v), kMaxCount));
}

// Moves ingredients of the recipe on show from the main list to the craft grid, one item per cell
// and pass. The checks come first and return with nothing changed.
void craft_to_grid(engine::World& w, engine::ObjectHandle player, std::string_view count_text) {
  const std::string name = player.player_name();
  const PlayerState& ps = player_state(w, name);
  if (ps.current_item.empty()) return;
  const std::vector<Recipe>& recipes =
      crafts_for(w).of(ps.current_craft_direction, ps.current_item);
  if (ps.alternate < 1 || size_t(ps.alternate) > recipes.size()) return;
  // A copy, so nothing below depends on the list keeping its place.
  const Recipe rec = recipes[size_t(ps.alternate - 1)];
  if (rec.width > kGridSide) return;
  const State& st = state(w);
  auto type = st.registered_craft_types.find(rec.type);
  // An unregistered type is refused here, though the page still draws it.
  if (type == st.registered_craft_types.end() || !type->second.uses_crafting_grid) return;
  const int passes = pass_count(count_text);
  if (passes < 1) return;
  engine::Inventory* inv = player.get_inventory();
  // The cell index below runs up to 8 without a check, so the grid must have nine slots.
  if (!inv || inv->get_size("craft") < kGridSide * kGridSide) return;

  // Both lists change on copies and are written together.
  const engine::Registry& reg = w.registry();
  std::vector<engine::ItemStack> main = inv->get_list("main");
  std::vector<engine::ItemStack> grid = inv->get_list("craft");
  // A recipe of width 0 has no rows of its own and fills the grid three to a row, so a fourth item
  // goes to the first cell of the second row.
  const int row_width = rec.width == 0 ? kGridSide : rec.width;
  // Going round by passes shares a scarce item between cells: three of one item for two cells end
  // as 2 and 1, not 3 and 0.
  for (int pass = 0; pass < passes; ++pass) {
    size_t at = 0;
    for (int row = 1; row <= kGridSide; ++row) {
      // The item index advances in the loop header, so a cell passed over with continue still uses
      // up its place in the recipe.
      for (int col = 1; col <= row_width; ++col, ++at) {
        if (at >= rec.items.size()) continue;
        const std::string& ingredient = rec.items[at];
        if (ingredient.empty()) continue;
        const bool group = engine::starts_with(ingredient, kGroupPrefix);
        const std::string_view groups =
            group ? std::string_view(ingredient).substr(kGroupPrefix.size()) : std::string_view();
        // Grid rows are three apart whatever the recipe's width: in a recipe one wide, item 1 goes
        // to cell 3.
        engine::ItemStack& cell = grid[size_t((row - 1) * kGridSide + col - 1)];
        std::string wanted;  // "" : any item of the group
        // A filled cell accepts only more of what it holds, even where the recipe asks for a
        // group, because a stack cannot mix items.
        if (!cell.empty()) {
          if (cell.count() >= cell.stack_max(reg)) continue;
          if (group ? !in_groups(w, cell.name(), groups) : cell.name() != ingredient) continue;
          wanted = cell.name();
        } else if (!group) {
          wanted = ingredient;
        }
        auto slot = std::find_if(main.begin(), main.end(), [&](const engine::ItemStack& s) {
          return !s.empty() &&
                 (wanted.empty() ? in_groups(w, s.name(), groups) : s.name() == wanted);
        });
        // A missing ingredient skips this cell alone; the others go on filling, so uneven stacks
        // or a partial recipe are possible.
        if (slot == main.end()) continue;
        // An item that cannot join the cell's stack (other wear or metadata) stays.
        if (cell.add(slot->peek(1), reg).empty()) slot->take(1);
      }
    }
  }
  inv->set_list("main", main);
  inv->set_list("craft", grid);
  // Runs after both lists are stored, so that the result is worked out from the new grid.
  engine::craft_predict(w, player);
  set_inventory_formspec(w, name, "craft");
}

// Acts on the first field with either prefix and then stops. It returns false even then, leaving
// the submission to the other handlers.
bool on_fields(engine::World& w, engine::ObjectHandle player, const std::string& formname,
               const engine::Fields& fields) {
  if (!formname.empty() || !w.player_record(player.player_name())) return false;
  for (const auto& [key, value] : fields) {
    if (engine::starts_with(key, kCraftPrefix)) {
      craft_to_grid(w, player, std::string_view(key).substr(kCraftPrefix.size()));
      break;
    }
    if (engine::starts_with(key, kGivePrefix)) {
      give_me(w, player, std::string_view(key).substr(kGivePrefix.size()));
      break;
    }
  }
  return false;
}

}  // namespace

void load_craftguide_actions(engine::Loader& l) {
  l.register_on_player_receive_fields(on_fields);
}

}  // namespace gannock
