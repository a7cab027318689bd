// The package's content: the jungle spider, its spawn rule, the meat and its cooking.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/inventory/inventory.h"
#include "engine/server/abm.h"
#include "engine/server/services.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"
#include "mods/carrowby/carrowby.h"
#include "mods/queddle/test_util.h"

namespace {

using engine::ItemStack;
using engine::ObjectHandle;
using engine::Vec3;
using queddle::Mob;
using queddle::test::CreatureWorld;

// Reads the definition back from a live spawned creature, so the values checked are those the
// creature engine holds after registration, together with the defaults the package leaves alone.
TEST(JungleSpider, Definition) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("queddle:spider");
  const Mob* m = CreatureWorld::mob(h);
  ASSERT_NE(m, nullptr);
  const queddle::MobDef& d = m->def();
  EXPECT_EQ(d.type, "monster");
  EXPECT_EQ(d.hp_min, 15);
  EXPECT_EQ(d.hp_max, 30);
  EXPECT_EQ(d.view_range, 15);
  EXPECT_EQ(d.walk_velocity, 1);
  EXPECT_EQ(d.run_velocity, 3);
  EXPECT_EQ(d.armor, 200);
  EXPECT_EQ(d.damage, 3);
  // An entry is item, chance as one in n, lowest count, highest count: string comes from about
  // half the kills in ones to threes, raw meat from a quarter in ones or twos. The drop test below
  // measures the same numbers.
  EXPECT_EQ(d.drops, (std::vector<engine::DropEntry>{{"trundic:string", 2, 1, 3},
                                                     {"queddle:meat_raw", 4, 1, 2}}));
  EXPECT_EQ(d.drawtype, "front");
  EXPECT_EQ(d.water_damage, 5);
  EXPECT_EQ(d.lava_damage, 5);
  EXPECT_EQ(d.light_damage, 0);
  EXPECT_EQ(d.attack_type, "dogfight");
  EXPECT_TRUE(d.jump);
  EXPECT_EQ(d.sounds.war_cry, "pemdrow_eerie");
  EXPECT_EQ(d.sounds.death, "pemdrow_howl");
  EXPECT_EQ(d.sounds.attack, "pemdrow_oerkki_attack");
  EXPECT_EQ(d.sounds.random, "");
  // The defaults it keeps.
  EXPECT_EQ(d.walk_chance, 50);
  EXPECT_EQ(d.fov, 120);
  EXPECT_FALSE(d.passive);
  EXPECT_FALSE(d.group_attack);
  EXPECT_FALSE(d.disable_fall_damage);
  EXPECT_EQ(d.follow, "");
  EXPECT_EQ(d.recovery_time, 0.5);
  EXPECT_EQ(d.knock_back, 3);
  EXPECT_EQ(d.blood_amount, 5);
  EXPECT_EQ(d.blood_texture, "queddle_blood.png");
  // The animation table may be absent, so the test has to end here instead of reading through an
  // empty value.
  ASSERT_TRUE(d.animation);
  EXPECT_EQ(d.animation->speed_normal, 15);
  EXPECT_EQ(d.animation->punch_start, 50);
  EXPECT_EQ(d.animation->punch_end, 90);

  const engine::ObjectProperties* p = h.properties();
  EXPECT_TRUE(p->physical);
  EXPECT_EQ(p->collisionbox, (engine::Aabb{{-0.9, -0.01, -0.7}, {0.7, 0.6, 0.7}}));
  EXPECT_EQ(p->visual, "mesh");
  EXPECT_EQ(p->mesh, "spider_model.x");
  EXPECT_EQ(p->visual_size.x, 7);
  EXPECT_EQ(p->visual_size.y, 7);
  EXPECT_EQ(p->textures, std::vector<std::string>{"queddle_spider.png"});
  EXPECT_TRUE(p->makes_footstep_sound);
}

TEST(JungleSpider, SpawnRule) {
  CreatureWorld cw;
  const engine::AbmRunner& abms = cw.w().impl().sim->abms;
  const engine::AbmDef* rule = nullptr;
  // The runner can hold rules of other packages too, so the owner's name picks the right one. With
  // several matches the last would win; with none the pointer stays null and the next check ends
  // the test.
  for (size_t i = 0; i < abms.size(); ++i)
    if (abms.def(i).package == "queddle") rule = &abms.def(i);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->nodenames,
            (std::vector<std::string>{"grundel:junglegrass", "grundel:jungleleaves",
                                      "grundel:jungletree"}));
  EXPECT_EQ(rule->neighbors, std::vector<std::string>{"air"});
  EXPECT_EQ(rule->interval, 30);
  EXPECT_EQ(rule->chance, 7500);
  // A missing entry makes at() throw, so the test fails both when the spider is unlisted and when
  // it is listed as false.
  EXPECT_EQ(cw.w().package_state<queddle::State>().spawning_queddle.at("queddle:spider"), true);
}

TEST(JungleSpider, HuntsAndBitesForThree) {
  CreatureWorld cw;
  ObjectHandle sam = cw.player("sam", 0, 0);
  ObjectHandle h = cw.spawn("queddle:spider", 4, 0);
  cw.step();
  // Turned towards the player first, so that the outcome does not hang on the way the spider
  // happened to face when spawned.
  h.set_yaw(engine::yaw_facing(sam.get_pos() - h.get_pos()));
  CreatureWorld::think_next(h);
  cw.tw().run_for(5);
  EXPECT_EQ(CreatureWorld::mob(h)->state(), "attack");
  EXPECT_LT(sam.get_hp(), 20);
  // Each bite takes 3, so the loss must be a multiple of 3, such as 20 to 17 or 14. No loss at all
  // would pass here too, which is why the line above demands some.
  EXPECT_EQ((20 - sam.get_hp()) % 3, 0);
}

// Records every stack thrown into the world before the dropped items take it (a dropped item
// of an item nothing registers holds only one).
engine::PackageInfo throw_recorder(std::shared_ptr<std::vector<ItemStack>> thrown) {
  // The new handler saves the one it replaces and calls through to it, so the stacks still become
  // dropped items. Capturing the shared pointer by value keeps the list alive for as long as the
  // handler.
  auto load = [thrown](engine::Loader& l) {
    auto prev = l.services().throw_item;
    l.services().throw_item = [prev, thrown](engine::World& w, Vec3 p, const ItemStack& s) {
      thrown->push_back(s);
      return prev(w, p, s);
    };
  };
  return {"qthrow", load, {"carrowby"}, {}, ""};
}

// Kills 400 spiders with one punch each and compares how often each item came, and in what stack
// sizes, with the drop table.
TEST(JungleSpider, DropsStringAndRawMeatForAPlayersKill) {
  auto thrown = std::make_shared<std::vector<ItemStack>>();
  CreatureWorld cw({}, {throw_recorder(thrown)});
  ObjectHandle sam = cw.player("sam", 0, 8);
  engine::ToolCapabilities caps;
  // Far above the 30 hit points a spider can have, so a single punch is enough; the loop stops the
  // test if one survives.
  caps.damage_groups = {{"fleshy", 100}};
  // Item name to stack size to how often that size came. The map below counts the kills that gave
  // the item at all.
  std::map<std::string, std::map<int, int>> counts;
  std::map<std::string, int> kills_with;
  const int kills = 400;
  for (int i = 0; i < kills; ++i) {
    ObjectHandle h = cw.spawn("queddle:spider", 0, 0);
    // Worked out before the punch, because the handle is no longer valid once the spider is dead.
    const Vec3 at = h.get_pos() + Vec3{0, 0.5, 0};
    h.punch(engine::PunchSpec(sam, 1, caps));
    ASSERT_FALSE(h.valid());
    std::map<std::string, int> seen;
    for (const ItemStack& s : *thrown) {
      ++counts[s.name()][s.count()];
      ++seen[s.name()];
    }
    // Each became a dropped item at the one point.
    size_t items = 0;
    for (ObjectHandle o : cw.w().objects_within(at, 0.01)) {
      items += o.entity_as<carrowby::ItemEntity>() != nullptr;
      // Cleared away so that the next kill, at the same point, counts only its own items.
      o.remove();
    }
    EXPECT_EQ(items, thrown->size());
    thrown->clear();
    for (auto& [name, n] : seen) {
      // One entry of the drop table gives one stack per kill, whatever its size.
      EXPECT_EQ(n, 1) << name;
      ++kills_with[name];
    }
    cw.step();
  }
  EXPECT_EQ(counts.size(), 2u);
  // With 400 kills the standard deviation is about 0.025 for string and 0.022 for meat, so both
  // tolerances allow a little over three of them.
  EXPECT_NEAR(double(kills_with["trundic:string"]) / kills, 0.5, 0.08);
  EXPECT_NEAR(double(kills_with["queddle:meat_raw"]) / kills, 0.25, 0.07);
  // Three different sizes with 1 the lowest and 3 the highest mean that 1, 2 and 3 all came up.
  EXPECT_EQ(counts["trundic:string"].size(), 3u);
  EXPECT_EQ(counts["trundic:string"].begin()->first, 1);
  EXPECT_EQ(counts["trundic:string"].rbegin()->first, 3);
  EXPECT_EQ(counts["queddle:meat_raw"].size(), 2u);
  EXPECT_EQ(counts["queddle:meat_raw"].rbegin()->first, 2);
}

TEST(JungleMeat, RawMeatCooksAndCookedMeatHealsFour) {
  CreatureWorld cw;
  const engine::ItemDef* raw = cw.w().item_def("queddle:meat_raw");
  const engine::ItemDef* cooked = cw.w().item_def("queddle:meat");
  ASSERT_TRUE(raw && cooked);
  EXPECT_EQ(raw->description, "Raw Meat");
  EXPECT_EQ(raw->inventory_image, "queddle_meat_raw.png");
  EXPECT_EQ(cooked->description, "Cooked Meat");
  EXPECT_EQ(cooked->inventory_image, "queddle_meat.png");
  const engine::CraftResult r = cw.w().registry().crafts().get_craft_result(
      engine::CraftMethod::cooking, 1, {ItemStack("queddle:meat_raw")});
  EXPECT_EQ(r.output.to_string(), "queddle:meat");
  EXPECT_EQ(r.time, 3);

  ObjectHandle sam = cw.player("sam", 0, 0);
  sam.set_hp(10);
  sam.get_inventory()->set_stack("main", 0, ItemStack("queddle:meat", 3));
  cw.tw().client("sam").use(engine::PointedThing{});
  // One piece heals 4, from 10 to 14, and leaves two of the three.
  EXPECT_EQ(sam.get_hp(), 14);
  EXPECT_EQ(sam.get_wielded_item().to_string(), "queddle:meat 2");
  // Raw meat is not food.
  sam.get_inventory()->set_stack("main", 0, ItemStack("queddle:meat_raw", 3));
  cw.tw().client("sam").use(engine::PointedThing{});
  EXPECT_EQ(sam.get_hp(), 14);
}

}  // namespace
