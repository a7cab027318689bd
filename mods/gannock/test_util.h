#pragma once
// Test helpers for the inventory interface: its package entry, a small package "kit" of items
// and recipes chosen per test, and a world with both and players to act.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/server/client.h"
#include "engine/server/loader.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "engine/testing/fixture.h"
#include "engine/testing/form.h"
#include "mods/gannock/gannock.h"
#include "mods/lirrow/lirrow.h"

namespace gannock::test {

inline engine::PackageInfo lirrow_package() {
  return {"lirrow", lirrow::load, {}, {}, "mods/lirrow"};
}
inline engine::PackageInfo package() {
  return {"gannock", gannock::load, {"lirrow"}, {"grundel", "mordak"}, "mods/gannock"};
}

// A craft item (or, with stack_max 1, a tool) of the kit.
inline void item(engine::Loader& l, const std::string& name, const std::string& description,
                 engine::Groups groups = {}, int stack_max = 99) {
  engine::ItemDef d;
  d.description = description;
  d.groups = std::move(groups);
  d.stack_max = stack_max;
  if (stack_max == 1)
    l.register_tool(name, std::move(d));
  else
    l.register_craftitem(name, std::move(d));
}

inline void shaped(engine::Loader& l, const std::string& out,
                   const std::vector<std::vector<std::string>>& rows) {
  l.register_craft(engine::CraftRecipe::shaped(out, rows));
}
inline void shapeless(engine::Loader& l, const std::string& out, std::vector<std::string> items) {
  l.register_craft(engine::CraftRecipe::shapeless(out, std::move(items)));
}

using KitFn = std::function<void(engine::Loader&)>;

// A world with the kit (loading `kit`) and the interface, nothing generated.
class Kit {
 public:
  explicit Kit(KitFn kit, std::vector<std::pair<std::string, std::string>> settings = {},
               std::vector<engine::PackageInfo> extra = {})
      : tw(options(std::move(kit), std::move(settings), std::move(extra))) {}

  static engine::test::TestWorldOptions options(
      KitFn kit, std::vector<std::pair<std::string, std::string>> settings,
      std::vector<engine::PackageInfo> extra) {
    engine::test::TestWorldOptions o;
    o.packages.push_back({"kit", std::move(kit), {}, {}, ""});
    for (auto& p : extra) o.packages.push_back(std::move(p));
    o.packages.push_back(lirrow_package());
    o.packages.push_back(package());
    o.settings = std::move(settings);
    return o;
  }

  engine::World& w() { return tw.w(); }
  engine::ObjectHandle join(const std::string& name, engine::Vec3 pos = {0, 1, 0}) {
    return tw.add_player(name, pos);
  }
  engine::Client client(const std::string& name) { return tw.client(name); }
  engine::Inventory& inv(const std::string& name) { return w().player_record(name)->inventory; }
  PlayerState& ps(const std::string& name) { return player_state(w(), name); }
  // A submission of the inventory window, or of another window (shown first, so that it
  // reaches the packages).
  engine::ActionResult submit(const std::string& name, const engine::Fields& fields,
                              const std::string& formname = "") {
    if (!formname.empty()) w().show_window(name, formname, "size[1,1]");
    return client(name).submit_window(formname, fields);
  }
  std::string window(const std::string& name) { return w().inventory_window(name); }
  std::vector<engine::test::FormElement> elements(const std::string& name) {
    return engine::test::parse_form(window(name));
  }

  engine::test::TestWorld tw;
};

// Whether a form has an element of the type whose argument `arg` reads `text`.
inline bool has_element(const std::string& form, std::string_view type, size_t arg,
                        std::string_view text) {
  const auto elems = engine::test::parse_form(form);
  return engine::test::find_form_element(elems, type, arg, text) != nullptr;
}

// The texts of every label of a form, in order.
inline std::vector<std::string> labels(const std::string& form) {
  std::vector<std::string> out;
  for (const auto& e : engine::test::form_elements(form, "label")) out.push_back(e.text(1));
  return out;
}

}  // namespace gannock::test
