#pragma once
// Test helpers for hoppers: the packages they stand on, a floor with players, and short ways
// to set up and read the containers around a hopper.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/inventory/metadata.h"
#include "engine/server/loader.h"
#include "mods/carrowby/test_util.h"
#include "mods/glimbor/glimbor.h"
#include "mods/grundel/play_test_util.h"
#include "mods/vellip/vellip.h"

namespace glimbor::test {

// After the base package: the dropped item, the rotation tool and the hoppers.
inline std::vector<engine::PackageInfo> packages() {
  return {carrowby::test::package(),
          {"vellip", vellip::load, {}, {"grundel"}, "mods/vellip"},
          {"glimbor", glimbor::load, {"grundel", "carrowby", "vellip"}, {}, "mods/glimbor"}};
}

class Play : public grundel::test::Play {
 public:
  explicit Play(std::vector<engine::PackageInfo> extra = {})
      : grundel::test::Play(grundel::test::play_options(with(std::move(extra)))) {
    // The periodic actions' first interval, in which no block has its turn yet: from here on
    // each second gives every hopper its turn once.
    tw.run_for(1.0);
  }

  // Sets the node as set_node does; a furnace gets the lists its first run would make.
  void put(engine::Pos p, std::string_view node, uint8_t state = 0) {
    tw.set(p, node, state);
    if (node == "grundel:furnace") {
      engine::Inventory& inv = node_inv(p);
      inv.set_size("src", 1);
      inv.set_size("fuel", 1);
      inv.set_size("dst", 4);
    }
  }
  void put_stack(engine::Pos p, const char* list, int slot, const std::string& item) {
    node_inv(p).set_stack(list, slot, engine::ItemStack::parse(item));
  }
  // The item string of one slot.
  std::string stack(engine::Pos p, const char* list, int slot = 0) {
    const engine::NodeMeta* m = w().find_meta(p);
    return m ? m->inventory().get_stack(list, slot).to_string() : std::string("<no meta>");
  }
  // How many items the list holds in all.
  int count(engine::Pos p, const char* list) {
    const engine::NodeMeta* m = w().find_meta(p);
    int n = 0;
    if (m)
      for (const engine::ItemStack& s : m->inventory().get_list(list)) n += s.count();
    return n;
  }
  void set_owner(engine::Pos p, const std::string& owner) { meta(p).set_string("owner", owner); }
  static std::vector<engine::PackageInfo> with(std::vector<engine::PackageInfo> extra) {
    std::vector<engine::PackageInfo> all = packages();
    for (engine::PackageInfo& p : extra) all.push_back(std::move(p));
    return all;
  }
  // One second of game time: every hopper acts once.
  void second() { tw.run_for(1.0); }
};

}  // namespace glimbor::test
