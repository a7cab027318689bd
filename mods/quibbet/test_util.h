#pragma once
// Test helpers for carts and rails: the packages they stand on, a stone floor with rails on
// it, carts and their fields, and the signal queue's start-up pause switched off.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/inventory/metadata.h"
#include "engine/objects/punch.h"
#include "engine/server/loader.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/play_test_util.h"
#include "mods/quibbet/quibbet.h"
#include "mods/ulvarics/fixture.h"
#include "mods/ulvarics_pressureplates/ulvarics_pressureplates.h"

namespace quibbet::test {

inline engine::PackageInfo package() {
  return {"quibbet", quibbet::load, {"grundel", "carrowby"}, {"ulvarics"}, "mods/quibbet"};
}
inline engine::PackageInfo plates_package() {
  return {"ulvarics_pressureplates",
          ulvarics_pressureplates::load,
          {"ulvarics", "grundel"},
          {},
          "mods/ulvarics_pressureplates"};
}

// The dropped item, the signal package with its plates (when `signals`), the carts.
inline std::vector<engine::PackageInfo> packages(bool signals = true) {
  std::vector<engine::PackageInfo> v{carrowby::test::package()};
  if (signals) {
    v.push_back(ulvaric::test::package());
    v.push_back(plates_package());
  }
  v.push_back(package());
  return v;
}

inline engine::test::TestWorldOptions options(bool signals = true) {
  return grundel::test::world_options(packages(signals),
                                      {{"active_radius", "2"}, {"ulvaric.resumetime", "0"}});
}

inline const std::string RAIL = "grundel:rail";
inline const std::string POWER = "trambol:powerrail";
inline const std::string BRAKE = "trambol:brakerail";

// Rails lie at y = 1 on a stone floor at y = 0 from x = -4 to 40, z = -4 to 4.
class Rails : public grundel::test::Play {
 public:
  explicit Rails(bool signals = true) : Rails(options(signals)) {}
  explicit Rails(engine::test::TestWorldOptions o) : grundel::test::Play(std::move(o)) {
    tw.fill({-4, 0, -4}, {40, 0, 4}, "grundel:stone");
    tw.ensure_area({-4, 0, -4}, {40, 4, 4});
  }
  // A straight line of rails from a to b (one axis).
  void rails(engine::Pos a, engine::Pos b, const std::string& name = RAIL) { tw.fill(a, b, name); }
  engine::ObjectHandle add_cart(engine::Vec3 at) { return w().spawn_entity(at, CART); }
  static Cart& cart(engine::ObjectHandle h) {
    Cart* c = h.entity_as<Cart>();
    if (!c) throw std::runtime_error("no cart");
    return *c;
  }
  // A punch by nobody (a trap, say): along +x when the rails allow.
  static void nudge(engine::ObjectHandle h) {
    h.punch({}, 1, engine::ToolCapabilities{});
  }
  // A full punch by the player, looking along the direction.
  void punch_by(const std::string& name, engine::ObjectHandle cart_h, double yaw_deg,
                double time = 1, double full = 1) {
    engine::ObjectHandle p = w().player(name);
    p.set_look_horizontal(yaw_deg * 3.14159265358979323846 / 180);
    p.set_look_vertical(0);
    engine::ToolCapabilities caps;
    caps.full_punch_interval = full;
    cart_h.punch(p, time, caps);
  }
  std::string accel(engine::Pos p) {
    const engine::NodeMeta* m = w().find_meta(p);
    return m && m->contains(ACCELERATION_KEY) ? m->get_string(ACCELERATION_KEY) : "<none>";
  }
};

}  // namespace quibbet::test
