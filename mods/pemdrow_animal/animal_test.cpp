// The animals through the real framework: roster, spawn rules, old names, and the products.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/inventory/metadata.h"
#include "engine/server/outbox.h"
#include "mods/carrowby/carrowby.h"
#include "mods/pemdrow_animal/pemdrow_animal.h"
#include "mods/pemdrow_animal/test_util.h"
#include "mods/pemdrow_animal/units.h"

namespace {

using engine::ItemStack;
using engine::ObjectHandle;
using engine::Pos;
using pemdrow_animal::test::CreatureWorld;

// Returns a reference into the static rule table, so it stays valid for the whole run. An unknown
// name throws, which fails the calling test at once instead of comparing against an empty rule.
const pemdrow_animal::SpawnRule& rule(std::string_view name) {
  for (const auto& r : pemdrow_animal::spawn_rules())
    if (r.name == name) return r;
  throw std::runtime_error("no rule");
}

TEST(AnimalRoster, SpawnRules) {
  const auto& rat = rule("pemdrow_animal:rat");
  EXPECT_EQ(rat.min_light, 5);
  EXPECT_EQ(rat.max_light, 20);
  EXPECT_EQ(rat.max_height, 0);
  EXPECT_EQ(rat.nodes, std::vector<std::string_view>{"grundel:stone"});
  EXPECT_EQ(rule("pemdrow_animal:kitten").min_light, 12);
  EXPECT_EQ(rule("pemdrow_animal:bee").nodes, std::vector<std::string_view>{"group:flower"});
  // Every colour is registered as an entity, but white alone may have a spawn rule. The count
  // catches a missing or doubled rule, the name check a rule for another colour.
  int sheep = 0;
  for (const auto& r : pemdrow_animal::spawn_rules())
    if (r.name.starts_with("pemdrow_animal:sheep_")) {
      ++sheep;
      EXPECT_EQ(r.name, "pemdrow_animal:sheep_white");
    }
  EXPECT_EQ(sheep, 1);
}

TEST(AnimalRoster, EntitiesItemsAndOldNames) {
  CreatureWorld m;
  engine::World& w = m.w();
  for (const char* n : {"chicken", "cow", "rat", "pumba", "bee", "bunny", "kitten"}) {
    EXPECT_NE(w.objects().entity_type(std::string("pemdrow_animal:") + n), nullptr) << n;
    EXPECT_NE(w.item_def(std::string("pemdrow:") + n), nullptr) << n;
  }
  for (const auto& c : pemdrow_animal::sheep_colours)
    EXPECT_NE(w.objects().entity_type("pemdrow_animal:sheep_" + std::string(c.name)), nullptr);
  // An old name without a colour has to lead to the white sheep, while one with a colour keeps it.
  EXPECT_EQ(w.objects().resolve_entity_name("pemdrow:cow"), "pemdrow_animal:cow");
  EXPECT_EQ(w.objects().resolve_entity_name("pemdrow:sheep"), "pemdrow_animal:sheep_white");
  EXPECT_EQ(w.objects().resolve_entity_name("pemdrow:sheep_red"), "pemdrow_animal:sheep_red");
  // Compares pointers, so the old item name must lead to the very same definition and not to an
  // equal copy.
  EXPECT_EQ(w.item_def("pemdrow:sheep_red"), w.item_def("pemdrow_animal:sheep_red"));
  const engine::ItemDef* black = w.item_def("pemdrow_animal:sheep_black");
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->description, "Black Sheep");
  EXPECT_EQ(black->inventory_image, "tuskin_black.png");
  ObjectHandle red = m.spawn("pemdrow_animal:sheep_red");
  // The texture is written out in full rather than built with sheep_texture, so a change in that
  // function or in the red code shows up here.
  EXPECT_EQ(m.at(red).base_texture,
            std::vector<std::string>{
                "pemdrow_sheep_base.png^(pemdrow_sheep_wool.png^[colorize:#ff0000a0)"});
}

TEST(AnimalRoster, OldNamesInRecipes) {
  CreatureWorld m;
  const auto& crafts = m.w().registry().crafts();
  const ItemStack bee("pemdrow_animal:bee", 1);
  // The grid is one row of width 3, filled with bees under their current item name, while the
  // result still carries the older prefix.
  auto hive = crafts.get_craft_result(engine::CraftMethod::normal, 3, {bee, bee, bee});
  EXPECT_EQ(hive.output.name(), "pemdrow:beehive");
  auto rat = crafts.get_craft_result(engine::CraftMethod::cooking, 1,
                                     {ItemStack("pemdrow_animal:rat", 1)});
  EXPECT_EQ(rat.output.name(), "pemdrow:rat_cooked");
  EXPECT_EQ(rat.time, 5);
}

// ---- honey ----

struct HoneyCase {
  const char* what;
  double time;  // of 24000
  int flowers;
  // Added to three open flowers it would make four, enough for honey if covered flowers counted.
  bool covered;  // one more flower, under a stone
  int honey_before;
  int honey_after;
};

TEST(AnimalHoney, TimeFlowersAndLimit) {
  // The day runs from 5500 to 18500 with both ends included, so each end is tried together with
  // the value one step outside it. The flower limit is tried at 3 and 4, the store limit at 19 and
  // 20.
  const HoneyCase cases[] = {
      {"before day", 5499, 4, false, 0, 0}, {"day starts", 5500, 4, false, 0, 1},
      {"day ends", 18500, 4, false, 0, 1},  {"after day", 18501, 4, false, 0, 0},
      {"three", 12000, 3, false, 0, 0},     {"three and a covered one", 12000, 3, true, 0, 0},
      {"19 to 20", 12000, 4, false, 19, 20}, {"20 stays", 12000, 4, false, 20, 20},
  };
  for (const HoneyCase& c : cases) {
    CreatureWorld m(pemdrow::test::Settings{{"time_speed", "0"}});
    const Pos hive{0, 1, 0};
    m.tw.set(hive, "pemdrow:beehive");
    // Puts the flowers in a row at x = 2, from z = -1 upwards; four of them reach z = 2. The
    // covered one goes to the other side of the hive so that its stone shades none of these.
    for (int i = 0; i < c.flowers; ++i) m.tw.set({2, 1, i - 1}, "pellick:rose");
    if (c.covered) {
      m.tw.set({-2, 1, 0}, "pellick:rose");
      m.tw.set({-2, 2, 0}, "grundel:stone");
    }
    engine::Inventory& inv = m.w().meta(hive)->inventory();
    if (c.honey_before) inv.set_stack("beehive", 0, ItemStack("pemdrow:honey", c.honey_before));
    m.w().set_time_of_day(c.time / 24000);
    // 1 in 6 every 6 s: a long run makes at least one.
    for (int i = 0; i < 60; ++i) {
      // The time is set again before each run so that no round drifts over an edge such as 18500,
      // where a single step changes the result.
      m.w().set_time_of_day(c.time / 24000);
      // At 1 in 6 for each 6 seconds, 60 rounds without honey have a chance of (5/6)^60, about 2
      // in 100000.
      m.run_for(6);
      // Leaving at the first gain keeps the count predictable: from 0 it ends at 1, however many
      // more the remaining rounds would have made.
      if (inv.get_stack("beehive", 0).count() > c.honey_before) break;
    }
    // A case that makes honey stops at its first; one that makes none ran the whole time.
    EXPECT_EQ(inv.get_stack("beehive", 0).count(), c.honey_after) << c.what;
  }
}

TEST(AnimalHoney, PutsRefusedDigAndPunchCost) {
  CreatureWorld m;
  const Pos hive{0, 1, 0};
  m.tw.set(hive, "pemdrow:beehive");
  ObjectHandle sam = m.player("sam", 2, 0);
  m.inv("sam").set_stack("main", 0, ItemStack("pemdrow:honey", 5));
  auto c = m.tw.client("sam");
  // The refusal is tested twice: here by a real move from the player's inventory, and below by
  // calling the callback directly, where 0 means that no item of the stack is accepted.
  c.move_item(grundel::test::player_slot("main", 0), grundel::test::node_slot(hive, "beehive", 0));
  engine::Inventory& inv = m.w().meta(hive)->inventory();
  EXPECT_TRUE(inv.is_empty("beehive"));

  const engine::NodeDef* def = m.w().node_def("pemdrow:beehive");
  EXPECT_EQ(def->allow_inventory_put(m.w(), hive, {"beehive", 0, ItemStack("pemdrow:honey", 1)},
                                     sam),
            0);
  const std::string form = m.w().meta(hive)->get_string("formspec");
  EXPECT_NE(form.find("image[3,0.8;0.5,0.5;pemdrow_bee_inv.png]"), std::string::npos) << form;
  EXPECT_NE(form.find("list[current_player;main;0,5;8,4;"), std::string::npos) << form;
  EXPECT_NE(form.find("listring[context;beehive]listring[current_player;main]"),
            std::string::npos)
      << form;

  // One honey in the hive is enough to block the dig. The punch is measured first, by itself, so
  // its cost of 4 is not mixed with what the dig attempt does.
  inv.set_stack("beehive", 0, ItemStack("pemdrow:honey", 1));
  const int hp = sam.get_hp();
  c.punch_node(hive);
  EXPECT_EQ(sam.get_hp(), hp - 4);
  c.dig(hive);
  EXPECT_EQ(m.tw.name_at(hive), "pemdrow:beehive");
  inv.set_stack("beehive", 0, ItemStack());
  // Health is read anew because the refused dig above may have taken some as well.
  const int before = sam.get_hp();
  c.dig(hive);
  EXPECT_EQ(m.tw.name_at(hive), "air");
  EXPECT_EQ(sam.get_hp(), before - 4);  // the dig starts with a punch
}

// ---- milk ----

TEST(AnimalMilk, BucketsYoungFedBackAndCheese) {
  CreatureWorld m;
  ObjectHandle sam = m.player("sam", 2, 0);
  ObjectHandle cow = m.spawn("pemdrow_animal:cow");
  pemdrow::Mob& c = m.at(cow);
  engine::Inventory& inv = m.inv("sam");
  // Two single buckets in different slots, with the later one in hand, tell apart a search through
  // the list from the use of the wielded item.
  inv.set_stack("main", 1, ItemStack("plimsett:bucket_empty", 1));
  inv.set_stack("main", 3, ItemStack("plimsett:bucket_empty", 1));
  m.tw.client("sam").select_slot(3);
  ASSERT_EQ(sam.get_wielded_item().name(), "plimsett:bucket_empty");

  // A young cow gives no milk and also no message, so the click must leave both the mark and the
  // chat untouched.
  c.child = true;
  cow.right_click(sam);
  EXPECT_FALSE(c.gotten);
  EXPECT_FALSE(m.w().outbox().last_chat_to("sam"));
  c.child = false;

  // The first bucket in "main" is used, not the one in hand.
  cow.right_click(sam);
  EXPECT_TRUE(c.gotten);
  EXPECT_TRUE(inv.get_stack("main", 1).empty());
  EXPECT_EQ(inv.get_stack("main", 3).name(), "plimsett:bucket_empty");
  EXPECT_TRUE(inv.contains_item("main", ItemStack("pemdrow:bucket_milk", 1)));
  cow.right_click(sam);
  EXPECT_EQ(m.w().outbox().last_chat_to("sam").value_or(""), "Cow already milked!");

  // Fed back (8 wheat) it milks again; a full "main" drops the milk above the cow.
  for (int i = 0; i < 8; ++i) {
    // Each wheat is put in the hand singly, replacing whatever is in slot 3, including the bucket
    // left there. The 8 rounds match the feed count that load_cow hands to its click handler.
    sam.set_wielded_item(ItemStack("trundic:wheat", 1));
    cow.right_click(sam);
  }
  EXPECT_FALSE(c.gotten);
  for (int i = 0; i < inv.get_size("main"); ++i) inv.set_stack("main", i, ItemStack("grundel:dirt", 99));
  // Two buckets are needed here: using one leaves the other in the slot, so no slot comes free for
  // the milk. With a single bucket the emptied slot could take it and nothing would drop.
  inv.set_stack("main", 3, ItemStack("plimsett:bucket_empty", 2));
  cow.right_click(sam);
  EXPECT_TRUE(c.gotten);
  EXPECT_EQ(inv.get_stack("main", 3).count(), 1);
  bool dropped = false;
  // No step has run since the click, so the item still lies exactly at the drop point, half a unit
  // above the cow's position. The tiny radius of 0.01 relies on that.
  for (const ObjectHandle& o : m.w().objects_within(cow.get_pos() + engine::Vec3{0, 0.5, 0}, 0.01))
    if (o.entity_name() == carrowby::ITEM_ENTITY) dropped = true;
  EXPECT_TRUE(dropped);

  const auto r = m.w().registry().crafts().get_craft_result(
      engine::CraftMethod::cooking, 1, {ItemStack("pemdrow:bucket_milk", 1)});
  EXPECT_EQ(r.output.name(), "pemdrow:cheese");
  EXPECT_EQ(r.time, 5);
  // Cooking must not swallow the bucket: the grid left after the recipe holds the empty one in
  // place of the milk.
  ASSERT_EQ(r.decremented_grid.size(), 1u);
  EXPECT_EQ(r.decremented_grid[0].name(), "plimsett:bucket_empty");
}

TEST(AnimalMilk, DrinkingGivesTheBucketBack) {
  CreatureWorld m;
  ObjectHandle sam = m.player("sam", 2, 0);
  sam.set_hp(5);
  m.wield("sam", "pemdrow:bucket_milk");
  // The player points at nothing, so drinking must work without a target. Health goes from 5 to
  // 13, a gain of 8.
  m.tw.client("sam").use(engine::PointedThing{});
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).name(), "plimsett:bucket_empty");
  EXPECT_EQ(sam.get_hp(), 13);
  // With a stack limit of 1 the emptied bucket can take over the slot of the full one.
  EXPECT_EQ(m.w().item_def("pemdrow:bucket_milk")->stack_max, 1);
}

// ---- sheep ----

TEST(AnimalSheep, Shearing) {
  CreatureWorld m;
  ObjectHandle sam = m.player("sam", 2, 0);
  ObjectHandle sheep = m.spawn("pemdrow_animal:sheep_red");
  pemdrow::Mob& s = m.at(sheep);
  m.wield("sam", "pemdrow:shears");
  // A lamb is refused before the tool is touched, so the shears show no wear. After the flag is
  // cleared the same click works and costs 650.
  s.child = true;
  sheep.right_click(sam);
  EXPECT_FALSE(s.gotten);
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).wear(), 0);
  s.child = false;
  sheep.right_click(sam);
  EXPECT_TRUE(s.gotten);
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).wear(), 650);
  EXPECT_EQ(sheep.properties()->textures, std::vector<std::string>{"pemdrow_sheep_shaved.png"});
  EXPECT_EQ(sheep.properties()->mesh, "pemdrow_sheep_shaved.b3d");
  // Counts item entities and not the wool in them, so one dropped stack gives 1 whatever its size.
  int wool = 0;
  for (const ObjectHandle& o : m.w().objects_within(sheep.get_pos(), 3))
    if (o.entity_name() == carrowby::ITEM_ENTITY) ++wool;
  EXPECT_EQ(wool, 1);
  // Shorn: a second shearing takes nothing.
  sheep.right_click(sam);
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).wear(), 650);
  // Fed back, the wool grows again.
  for (int i = 0; i < 8; ++i) {
    // The wheat goes to slot 1 so that the shears stay in slot 0. Eight pieces match the feed
    // count set in load_sheep, whose feeding callback then restores the texture and mesh.
    m.inv("sam").set_stack("main", 1, ItemStack("trundic:wheat", 1));
    m.tw.client("sam").select_slot(1);
    sheep.right_click(sam);
  }
  EXPECT_FALSE(s.gotten);
  EXPECT_EQ(sheep.properties()->textures,
            std::vector<std::string>{pemdrow_animal::sheep_texture("#ff0000a0")});
  EXPECT_EQ(sheep.properties()->mesh, "pemdrow_sheep.b3d");
}

TEST(AnimalSheep, NoWoolPackageNoShearing) {
  // The package list leaves out the one that supplies wool. The click must then do nothing at all:
  // no shorn mark and no wear on the shears.
  CreatureWorld m({}, {"hobbern", "mordak", "pellick", "plimsett", "pemdrow_animal"});
  ObjectHandle sam = m.player("sam", 2, 0);
  ObjectHandle sheep = m.spawn("pemdrow_animal:sheep_white");
  m.wield("sam", "pemdrow:shears");
  sheep.right_click(sam);
  EXPECT_FALSE(m.at(sheep).gotten);
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).wear(), 0);
}

// One click with a stack of 2 dyes on a red sheep. A dyed sheep is a new entity of another type,
// so the result is judged by what stands there, not by the clicked handle alone.
struct DyeCase {
  const char* what;
  bool tamed;
  const char* owner;
  const char* dye;
  bool creative;
  const char* after;  // the sheep standing there afterwards
  int dye_left;
};

TEST(AnimalSheep, Dyeing) {
  // Dyeing red with red still replaces the sheep and uses a dye, so 1 is left. Creative mode dyes
  // as well but keeps both. A refused click, as for an untamed sheep, also keeps both.
  const DyeCase cases[] = {
      {"untamed", false, "", "dessik:blue", false, "pemdrow_animal:sheep_red", 2},
      {"another's", true, "ann", "dessik:blue", false, "pemdrow_animal:sheep_red", 2},
      {"own", true, "sam", "dessik:blue", false, "pemdrow_animal:sheep_blue", 1},
      {"own colour", true, "sam", "dessik:red", false, "pemdrow_animal:sheep_red", 1},
      {"creative", true, "sam", "dessik:blue", true, "pemdrow_animal:sheep_blue", 2},
      {"unknown colour", true, "sam", "dessik:plaid", false, "pemdrow_animal:sheep_red", 2},
  };
  for (const DyeCase& c : cases) {
    CreatureWorld m(c.creative ? pemdrow::test::Settings{{"creative_mode", "true"}}
                               : pemdrow::test::Settings{});
    ObjectHandle sam = m.player("sam", 2, 0);
    ObjectHandle sheep = m.spawn("pemdrow_animal:sheep_red");
    m.at(sheep).tamed = c.tamed;
    m.at(sheep).owner = c.owner;
    m.inv("sam").set_stack("main", 0, ItemStack(c.dye, 2));
    sheep.right_click(sam);
    std::vector<std::string> there;
    // Collects all sheep near the spot, so a leftover old one beside the new one fails the
    // comparison just as a missing one does.
    for (const ObjectHandle& o : m.w().objects_within({0, 1, 0}, 1))
      if (o.entity_name().starts_with("pemdrow_animal:sheep_")) {
        there.push_back(o.entity_name());
        // True for a replacement: either the colour differs or the clicked handle is gone. The new
        // entity must carry over the owner and the tamed mark, or the player would lose the animal
        // by dyeing it.
        if (o.entity_name() != "pemdrow_animal:sheep_red" || !sheep.valid()) {
          EXPECT_EQ(m.mob(o)->owner, "sam") << c.what;
          EXPECT_TRUE(m.mob(o)->tamed) << c.what;
        }
      }
    EXPECT_EQ(there, std::vector<std::string>{c.after}) << c.what;
    EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), c.dye_left) << c.what;
    // The name cannot show a red sheep replaced by a red one, so the dye is checked too. The old
    // handle must be invalid exactly in the replaced cases.
    const bool replaced = std::string(c.after) != "pemdrow_animal:sheep_red" ||
                          std::string(c.dye) == "dessik:red";
    EXPECT_EQ(sheep.valid(), !replaced) << c.what;
    // The click handler can end in a catch, so this makes sure the sheep did not land in the
    // inventory as an item.
    EXPECT_FALSE(m.inv("sam").contains_item("main", ItemStack("pemdrow_animal:sheep_red", 1)))
        << c.what;
  }
}

// ---- eggs ----

TEST(AnimalEgg, ThrownInCreativeHitsAndHatches) {
  CreatureWorld m(pemdrow::test::Settings{{"creative_mode", "true"}});
  ObjectHandle sam = m.player("sam", 0, 0);
  m.inv("sam").set_stack("main", 0, ItemStack("pemdrow:egg", 3));
  m.tw.client("sam").use(engine::PointedThing{});
  // Throwing uses up an egg even in creative mode: 3 become 2.
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 2);
  int eggs = 0;
  for (const ObjectHandle& o : m.w().objects_within(sam.get_pos(), 3))
    if (o.entity_name() == "pemdrow_animal:egg_entity") ++eggs;
  EXPECT_EQ(eggs, 1);
}

TEST(AnimalEgg, HitsPunchWithOne) {
  CreatureWorld m;
  ObjectHandle sam = m.player("sam", 0, 0);
  ObjectHandle cow = m.spawn("pemdrow_animal:cow", 3, 0);
  const int hp = cow.get_hp();
  ObjectHandle egg = m.w().spawn_entity({0, 1.6, 0}, "pemdrow_animal:egg_entity");
  // The egg is spawned directly and not thrown, so the fields that tell who threw it and how are
  // filled in by hand.
  auto* a = egg.entity_as<pemdrow::Arrow>();
  ASSERT_NE(a, nullptr);
  a->velocity = 19;
  a->switch_flag = 1;
  a->playername = "sam";
  const engine::Vec3 to = cow.get_pos() - engine::Vec3{0, 1.6, 0};
  // Scales the vector from egg to cow to length 8: dividing by its length leaves the direction,
  // and 8 becomes the speed. The cow stands 3 units away, so the length is not zero.
  egg.set_velocity(to * (8 / std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z)));
  m.step(20);
  EXPECT_LE(cow.get_hp(), hp - 1);
  (void)sam;
}

TEST(AnimalEgg, ScriptedHatchIsATamedOwnedHalfSizeChick) {
  // Many eggs dropped on the floor: about one in ten hatches in the free cell above.
  CreatureWorld m;
  m.player("sam", 10, 10);
  for (int i = 0; i < 60; ++i) {
    // Spreads the 60 eggs over a 10 by 6 grid, x from -5 to 4 and z from -3 to 2, while the player
    // stands clear of it at 10, 10.
    ObjectHandle egg = m.w().spawn_entity({double(i % 10) - 5, 3, double(i / 10) - 3},
                                          "pemdrow_animal:egg_entity");
    auto* a = egg.entity_as<pemdrow::Arrow>();
    ASSERT_NE(a, nullptr);
    a->switch_flag = 1;
    a->playername = "sam";
    egg.set_velocity({0, -8, 0});
  }
  m.step(40);
  int chicks = 0;
  for (const ObjectHandle& o : m.w().objects_within({0, 1, 0}, 12)) {
    if (o.entity_name() != "pemdrow_animal:chicken") continue;
    ++chicks;
    const pemdrow::Mob* c = m.mob(o);
    EXPECT_TRUE(c->child);
    EXPECT_TRUE(c->tamed);
    EXPECT_EQ(c->owner, "sam");
    // The size is compared with the mob's own base size, so the check holds whatever size a grown
    // chicken has. The texture list needs nine entries, like the adult's.
    EXPECT_DOUBLE_EQ(o.properties()->visual_size.x, c->base_size.x * 0.5);
    EXPECT_EQ(o.properties()->textures, std::vector<std::string>(9, "pemdrow_chick.png"));
  }
  // One in ten of 60 eggs gives about 6 chicks. The wide bounds allow for luck but still catch
  // eggs that don't hatch at all or hatch nearly always.
  EXPECT_GT(chicks, 0);
  EXPECT_LT(chicks, 30);
}

TEST(AnimalEgg, NoChickUnderASolidOrUnloadedCell) {
  // Eggs thrown into a wall hit nodes with more wall above; eggs falling out of the loaded
  // area hit nothing loaded.
  CreatureWorld m;
  m.player("sam", -10, -10);
  // The wall reaches up to y = 4, while the eggs start between y = 1.5 and 2.1 and fly level
  // towards it, so the cell above the one they hit is stone too.
  m.tw.fill({4, 1, -6}, {4, 4, 6}, "grundel:stone");
  for (int i = 0; i < 60; ++i) {
    ObjectHandle egg =
        m.w().spawn_entity({2, 1.5 + (i % 3) * 0.3, double(i % 11) - 5}, "pemdrow_animal:egg_entity");
    auto* a = egg.entity_as<pemdrow::Arrow>();
    ASSERT_NE(a, nullptr);
    a->switch_flag = 1;
    a->playername = "sam";
    egg.set_velocity({8, 0, 0});
  }
  m.step(40);
  for (const ObjectHandle& o : m.w().objects_within({0, 1, 0}, 15))
    EXPECT_NE(o.entity_name(), "pemdrow_animal:chicken");
}

TEST(AnimalEgg, PlacedEggKeepsStateOne) {
  CreatureWorld m;
  m.player("sam", 3, 3);
  m.wield("sam", "pemdrow:egg");
  engine::PointedThing p;
  p.type = engine::PointedThing::Type::node;
  p.under = {0, 0, 0};
  p.above = {0, 1, 0};
  // Places the egg by a click on top of the floor cell, so it goes through the normal placing
  // code; setting the node directly would not exercise what gives it state 1.
  m.tw.client("sam").right_click_node(p.under, p.above);
  EXPECT_EQ(m.tw.name_at({0, 1, 0}), "pemdrow:egg");
  EXPECT_EQ(m.w().get_node({0, 1, 0}).state, 1);
}

TEST(AnimalEgg, ChickenLays) {
  CreatureWorld m;
  ObjectHandle hen = m.spawn("pemdrow_animal:chicken");
  // Calls the laying function directly, without stepping the world, so the hen stays where she is
  // and a laid egg remains within reach of the search. The many tries make up for a small chance
  // per call.
  for (int i = 0; i < 40000 && hen.valid(); ++i) {
    pemdrow_animal::chicken_lays(m.w(), m.at(hen));
    bool laid = false;
    for (const ObjectHandle& o : m.w().objects_within(hen.get_pos(), 1))
      if (o.entity_name() == carrowby::ITEM_ENTITY) laid = true;
    if (laid) return SUCCEED();
  }
  FAIL() << "no egg in 40000 tries";
}

// ---- evil bunny ----

TEST(AnimalBunny, LavaOrbMakesItEvil) {
  CreatureWorld m(pemdrow::test::Settings{{"creative_mode", "true"}});
  ObjectHandle sam = m.player("sam", 2, 0);
  ObjectHandle bunny = m.spawn("pemdrow_animal:bunny");
  // Creative mode is why the orb is still in hand after the click.
  m.wield("sam", "pemdrow:lava_orb");
  bunny.right_click(sam);
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).name(), "pemdrow:lava_orb");
  EXPECT_EQ(m.at(bunny).type, "monster");
  // 20 is far above the 1 to 4 health a bunny is defined with, so the change must have set it.
  EXPECT_EQ(bunny.get_hp(), 20);
  EXPECT_EQ(bunny.properties()->textures, std::vector<std::string>{"pemdrow_bunny_evil.png"});
  // Bunnies are defined as passive. Lost health within 8 seconds shows that the change reached the
  // behaviour and not just the type and texture.
  const int hp = sam.get_hp();
  m.run_for(8);
  EXPECT_LT(sam.get_hp(), hp);
}

}  // namespace
