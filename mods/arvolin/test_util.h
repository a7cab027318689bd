#pragma once
// Test helpers for the bow package: its package entry, fixture entities for arrows to hit, and
// a shooting range with a stone floor and a player.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/inventory/inventory.h"
#include "engine/objects/objects.h"
#include "engine/server/loader.h"
#include "engine/server/outbox.h"
#include "engine/testing/fixture.h"
#include "mods/arvolin/arvolin.h"
#include "mods/carrowby/carrowby.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/test_util.h"

namespace arvolin::test {

using Settings = std::vector<std::pair<std::string, std::string>>;

inline engine::PackageInfo package() {
  return {"arvolin", arvolin::load, {"grundel", "carrowby"}, {"ulvarics"}, "mods/arvolin"};
}

// What the fixture entities were punched with.
struct PunchLog {
  struct Entry {
    engine::ObjectId target = 0;
    engine::ObjectId puncher = 0;
    std::string weapon;
    int damage = 0;
  };
  std::vector<Entry> punches;
};

// "atest:physical" (physical, health 20), "atest:ghost" (not physical) and "atest:immune"
// (physical, handles every punch dealt with the arrows' weapon itself).
class Fixture : public engine::Entity {
 public:
  Fixture(std::shared_ptr<PunchLog> log, bool immune) : log_(std::move(log)), immune_(immune) {}
  bool on_punch(const engine::Punch& p) override {
    log_->punches.push_back({self().id(), p.puncher.id(), p.weapon, p.damage});
    return immune_ && p.weapon == ARROW_WEAPON;
  }

 private:
  std::shared_ptr<PunchLog> log_;
  bool immune_;
};

inline engine::PackageInfo fixture_package(std::shared_ptr<PunchLog> log) {
  auto load = [log](engine::Loader& l) {
    auto add = [&](const char* name, bool physical, bool immune) {
      engine::EntityTypeDef d;
      d.initial_properties.hp_max = 20;
      d.initial_properties.physical = physical;
      d.initial_properties.collisionbox = {{-0.3, -0.5, -0.3}, {0.3, 0.5, 0.3}};
      d.initial_properties.static_save = false;
      d.factory = [log, immune] { return std::make_unique<Fixture>(log, immune); };
      l.register_entity(name, std::move(d));
    };
    add("atest:physical", true, false);
    add("atest:ghost", false, false);
    add("atest:immune", true, true);
  };
  return {"atest", load, {}, {}, ""};
}

inline engine::test::TestWorldOptions options(std::vector<engine::PackageInfo> extra = {},
                                              Settings settings = {},
                                              std::shared_ptr<PunchLog> log = nullptr) {
  engine::test::TestWorldOptions o;
  o.packages.push_back(grundel::test::package());
  o.packages.push_back(carrowby::test::package());
  for (auto& p : extra) o.packages.push_back(std::move(p));
  o.packages.push_back(package());
  o.packages.push_back(fixture_package(log ? log : std::make_shared<PunchLog>()));
  o.settings = std::move(settings);
  o.settings.push_back({"active_radius", "2"});
  return o;
}

// A stone floor at y = 0 and the player "sam" on it at the origin, looking along +z.
class Range {
 public:
  explicit Range(engine::test::TestWorldOptions opts) : tw(std::move(opts)) {
    tw.fill({-6, 0, -6}, {6, 0, 24}, "grundel:stone");
    sam = tw.add_player("sam", {0, 1, 0});
  }
  explicit Range(Settings settings = {}, std::vector<engine::PackageInfo> extra = {},
                 std::shared_ptr<PunchLog> log = nullptr)
      : Range(options(std::move(extra), std::move(settings), std::move(log))) {}

  engine::World& w() { return tw.w(); }
  engine::Inventory& inv(engine::ObjectHandle p) { return *p.get_inventory(); }
  void set_slot(int index, const std::string& itemstring, engine::ObjectHandle p = {}) {
    if (!p.valid()) p = sam;
    inv(p).set_stack("main", index, engine::ItemStack::parse(itemstring));
  }
  engine::ItemStack slot(int index, engine::ObjectHandle p = {}) {
    if (!p.valid()) p = sam;
    return inv(p).get_stack("main", index);
  }
  // Arrows in slot 0 and the bow in slot 1, wielded.
  void arm(const std::string& arrows, const std::string& bow, const std::string& who = "sam") {
    engine::ObjectHandle p = w().player(who);
    set_slot(0, arrows, p);
    set_slot(1, bow, p);
    EXPECT_TRUE(tw.client(who).select_slot(1).ok);
  }
  void use(const std::string& who = "sam") {
    EXPECT_TRUE(tw.client(who).use(engine::PointedThing{}).ok);
  }
  std::vector<engine::ObjectHandle> entities(std::string_view name) {
    std::vector<engine::ObjectHandle> out;
    for (engine::ObjectId id : w().objects().ids()) {
      engine::ObjectHandle h = w().object(id);
      if (h.entity_name() == name) out.push_back(h);
    }
    return out;
  }
  std::vector<engine::ObjectHandle> arrows() { return entities(ARROW_ENTITY); }
  // Dropped items holding that item string.
  int dropped(const std::string& itemstring) {
    int n = 0;
    for (engine::ObjectHandle h : entities(carrowby::ITEM_ENTITY))
      if (auto* e = h.entity_as<carrowby::ItemEntity>(); e && e->itemstring == itemstring) ++n;
    return n;
  }
  // An arrow of that kind shot by `shooter` at pos, as a shot's activation would take it.
  engine::ObjectHandle spawn_arrow(engine::Vec3 pos, engine::Vec3 vel,
                                   const std::string& kind = "arvolin:arrow",
                                   engine::ObjectHandle shooter = {}, engine::Vec3 acc = {}) {
    state(w()).tmp = Tmp{kind, shooter.valid() ? shooter : sam, kind, 1};
    engine::ObjectHandle h = w().spawn_entity(pos, ARROW_ENTITY);
    h.set_velocity(vel);
    h.set_acceleration(acc);
    return h;
  }
  static ArrowEntity& of(engine::ObjectHandle h) { return *h.entity_as<ArrowEntity>(); }

  engine::test::TestWorld tw;
  engine::ObjectHandle sam;
};

}  // namespace arvolin::test
