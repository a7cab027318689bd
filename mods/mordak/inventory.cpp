// The creative window: the player's creative list of "mordak_<name>", the shared trash, the
// filter and the paging, set at join and after every submitted window in creative mode.
#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/window.h"
#include "engine/server/inventory_actions.h"
#include "mods/grundel/grundel.h"
#include "mods/mordak/mordak.h"
#include "mods/mordak/units.h"

namespace mordak_inventory {

namespace {

std::string cut_filter(std::string_view text) {
  if (text.size() <= kFilterMax) return std::string(text);
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If the first byte to be dropped is one,
  // the cut moves back to the start of its character: a three-byte character that begins at
  // kFilterMax - 1 is left out whole.
  size_t cut = kFilterMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

const std::vector<std::string>& listable(engine::World& w) {
  State& st = state(w);
  // Built at the first call and kept in the state, so that call must come after the items are
  // registered; an item added later would not be listed.
  if (!st.listable) {
    const engine::Registry& reg = w.registry();
    std::vector<std::string> names;
    for (const std::string& name : reg.registration_order()) {
      const engine::ItemDef* def = reg.item(name);
      // Items without a description are left out, among them the creative hand, which sets none.
      if (!def || def->description.empty()) continue;
      // Only the value 1 hides an item; a rating of 2 in this group does not.
      if (engine::group_of(def->groups, "not_in_creative_inventory") == 1) continue;
      names.push_back(name);
    }
    // unique removes only equal neighbours, so the sort must come first; it also sets the order of
    // the pages.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    st.listable = std::move(names);
  }
  return *st.listable;
}

engine::DetachedCallbacks creative_list_callbacks() {
  engine::DetachedCallbacks cbs;
  cbs.allow_move = [](engine::World& w, const engine::InvMove& m, engine::ObjectHandle) {
    // The setting is read at each move, so turning creative mode off closes the lists of players
    // who have already joined.
    return creative_mode(w) ? m.count : 0;
  };
  cbs.allow_put = [](engine::World&, const engine::InvSlot&, engine::ObjectHandle) { return 0; };
  // Unlimited: the slot keeps its item.
  cbs.allow_take = [](engine::World& w, const engine::InvSlot&, engine::ObjectHandle) {
    return creative_mode(w) ? -1 : 0;
  };
  cbs.on_take = [](engine::World& w, const engine::InvSlot& slot, engine::ObjectHandle player) {
    w.log().action(player.player_name() + " takes \"" + slot.stack.name() +
                   "\" from creative inventory");
  };
  return cbs;
}

// Whatever is put in is gone at once.
void make_trash(engine::Loader& l) {
  engine::DetachedCallbacks cbs;
  cbs.allow_put = [](engine::World& w, const engine::InvSlot& slot, engine::ObjectHandle) {
    return creative_mode(w) ? slot.stack.count() : 0;
  };
  cbs.allow_take = [](engine::World&, const engine::InvSlot&, engine::ObjectHandle) { return 0; };
  cbs.allow_move = [](engine::World&, const engine::InvMove&, engine::ObjectHandle) { return 0; };
  cbs.on_put = [](engine::World& w, const engine::InvSlot& slot, engine::ObjectHandle) {
    // The put has already filled the slot when this runs, so it is cleared here. The inventory is
    // looked up by name because the callbacks are made before it exists.
    if (engine::Inventory* inv = w.inventory(engine::InvLocation::of_detached(std::string(kTrash))))
      inv->set_stack(slot.list, slot.index, {});
  };
  engine::Inventory* trash = l.world().create_detached_inventory(kTrash, cbs);
  // Stops the load: windows point to the trash by this name and would otherwise show the other
  // inventory.
  if (!trash) throw engine::LoadError("the stand-alone inventory \"mordak_trash\" is taken");
  trash->set_size("main", 1);
}

void on_join(engine::World& w, engine::ObjectHandle player) {
  if (!creative_mode(w)) return;
  const std::string name = player.player_name();
  init_creative_inventory(w, name);
  set_creative_formspec(w, name, 0, 1);
}

// Every window, of any name: the creative window is set again, paged or filtered as asked.
// Never "handled", so that every package sees the submission.
bool on_fields(engine::World& w, engine::ObjectHandle player, const std::string&,
               const engine::Fields& fields) {
  if (!creative_mode(w)) return false;
  const std::string name = player.player_name();
  if (!w.player_record(name)) return false;
  // Creative mode came on after this player joined.
  if (!record(w, name)) init_creative_inventory(w, name);
  // init_creative_inventory makes a record even when the list could not be created, so the pointer
  // is not null here.
  Record& r = *record(w, name);

  // The stored start counts only while the player's window is still the one set here. If something
  // else has replaced it, paging begins at 0.
  int s = w.inventory_window(name) == r.form ? r.start : 0;
  // Stepping may leave the range on purpose; the wrap further down brings it back. Previous on the
  // first page gives -kPageSize, which becomes the last page, and next on the last page goes to 0.
  if (engine::field(fields, "mordak_prev") || s >= r.size)
    s -= kPageSize;
  else if (engine::field(fields, "mordak_next") || s < 0)
    s += kPageSize;

  bool refiltered = false;
  if (engine::field(fields, "clear")) {
    update(w, name, std::nullopt);
    refiltered = true;
  } else if (engine::field(fields, "search")) {
    const std::string* text = engine::field(fields, "filter");
    update(w, name, engine::to_lower(cut_filter(text ? *text : "")));
    refiltered = true;
  }
  if (refiltered) {
    // Runs after this handler has returned, so its page 1 replaces the window set below, which may
    // be on another page of the new result. The name is captured by value and checked again, as
    // the player may be gone by then.
    w.after(0, [name](engine::World& w) {
      if (w.player_record(name)) set_creative_formspec(w, name, 0, 1);
    });
  }

  // Read only now, because update may have changed it; s was worked out with the size from before
  // the filter.
  const int size = r.size;
  // With 2 * kPageSize + 1 items there are three pages, and a negative s becomes 2 * kPageSize,
  // the start of the third. An empty list gives 0.
  if (s >= size)
    s = 0;
  else if (s < 0)
    s = size > 0 ? (page_count(size) - 1) * kPageSize : 0;
  set_creative_formspec(w, name, s, s / kPageSize + 1);
  return false;
}

}  // namespace

State& state(engine::World& w) {
  return w.package_state<State>();
}

Record* record(engine::World& w, std::string_view player) {
  auto& players = state(w).players;
  auto it = players.find(player);
  return it == players.end() ? nullptr : &it->second;
}

bool creative_mode(engine::World& w) {
  return w.settings().get_bool("creative_mode").value_or(false);
}

std::string inventory_name(std::string_view player) {
  return "mordak_" + std::string(player);
}

int page_count(int size) {
  // Full pages count exactly: kPageSize items give 1 and one more gives 2. The division is done in
  // double so that an empty list gives 0; in whole numbers -1 / kPageSize would be 0 and the
  // result 1.
  return int(std::floor((size - 1) / double(kPageSize) + 1));
}

std::vector<std::string> creative_list(engine::World& w, const std::optional<std::string>& filter) {
  const std::vector<std::string>& all = listable(w);
  // A search with an empty field therefore shows the whole list, as a reset does.
  if (!filter || filter->empty()) return all;
  std::vector<std::string> out;
  for (const std::string& name : all)
    if (name.find(*filter) != std::string::npos) out.push_back(name);
  return out;
}

void init_creative_inventory(engine::World& w, std::string_view player) {
  Record& r = state(w).players[std::string(player)];
  // An entry from an earlier join is reset, so filter, start and size do not carry over.
  r = Record{};
  const std::string inv = inventory_name(player);
  // nullptr means that the name is in use. The record then stays without a list, and the window is
  // built without one.
  r.has_list = w.create_detached_inventory(inv, creative_list_callbacks(), player) != nullptr;
  if (!r.has_list)
    w.log().error("mordak: the stand-alone inventory \"" + inv + "\" is taken; " +
                  std::string(player) + " gets no creative list");
  // Comes after has_list is set, because update reads it to decide whether there is a list to
  // fill.
  update(w, player, std::nullopt);
}

void update(engine::World& w, std::string_view player, const std::optional<std::string>& filter) {
  Record* r = record(w, player);
  if (!r) return;
  // Stored even when there is no list, since the window shows the text again in its filter field.
  r->filter = filter;
  engine::Inventory* inv =
      r->has_list ? w.inventory(engine::InvLocation::of_detached(inventory_name(player))) : nullptr;
  if (!inv) {
    r->size = 0;
    return;
  }
  const std::vector<std::string> names = creative_list(w, filter);
  std::vector<engine::ItemStack> stacks;
  stacks.reserve(names.size());
  for (const std::string& name : names) stacks.emplace_back(name, 1);
  // The list is made exactly as long as the result, so a shorter one leaves no old items behind
  // and size matches the slots that the paging counts.
  inv->set_size("main", int(stacks.size()));
  inv->set_list("main", stacks);
  r->size = int(stacks.size());
}

void set_creative_formspec(engine::World& w, std::string_view player, int start, double page) {
  if (!w.player_record(player)) return;
  Record* r = record(w, player);
  // Without a record the window is still built, with no creative list and a page count of 0.
  const int size = r ? r->size : 0;
  const bool has_list = r && r->has_list;
  const engine::WindowInv me = engine::WindowInv::current_player();
  const engine::WindowInv list = engine::WindowInv::detached(inventory_name(player));
  const engine::WindowInv trash = engine::WindowInv::detached(kTrash);

  engine::Window f = grundel::gui_window_start({13, 7.5});
  f.add_built(grundel::get_hotbar_bg(5, 3.5))
      .list(me, "main", {5, 3.5}, {8, 1})
      .list(me, "main", {5, 4.5}, {8, 3}, 8)
      .list(me, "craft", {8, 0}, {3, 3})
      .image({11, 1}, {1, 1}, "gui_furnace_arrow_bg.png^[transformR270")
      .list(me, "craftpreview", {12, 1}, {1, 1});
  // The list holds the full result; a page is just the 4 by 6 slots shown from start on, so paging
  // moves no items.
  if (has_list) f.list(list, "main", {0.3, 0.3}, {4, 6}, start);
  f.label({1.3, 6.6},
          std::to_string(int(std::floor(page))) + " / " + std::to_string(page_count(size)))
      .button({0.3, 6.5}, {1, 1}, "mordak_prev", "<<")
      .button({2.7, 6.5}, {1, 1}, "mordak_next", ">>")
      .field({5.3, 2.6}, {2, 0.75}, "filter", "", r && r->filter ? *r->filter : "")
      .button({7.2, 2.2}, {0.8, 0.5}, "search", "?")
      .tooltip("search", "Search")
      .button({7.2, 2.8}, {0.8, 0.5}, "clear", "X")
      .tooltip("clear", "Reset")
      .label({5, 0}, "Trash:")
      .list(trash, "main", {5, 0.5}, {1, 1})
      .listring(me, "main")
      .listring(me, "craft")
      .listring(me, "main");
  if (has_list) f.listring(list, "main");
  if (r) {
    r->start = start;
    // on_fields compares this text with the player's current window, so it must be the same string
    // that is set below.
    r->form = f.str();
  }
  w.set_inventory_window(player, f.str());
}

}  // namespace mordak_inventory

namespace mordak {

// The trash is made whatever the mode, because creative mode may come on later and the window then
// refers to it.
void load_inventory(engine::Loader& l) {
  mordak_inventory::make_trash(l);
  l.register_on_joinplayer(mordak_inventory::on_join);
  l.register_on_player_receive_fields(mordak_inventory::on_fields);
}

}  // namespace mordak
