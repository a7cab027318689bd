#pragma once
// Test helpers for playing the base package: a small floor with a player on it, slot
// addresses for inventory moves, and a protection rule that tests can switch on.
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/inventory/inventory.h"
#include "engine/inventory/metadata.h"
#include "engine/server/client.h"
#include "engine/server/players.h"
#include "engine/server/services.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/test_util.h"

namespace grundel::test {

inline engine::InvEnd player_slot(std::string list, int index) {
  return {engine::InvLocation::of_player(""), std::move(list), index};
}
inline engine::InvEnd node_slot(engine::Pos p, std::string list, int index) {
  return {engine::InvLocation::of_node(p), std::move(list), index};
}

// Protection violation reports as they were made, gathered by the package of
// report_package().
struct Reports {
  std::vector<std::pair<engine::Pos, std::string>> seen;
};
inline engine::PackageInfo report_package(Reports* reports) {
  return {"reports",
          [reports](engine::Loader& l) {
            l.register_on_protection_violation(
                [reports](engine::World&, engine::Pos p, const std::string& name) {
                  reports->seen.emplace_back(p, name);
                });
          },
          {},
          {},
          ""};
}

// Few active blocks around the players keep the worlds quick to start.
inline engine::test::TestWorldOptions play_options(std::vector<engine::PackageInfo> extra = {}) {
  return world_options(std::move(extra), {{"active_radius", "1"}});
}

// A stone floor around the origin with the players standing on it at (0, 1, 0) and beside.
class Play {
 public:
  explicit Play(engine::test::TestWorldOptions opts = play_options()) : tw(std::move(opts)) {
    tw.fill({-4, 0, -4}, {4, 0, 4}, "grundel:stone");
  }

  engine::World& w() { return tw.w(); }
  engine::ObjectHandle join(std::string_view name, engine::Vec3 pos = {0, 1, 0}) {
    return tw.add_player(name, pos);
  }
  engine::Client client(std::string_view name) { return tw.client(name); }
  engine::Inventory& inv(std::string_view name) { return w().player_record(name)->inventory; }
  // Puts the stack into the player's main list at `index` (the hand is index 0).
  void give(std::string_view name, int index, const std::string& item) {
    inv(name).set_stack("main", index, engine::ItemStack::parse(item));
  }
  engine::NodeMeta& meta(engine::Pos p) { return *w().meta(p); }
  engine::Inventory& node_inv(engine::Pos p) { return meta(p).inventory(); }

  // Positions in `protected_cells` are protected against everyone but `protection_owner`.
  void protect(engine::Pos p, std::string owner = "") {
    protected_cells.insert(p);
    protection_owner = std::move(owner);
    if (protection_installed) return;
    protection_installed = true;
    w().services().is_protected = [this](engine::World&, engine::Pos q, std::string_view who) {
      return protected_cells.count(q) > 0 && who != protection_owner;
    };
  }

  engine::test::TestWorld tw;
  std::set<engine::Pos> protected_cells;
  std::string protection_owner;
  bool protection_installed = false;
};

}  // namespace grundel::test
