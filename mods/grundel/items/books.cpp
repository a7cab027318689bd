/*
 * Implements books that players can write in, read and copy. Using a book opens a window built
 * from the data stored in the stack; saving from that window arrives later as a separate event,
 * which looks at the held stack again and checks the writer before storing anything. Title, text
 * and owner are kept together as one serialized table in the stack's metadata. Copying is an
 * ordinary craft whose result then receives the original's metadata through a craft hook.
 */
#include "mods/grundel/items/books.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/inventory/inventory.h"
#include "engine/server/inventory_actions.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

constexpr const char* blank_name = "grundel:book";
constexpr const char* written_name = "grundel:book_written";
// The window's name equals the blank book's item name but is used separately: it is what save_book
// compares to recognise its own window.
constexpr const char* form_name = "grundel:book";

// A value that is not a string reads as empty, so a table with odd contents still yields a usable
// book.
std::string text_of(const engine::Value& table, std::string_view key) {
  const engine::Value& v = table[key];
  return v.is_string() ? v.as_string() : std::string();
}

// Nothing is returned on either path: using a book only shows the window, and the stack changes
// later in save_book.
std::optional<engine::ItemStack> open_book(engine::World& w, engine::ItemStack stack,
                                           engine::ObjectHandle user, const engine::PointedThing&) {
  if (!user.is_player()) return std::nullopt;
  const std::string name = user.player_name();
  w.show_window(name, form_name, book_window(stack, name));
  return std::nullopt;
}

// A save from the book window; only the writer's own books (or blank ones) take it.
bool save_book(engine::World& w, engine::ObjectHandle player, const std::string& formname,
               const engine::Fields& fields) {
  // False means the window is not this one. Every later exit returns true, including those that
  // save nothing.
  if (formname != form_name) return false;
  const std::string* title = engine::field(fields, "title");
  const std::string* text = engine::field(fields, "text");
  // Both texts must be filled in, so a written book cannot be saved back to an empty title or
  // empty contents.
  if (!engine::field(fields, "save") || !title || title->empty() || !text || text->empty())
    return true;
  const std::string name = player.player_name();
  // Taken from the hand at the time of saving. It may differ from the stack the window was opened
  // with, so its name and owner are checked again.
  engine::ItemStack held = player.get_wielded_item();
  engine::ItemStack made;  // a new written book split off a stack of blank ones
  engine::Value data = engine::Value::table();
  if (held.name() == blank_name) {
    // Data belongs to a stack, so just one book may be written. A single blank is renamed in
    // place; from a stack of 5, one is taken off and 4 stay blank in the hand.
    if (held.count() == 1) {
      held.set_name(written_name);
    } else {
      held.take(1);
      made = engine::ItemStack(written_name);
    }
  } else if (held.name() == written_name) {
    BookData old = read_book_data(held);
    // The stored string is left untouched, since saving would overwrite data that could not be
    // read.
    if (old.state == BookData::State::unreadable) {
      w.log().warning("unreadable book data kept in the book of " + name);
      return true;
    }
    if (old.state == BookData::State::readable) {
      if (old.owner != name) return true;
      // Starting from the old table keeps any other keys it holds. A written book with no data
      // skips this and takes the current writer as its owner.
      data = old.table;
    }
  } else {
    return true;
  }
  data.set("title", *title);
  data.set("text", *text);
  data.set("owner", name);
  const std::string saved = engine::serialize(data);
  if (!made.empty()) {
    made.meta().set_string(std::string(BOOK_DATA_KEY), saved);
    engine::Inventory* inv = player.get_inventory();
    // Only a split-off book needs a place. It goes to the main list when there is room and is
    // otherwise dropped at the player's position, so it is not lost.
    if (inv && inv->room_for_item("main", made))
      inv->add_item("main", made);
    else
      drop_item(w, player.get_pos(), made);
  } else {
    held.meta().set_string(std::string(BOOK_DATA_KEY), saved);
  }
  // The rename, the reduced count and the new metadata were applied to a local stack, so they
  // reach the hand only through this call.
  player.set_wielded_item(held);
  return true;
}

// A copy takes the data of the written book in the grid, and that book stays in the grid.
std::optional<engine::ItemStack> copy_book(engine::World& w, const engine::CraftEvent& ev) {
  if (ev.result.name() != written_name) return std::nullopt;
  int source = -1;
  // Finds the slot of the original in the grid as it was before the craft. If several matched, the
  // last would be used.
  for (int i = 0; i < int(ev.old_grid.size()); ++i)
    if (ev.old_grid[i].name() == written_name) source = i;
  if (source < 0) return std::nullopt;
  const engine::ItemStack& original = ev.old_grid[source];
  engine::ItemStack copy = ev.result;
  // All metadata is taken over, including the owner, so a copy can still be edited only by the
  // original writer.
  copy.meta() = original.meta();
  if (engine::Inventory* inv = w.inventory(ev.inventory)) inv->set_stack("craft", source, original);
  return copy;
}

void register_book(engine::Loader& l, const char* name, const char* description, const char* image,
                   engine::Groups groups, int stack_max) {
  engine::ItemDef d;
  d.type = engine::ItemType::craft;
  d.description = description;
  d.inventory_image = image;
  d.groups = std::move(groups);
  d.stack_max = stack_max;
  d.on_use = open_book;
  l.register_craftitem(name, std::move(d));
}

}  // namespace

BookData read_book_data(const engine::ItemStack& book) {
  BookData out;
  const std::string raw = book.meta().get_string(BOOK_DATA_KEY);
  if (raw.empty()) return out;
  std::optional<engine::Value> v = engine::deserialize(raw);
  // Data that parses to something other than a table counts as unreadable too, so callers may rely
  // on a table when the state is readable.
  if (!v || !v->is_table()) {
    out.state = BookData::State::unreadable;
    return out;
  }
  out.state = BookData::State::readable;
  out.table = std::move(*v);
  out.title = text_of(out.table, "title");
  out.text = text_of(out.table, "text");
  out.owner = text_of(out.table, "owner");
  return out;
}

std::string book_window(const engine::ItemStack& book, const std::string& user) {
  BookData data = read_book_data(book);
  // A book without data is treated as the reader's own, which opens it for editing. Unreadable
  // data does not get this.
  if (data.state == BookData::State::missing) data.owner = user;
  engine::Window f;
  f.size({8, 8}).add_built(gui_bg);
  if (data.owner == user) {
    f.field({0.5, 1}, {7.5, 0}, "title", "Title:", data.title)
        .textarea({0.5, 1.5}, {7.5, 7}, "text", "Contents:", data.text)
        .button_exit({2.5, 7.5}, {3, 1}, "save", "Save");
  } else {
    // The reading view has no save button, and its text area has no name, unlike the "text" field
    // that save_book looks for.
    f.label({0.5, 0}, data.title)
        .label({0.5, 0.5}, "by " + data.owner)
        .textarea({0.5, 1.5}, {7.5, 7}, "", "", data.text);
  }
  return f.str();
}

void load_item_books(engine::Loader& l) {
  // The blank book uses the engine's default stack size, while the written one is limited to 1
  // because each carries its own text.
  register_book(l, blank_name, "Book", "grundel_book.png", {{"book", 1}, {"fuel", 2}},
                engine::ItemDef{}.stack_max);
  register_book(l, written_name, "Book with Text", "grundel_book_written.png",
                {{"book", 1}, {"not_in_creative_inventory", 1}, {"fuel", 2}}, 1);
  l.register_on_player_receive_fields(save_book);
  // The recipe itself yields a written book without text; the hook registered next fills it in and
  // returns the original to the grid.
  l.register_craft(engine::CraftRecipe::shapeless(written_name, {blank_name, written_name}));
  l.register_on_craft(copy_book);
}

}  // namespace grundel
