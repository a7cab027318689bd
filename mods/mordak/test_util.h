/*
 * Builds a world from a function that registers items, and gives the tests short calls to act as a
 * player and read the window back. Kit turns its arguments into world options once, at
 * construction; afterwards its window readers parse the current text anew on each call, so they
 * report what the player is shown rather than what the Record holds.
 */
#pragma once
// A world with the creative inventory over a small package "kit" of items chosen per test.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/server/client.h"
#include "engine/server/loader.h"
#include "engine/server/players.h"
#include "engine/testing/fixture.h"
#include "engine/testing/form.h"
#include "mods/mordak/mordak.h"

namespace mordak::test {

inline engine::PackageInfo package() {
  return {"mordak", mordak::load, {}, {"grundel"}, "mods/mordak"};
}

inline void item(engine::Loader& l, const std::string& name, const std::string& description,
                 engine::Groups groups = {}) {
  engine::ItemDef d;
  d.description = description;
  d.groups = std::move(groups);
  l.register_craftitem(name, std::move(d));
}

// n items "kit:<prefix><aa, ab, ...>".
inline void items(engine::Loader& l, const std::string& prefix, int n) {
  // The two letters count in base 26, so names sort in the order they are made: k = 29 gives 29 /
  // 26 = 1 and 29 % 26 = 3, hence "bd". Beyond 676 items the first letter would run past z.
  for (int k = 0; k < n; ++k) {
    std::string name = "kit:" + prefix;
    name += char('a' + k / 26);
    name += char('a' + k % 26);
    item(l, name, "Item " + name);
  }
}

using KitFn = std::function<void(engine::Loader&)>;

struct Kit {
  explicit Kit(KitFn kit, bool creative = true,
               std::vector<std::pair<std::string, std::string>> settings = {})
      : tw(options(std::move(kit), creative, std::move(settings))) {}

  // Static because it runs while tw is being initialised, before the Kit is complete.
  static engine::test::TestWorldOptions options(
      KitFn kit, bool creative, std::vector<std::pair<std::string, std::string>> settings) {
    engine::test::TestWorldOptions o;
    o.packages = {{"kit", std::move(kit), {}, {}, ""}, package()};
    o.settings = std::move(settings);
    o.settings.emplace_back("creative_mode", creative ? "true" : "false");
    return o;
  }

  engine::World& w() { return tw.w(); }
  engine::ObjectHandle join(const std::string& name, engine::Vec3 pos = {0, 1, 0}) {
    return tw.add_player(name, pos);
  }
  engine::Client client(const std::string& name) { return tw.client(name); }
  // The record is used without a check, so the player must have joined.
  engine::Inventory& inv(const std::string& name) { return w().player_record(name)->inventory; }
  engine::ActionResult submit(const std::string& name, const engine::Fields& fields,
                              const std::string& formname = "") {
    // A named window is opened first so that the submission answers a window the player has; an
    // empty name means the inventory window, which needs no opening.
    if (!formname.empty()) w().show_window(name, formname, "size[1,1]");
    return client(name).submit_window(formname, fields);
  }
  std::string window(const std::string& name) { return w().inventory_window(name); }

  // The creative list element of the player's window, nullptr when there is none.
  const engine::test::FormElement* creative_list(const std::string& name) {
    // The elements are kept in a member because the returned pointer points into them. It is valid
    // until the next call of creative_list or start, for whichever player.
    elems_ = engine::test::parse_form(window(name));
    return engine::test::find_form_element(elems_, "list", 0,
                                           "detached:" + mordak_inventory::inventory_name(name));
  }
  // The start slot the window shows (-1: no creative list).
  int start(const std::string& name) {
    const engine::test::FormElement* e = creative_list(name);
    if (!e) return -1;
    // An element may leave out its start index, which counts as 0.
    return e->text(4).empty() ? 0 : std::stoi(e->text(4));
  }
  // The page counter's text ("1 / 3").
  std::string counter(const std::string& name) {
    for (const auto& e : engine::test::form_elements(window(name), "label"))
      if (e.text(1).find(" / ") != std::string::npos) return e.text(1);
    // Empty when no label contains " / ", so a missing counter fails the comparison rather than
    // the read.
    return "";
  }

  engine::test::TestWorld tw;

 private:
  std::vector<engine::test::FormElement> elems_;
};

}  // namespace mordak::test
