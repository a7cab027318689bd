// The monsters through the real framework: spawn rules, the lava pickaxe with and without the
// creative handler, projectiles, the lava flan's flame, the lava orb and the cobweb.
#include <gtest/gtest.h>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/objects/punch.h"
#include "mods/pemdrow_animal/test_util.h"
#include "mods/pemdrow_monster/pemdrow_monster.h"

namespace {

using engine::ItemStack;
using engine::ObjectHandle;
using engine::Pos;
using pemdrow_animal::test::CreatureWorld;

// Returns a reference into the shared rule list. An unknown name throws, so a renamed monster
// fails its test at once.
const pemdrow_monster::SpawnRule& rule(std::string_view name) {
  for (const auto& r : pemdrow_monster::spawn_rules())
    if (r.name == name) return r;
  throw std::runtime_error("no rule");
}

TEST(MonsterRoster, SpawnRules) {
  EXPECT_EQ(rule("pemdrow_monster:dungeon_master").max_height, -70);
  EXPECT_EQ(rule("pemdrow_monster:oerkki").max_height, -10);
  EXPECT_EQ(rule("pemdrow_monster:stone_monster").max_height, 0);
  const auto& mese = rule("pemdrow_monster:mese_monster");
  EXPECT_EQ(mese.max_height, -20);
  EXPECT_EQ(mese.chance, 5000);
  const auto& flan = rule("pemdrow_monster:lava_flan");
  EXPECT_EQ(flan.nodes, std::vector<std::string_view>{"grundel:lava_source"});
  EXPECT_EQ(flan.active_object_count, 2);
  EXPECT_EQ(flan.chance, 1000);
  EXPECT_EQ(flan.max_height, 0);
  const auto& spider = rule("pemdrow_monster:spider");
  EXPECT_EQ(spider.nodes.front(), "grundel:desert_stone");
  EXPECT_EQ(spider.max_height, 71);
  EXPECT_EQ(spider.max_light, 13);
  // Nine rules match the nine monsters named in the next test; adding a monster changes both.
  EXPECT_EQ(pemdrow_monster::spawn_rules().size(), 9u);
}

TEST(MonsterRoster, EntitiesItemsAliasesRecipes) {
  CreatureWorld m;
  engine::World& w = m.w();
  for (const char* n : {"dirt_monster", "dungeon_master", "oerkki", "sand_monster",
                        "stone_monster", "tree_monster", "lava_flan", "mese_monster", "spider"}) {
    // Each monster must exist under its full name and also be reachable through the shorter
    // "pemdrow:" prefix.
    EXPECT_NE(w.objects().entity_type(std::string("pemdrow_monster:") + n), nullptr) << n;
    EXPECT_EQ(w.objects().resolve_entity_name(std::string("pemdrow:") + n),
              std::string("pemdrow_monster:") + n);
  }
  // An alias must lead to the very definition of its target, so the two lookups are compared
  // directly.
  EXPECT_EQ(w.item_def("savrine:crystal_spike"), w.item_def("grundel:sandstone"));
  EXPECT_EQ(w.item_def("savrine:tree_sapling"), w.item_def("grundel:sapling"));
  EXPECT_EQ(w.item_def("savrine:jungle_tree_sapling"), w.item_def("grundel:junglesapling"));
  EXPECT_EQ(w.item_def("orrick:lava_orb"), w.item_def("pemdrow:lava_orb"));
  const auto& crafts = w.registry().crafts();
  // The fuel is looked up under the orb's alias, which shows that recipes follow aliases too.
  const auto fuel = crafts.get_craft_result(engine::CraftMethod::fuel, 1,
                                            {ItemStack("orrick:lava_orb", 1)});
  EXPECT_EQ(fuel.time, 80);
  // Grids are written row by row, three wide, with e as the empty cell: three orbs on top and two
  // shards below the middle one.
  const ItemStack o("pemdrow:lava_orb", 1), s("grundel:obsidian_shard", 1), e;
  EXPECT_EQ(crafts.get_craft_result(engine::CraftMethod::normal, 3, {o, o, o, e, s, e, e, s, e})
                .output.name(),
            "pemdrow:pick_lava");
  const ItemStack st("trundic:string", 1);
  // The strings form an X: four corners and the centre.
  EXPECT_EQ(crafts.get_craft_result(engine::CraftMethod::normal, 3,
                                    {st, e, st, e, st, e, st, e, st})
                .output.name(),
            "pemdrow:cobweb");
  const ItemStack f("grundel:mese_crystal_fragment", 1);
  EXPECT_EQ(crafts.get_craft_result(engine::CraftMethod::normal, 3, {f, f, f, f, f, f, f, f, f})
                .output.name(),
            "grundel:mese_crystal");
}

// ---- the lava pickaxe ----

struct PickCase {
  const char* what;
  const char* wield;  // "" : empty hand
  bool digger;
  ItemStack drop;
  ItemStack got;  // what lands in main ("" : nothing)
};

// Calls the drop handler directly, without digging, so each case controls the drop and the wielded
// item exactly.
TEST(MonsterPick, SmeltsOnlyWithThePick) {
  // The result's count comes from the recipe: a drop of four clay lumps gives one brick. A drop
  // that doesn't cook, or one dug with another tool, must arrive unchanged.
  const PickCase cases[] = {
      {"cobble", "pemdrow:pick_lava", true, ItemStack("grundel:cobble", 1),
       ItemStack("grundel:stone", 1)},
      {"clay: the recipe's count", "pemdrow:pick_lava", true, ItemStack("grundel:clay_lump", 4),
       ItemStack("grundel:clay_brick", 1)},
      {"trunk", "pemdrow:pick_lava", true, ItemStack("grundel:tree", 1),
       ItemStack("grundel:charcoal", 1)},
      {"dirt does not cook", "pemdrow:pick_lava", true, ItemStack("grundel:dirt", 1),
       ItemStack("grundel:dirt", 1)},
      {"other tool", "grundel:pick_steel", true, ItemStack("grundel:cobble", 1),
       ItemStack("grundel:cobble", 1)},
      {"hand", "", true, ItemStack("grundel:cobble", 1), ItemStack("grundel:cobble", 1)},
  };
  for (const PickCase& c : cases) {
    // A fresh world for each case keeps items of an earlier one from satisfying the search below.
    CreatureWorld m;
    ObjectHandle sam = m.player("sam", 3, 3);
    m.inv("sam").set_stack("main", 0, ItemStack::parse(c.wield));
    m.w().handle_node_drops({0, 1, 0}, {c.drop}, sam);
    bool found = false;
    // The item may land in any slot, so the whole list is searched. Name and count must match on
    // the same stack, which would expose four bricks in place of one.
    for (int i = 0; i < m.inv("sam").get_size("main"); ++i) {
      const ItemStack& st = m.inv("sam").get_stack("main", i);
      if (st.name() == c.got.name() && st.count() == c.got.count()) found = true;
    }
    EXPECT_TRUE(found) << c.what;
  }
}

// An empty handle stands for no digger. There is no inventory to fill, so the drop must lie in the
// world as one item object.
TEST(MonsterPick, NoDiggerThrowsThePlainDrop) {
  CreatureWorld m;
  m.w().handle_node_drops({0, 2, 0}, {ItemStack("grundel:cobble", 1)}, {});
  int items = 0;
  for (const ObjectHandle& o : m.w().objects_within({0, 2, 0}, 1.5))
    if (o.entity_name() == "__builtin:item") ++items;
  EXPECT_EQ(items, 1);
}

// Goes the whole way through a client's dig, so the pickaxe's digging ability and the drop
// handling are tested together. The drop must be smelted stone and no cobble.
TEST(MonsterPick, DigsStoneAsStone) {
  CreatureWorld m;
  m.player("sam", 2, 0);
  m.tw.set({1, 1, 0}, "grundel:stone");
  m.wield("sam", "pemdrow:pick_lava");
  EXPECT_TRUE(m.tw.client("sam").dig({1, 1, 0}));
  EXPECT_EQ(m.tw.name_at({1, 1, 0}), "air");
  EXPECT_TRUE(m.inv("sam").contains_item("main", ItemStack("grundel:stone", 1)));
  EXPECT_FALSE(m.inv("sam").contains_item("main", ItemStack("grundel:cobble", 1)));
}

// The normal package set is used here, in creative mode. The smelting must still take place, and
// the absence of cobble shows that the original drop was not handed over as well.
TEST(MonsterPick, CreativeHandlerWrappedWhenItLoadsFirst) {
  CreatureWorld m(pemdrow::test::Settings{{"creative_mode", "true"}});
  ObjectHandle sam = m.player("sam", 3, 3);
  m.wield("sam", "pemdrow:pick_lava");
  m.w().handle_node_drops({0, 1, 0}, {ItemStack("grundel:cobble", 1)}, sam);
  EXPECT_TRUE(m.inv("sam").contains_item("main", ItemStack("grundel:stone", 1)));
  EXPECT_FALSE(m.inv("sam").contains_item("main", ItemStack("grundel:cobble", 1)));
}

TEST(MonsterPick, CreativeHandlerLoadedAfterReplacesTheWrapper) {
  // The monsters without their order after the creative inventory, and that one after them.
  engine::PackageInfo monsters = pemdrow_animal::test::game_package("pemdrow_monster");
  // Replacing the lists turns the load order round: the monsters no longer name mordak, while
  // mordak now names the monsters and so loads after them. Its drop handler is then the last one
  // set and the cobble stays cobble.
  monsters.optional_depends = {"hobbern", "trundic"};
  engine::PackageInfo creative = pemdrow_animal::test::game_package("mordak");
  creative.optional_depends = {"grundel", "pemdrow_monster"};
  // MobWorld is used directly because CreatureWorld takes package names and would fetch the
  // unchanged entries.
  pemdrow::test::MobWorld m(pemdrow::test::Settings{{"creative_mode", "true"}},
                            {pemdrow_animal::test::game_package("hobbern"), monsters, creative});
  ObjectHandle sam = m.player("sam", 3, 3);
  m.wield("sam", "pemdrow:pick_lava");
  m.w().handle_node_drops({0, 1, 0}, {ItemStack("grundel:cobble", 1)}, sam);
  EXPECT_TRUE(m.inv("sam").contains_item("main", ItemStack("grundel:cobble", 1)));
  EXPECT_FALSE(m.inv("sam").contains_item("main", ItemStack("grundel:stone", 1)));
}

// ---- projectiles ----

struct ShotCase {
  const char* arrow;
  // The damage to a player; a cow takes twice as much.
  int damage;
  bool explodes;
};

// Calls the hit callbacks by hand on a spawned projectile, so the results don't depend on its
// flight or aim.
TEST(MonsterShots, HitsOfFireballAndMeseArrow) {
  const ShotCase cases[] = {{"pemdrow_monster:fireball", 8, true},
                            {"pemdrow_monster:mese_arrow", 2, false}};
  for (const ShotCase& c : cases) {
    CreatureWorld m;
    ObjectHandle sam = m.player("sam", 5, 5);
    ObjectHandle cow = m.spawn("pemdrow_animal:cow", -5, -5);
    // A health of 20 leaves the cow alive after the fireball's doubled damage of 16.
    cow.set_hp(20);
    ObjectHandle h = m.w().spawn_entity({0, 3, 0}, c.arrow);
    auto* a = h.entity_as<pemdrow::Arrow>();
    ASSERT_NE(a, nullptr) << c.arrow;
    const int hp = sam.get_hp();
    a->def().hit_player(m.w(), *a, sam);
    EXPECT_EQ(sam.get_hp(), hp - c.damage) << c.arrow;
    a->def().hit_mob(m.w(), *a, cow);
    // The factor 200 / 100 doubles the hit: the fireball's 8 takes 16 and leaves 4, the mese
    // arrow's 2 takes 4 and leaves 16.
    EXPECT_EQ(cow.get_hp(), 20 - c.damage * 200 / 100) << c.arrow;
    // The node hit comes last, so an explosion can't disturb the two health checks above.
    a->def().hit_node(m.w(), *a, {0, 0, 0}, m.w().get_node({0, 0, 0}));
    // The comparison asks whether the stone has gone: it must for the fireball and must not for
    // the mese arrow.
    EXPECT_EQ(m.tw.name_at({0, 0, 0}) != "grundel:stone", c.explodes) << c.arrow;
  }
}

// ---- lava flan, cobweb, oerkki ----

TEST(MonsterFlan, FlameWhereItDied) {
  // The flame must appear in empty air and must also replace a lava source, the node this monster
  // spawns on.
  for (const char* where : {"air", "grundel:lava_source"}) {
    CreatureWorld m;
    ObjectHandle sam = m.player("sam", 4, 4);
    ObjectHandle flan = m.spawn("pemdrow_monster:lava_flan");
    // The position is read before the punch, because the handle is no longer valid once the flan
    // is dead.
    const engine::Vec3 pos = flan.get_pos();
    const Pos cell = engine::round_to_node(pos);
    if (std::string(where) != "air") m.tw.set(cell, where);
    engine::PunchSpec p;
    p.puncher = sam;
    p.time_from_last_punch = 1;
    // Far more damage than the flan can take, so a single punch kills it.
    p.tool_capabilities.damage_groups = {{"fleshy", 1000}};
    flan.punch(p);
    EXPECT_FALSE(flan.valid()) << where;
    EXPECT_EQ(m.tw.name_at(cell), "hobbern:basic_flame") << where;
  }
}

TEST(MonsterFlan, NoFireNodeNoFlame) {
  // The usual package list without hobbern, which provides the flame node. The flan must still die
  // normally and leave its cell as air.
  CreatureWorld m({}, {"mordak", "pellick", "plimsett", "tuskin", "pemdrow_animal",
                       "pemdrow_monster"});
  ObjectHandle sam = m.player("sam", 4, 4);
  ObjectHandle flan = m.spawn("pemdrow_monster:lava_flan");
  const Pos cell = engine::round_to_node(flan.get_pos());
  engine::PunchSpec p;
  p.puncher = sam;
  p.time_from_last_punch = 1;
  p.tool_capabilities.damage_groups = {{"fleshy", 1000}};
  flan.punch(p);
  EXPECT_FALSE(flan.valid());
  EXPECT_EQ(m.tw.name_at(cell), "air");
}

TEST(MonsterCobweb, DropsCottonAndNeverSpreads) {
  CreatureWorld m;
  m.player("sam", 3, 0);
  m.tw.set({0, 1, 0}, "pemdrow:cobweb");
  // The world runs for a while first, so that any spreading would have had time to reach the four
  // side neighbours.
  m.run_for(5);
  EXPECT_EQ(m.tw.name_at({0, 1, 0}), "pemdrow:cobweb");
  for (Pos d : {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}})
    EXPECT_EQ(m.tw.name_at(Pos{0, 1, 0} + d), "air");
  const engine::NodeDef* def = m.w().node_def("pemdrow:cobweb");
  ASSERT_NE(def, nullptr);
  // Creatures and players pass through the web, yet it can still be targeted and dug.
  EXPECT_FALSE(def->walkable);
  EXPECT_TRUE(def->pointable);
  m.wield("sam", "grundel:sword_steel");
  // The result converts to true on success; its message explains a failed dig.
  const engine::ActionResult dug = m.tw.client("sam").dig({0, 1, 0});
  EXPECT_TRUE(dug) << dug.message;
  EXPECT_EQ(m.tw.name_at({0, 1, 0}), "air");
  EXPECT_TRUE(m.inv("sam").contains_item("main", ItemStack("trundic:cotton", 1)));
}

// Both punches carry the same 5 damage and differ only in the weapon's name, so the name alone
// decides the outcome. The health goes from 20 to 20 with the wooden sword, then to 30 with the
// gold lump, and to 28 after the arrow.
TEST(MonsterOerkki, WoodenSwordAndGold) {
  CreatureWorld m;
  ObjectHandle sam = m.player("sam", 8, 8);
  ObjectHandle o = m.spawn("pemdrow_monster:oerkki");
  o.set_hp(20);
  engine::PunchSpec p;
  p.puncher = sam;
  p.time_from_last_punch = 1;
  p.tool_capabilities.damage_groups = {{"fleshy", 5}};
  p.weapon = "grundel:sword_wood";
  o.punch(p);
  EXPECT_EQ(o.get_hp(), 20);
  p.weapon = "grundel:gold_lump";
  o.punch(p);
  EXPECT_EQ(o.get_hp(), 30);
  // A mese arrow does its own 2 (armor 100), whatever its shooter holds.
  ObjectHandle h = m.w().spawn_entity({0, 4, 0}, "pemdrow_monster:mese_arrow");
  auto* a = h.entity_as<pemdrow::Arrow>();
  ASSERT_NE(a, nullptr);
  a->def().hit_mob(m.w(), *a, o);
  EXPECT_EQ(o.get_hp(), 28);
}

}  // namespace
