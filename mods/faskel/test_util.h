#pragma once
// Test helpers for doors and trapdoors: the packages, a floor with players, and short ways to
// point, look and read what was played.
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/outbox.h"
#include "mods/carrowby/test_util.h"
#include "mods/faskel/faskel.h"
#include "mods/grundel/play_test_util.h"
#include "mods/vellip/vellip.h"

namespace faskel::test {

inline std::vector<engine::PackageInfo> packages() {
  return {carrowby::test::package(),
          {"vellip", vellip::load, {}, {"grundel"}, "mods/vellip"},
          {"faskel", faskel::load, {"grundel"}, {"vellip"}, "mods/faskel"}};
}

class Play : public grundel::test::Play {
 public:
  explicit Play(std::vector<engine::PackageInfo> extra = {})
      : grundel::test::Play(grundel::test::play_options(with(std::move(extra)))) {}

  static std::vector<engine::PackageInfo> with(std::vector<engine::PackageInfo> extra) {
    std::vector<engine::PackageInfo> all = packages();
    for (engine::PackageInfo& p : extra) all.push_back(std::move(p));
    return all;
  }

  // Turns the player to look along facing 0..3 (+z, +x, -z, -x), level.
  void look(std::string_view name, int facing) {
    static constexpr double yaws[4] = {0, 1.5 * std::numbers::pi, std::numbers::pi,
                                       0.5 * std::numbers::pi};
    client(name).look(yaws[facing & 3], 0);
  }
  // Places what the player holds on the top face of `floor`.
  engine::ActionResult place_on(std::string_view name, engine::Pos floor) {
    return client(name).place(floor, floor + engine::Pos{0, 1, 0});
  }
  engine::ActionResult click(std::string_view name, engine::Pos p) {
    return client(name).right_click_node(p, p + engine::Pos{0, 0, -1});
  }
  std::string name_at(engine::Pos p) { return tw.name_at(p); }
  int state_at(engine::Pos p) { return w().get_node(p).state; }
  std::string meta_of(engine::Pos p, const char* key) {
    const engine::NodeMeta* m = w().find_meta(p);
    return m ? m->get_string(key) : std::string();
  }
  std::string hand(std::string_view name) { return inv(name).get_stack("main", 0).to_string(); }
  // Names of the sounds played since `mark`.
  std::vector<const engine::OutboxEntry*> sounds_since(uint64_t mark) {
    std::vector<const engine::OutboxEntry*> out;
    for (const engine::OutboxEntry* e : w().outbox().entries_since(mark))
      if (e->kind == engine::OutboxEntry::Kind::sound_play) out.push_back(e);
    return out;
  }
  std::string craft(const std::vector<std::string>& grid, int width) {
    std::vector<engine::ItemStack> items;
    for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
    return w()
        .registry()
        .crafts()
        .get_craft_result(engine::CraftMethod::normal, width, items)
        .output.to_string();
  }
};

}  // namespace faskel::test
