/*
 * Runs the armor model in test worlds, from item names and recipes through the recompute and the
 * wear check to the configuration files. Most tests build an ArmorWorld, join a player and dress
 * them with wear, after which the record, textures and armor groups are up to date and can be read
 * back. The check tests write the last seen health by hand, change the real health and call
 * update_armor directly, so no time has to pass. The configuration tests hand file text to the
 * world and read the resulting settings and the logged errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/objects/properties.h"
#include "engine/server/outbox.h"
#include "mods/ferrovel/test_util.h"
#include "mods/ferrovel/units.h"

namespace {

using armor::test::ArmorWorld;
using armor::test::Options;

TEST(ArmorNames, TexturesAndMaterialFromTheItemName) {
  EXPECT_EQ(armor::overlay_texture("ferrovel:helmet_steel"), "ferrovel_helmet_steel.png");
  EXPECT_EQ(armor::preview_texture("ferrovel:helmet_steel"), "ferrovel_helmet_steel_preview.png");
  EXPECT_EQ(armor::material_of("ferrovel:helmet_steel"), "steel");
  // The only underscore stands before the colon, so it does not mark a material.
  EXPECT_EQ(armor::material_of("pk_x:boots"), "");
  EXPECT_EQ(armor::material_of("a:b_c_d"), "d");
}

TEST(ArmorPieces, EveryMaterialHasFourPiecesWithRecipes) {
  ArmorWorld a;
  for (const char* m : {"wood", "cactus", "steel", "bronze", "diamond", "gold"}) {
    for (const char* p : {"helmet", "chestplate", "leggings", "boots"}) {
      const std::string name = std::string("ferrovel:") + p + "_" + m;
      const engine::ItemDef* d = a.w().item_def(name);
      ASSERT_NE(d, nullptr) << name;
      EXPECT_GT(engine::group_of(d->groups, "armor_use"), 0) << name;
    }
  }
  // The default world keeps six materials, and these two are not among them.
  EXPECT_EQ(a.w().item_def("ferrovel:helmet_mithril"), nullptr);
  EXPECT_EQ(a.w().item_def("ferrovel:helmet_crystal"), nullptr);
  EXPECT_EQ(engine::group_of(a.w().item_def("ferrovel:chestplate_steel")->groups, "armor_torso"),
            15);
  EXPECT_EQ(a.w().item_def("ferrovel:boots_gold")->description, "Gold Boots");
  const auto& helmet = gannock::crafts_for(a.w()).of("recipe", "ferrovel:helmet_steel");
  ASSERT_EQ(helmet.size(), 1u);
  // The grid reads row by row, three wide: a full top row, then a second row with a gap in the
  // middle. The empty bottom row is not listed.
  EXPECT_EQ(helmet[0].items, (std::vector<std::string>{"grundel:steel_ingot", "grundel:steel_ingot",
                                                       "grundel:steel_ingot", "grundel:steel_ingot",
                                                       "", "grundel:steel_ingot"}));
}

// One outfit and what the recompute should make of it. level is the value before rounding, while
// fleshy and level_group are the whole numbers given to the player.
struct RecomputeCase {
  const char* label;
  std::vector<std::string> worn;
  double level;
  int fleshy;
  int level_group;  // -1: none
  double count;
  double state;
  std::string overlay;
};

TEST(ArmorRecompute, Table) {
  // A steel helmet or steel boots are worth 10 and come out as 9 after the 0.9 factor. The full
  // set of 50 gains the 1.1 bonus as well: 49.5, so fleshy is 50.5 rounded up to 51, and the level
  // group is 49.5 / 20 rounded down to 2. The mixed set gets no bonus and stops at 45.
  const std::vector<RecomputeCase> cases = {
      {"nothing worn", {}, 0, 100, -1, 0, 0, "ferrovel_trans.png"},
      {"full steel set",
       {"ferrovel:helmet_steel", "ferrovel:chestplate_steel", "ferrovel:leggings_steel",
        "ferrovel:boots_steel"},
       49.5,
       51,
       2,
       4,
       0,
       "ferrovel_helmet_steel.png^ferrovel_chestplate_steel.png^ferrovel_leggings_steel.png^"
       "ferrovel_boots_steel.png"},
      {"three and one other",
       {"ferrovel:helmet_steel", "ferrovel:chestplate_steel", "ferrovel:leggings_steel",
        "ferrovel:boots_bronze"},
       45,
       55,
       2,
       4,
       0,
       "ferrovel_helmet_steel.png^ferrovel_chestplate_steel.png^ferrovel_leggings_steel.png^"
       "ferrovel_boots_bronze.png"},
      {"a stack of two counts nothing",
       {"grundel:torch 2"},
       0,
       100,
       -1,
       0,
       0,
       "ferrovel_trans.png"},
      {"helmets in slots 2 and 5: slot 2 counts",
       {"", "ferrovel:helmet_steel 1 1000", "", "", "ferrovel:helmet_diamond"},
       9,
       91,
       0,
       1,
       1000,
       "ferrovel_helmet_steel.png"},
      {"one item of two elements",
       {"kit:helm_cuirass"},
       9,
       91,
       0,
       2,
       0,
       "kit_helm_cuirass.png^kit_helm_cuirass.png"},
  };
  for (const auto& c : cases) {
    // A fresh world for each row keeps one outfit's record and textures from reaching the next.
    ArmorWorld a;
    engine::ObjectHandle sam = a.join("sam");
    a.wear("sam", c.worn);
    const armor::Record& r = a.st().def["sam"];
    EXPECT_NEAR(r.level, c.level, 1e-9) << c.label;
    EXPECT_EQ(r.count, c.count) << c.label;
    EXPECT_EQ(r.state, c.state) << c.label;
    const engine::Groups g = sam.get_armor_groups();
    EXPECT_EQ(engine::group_of(g, "fleshy"), c.fleshy) << c.label;
    // A missing group also reads as 0 through group_of, so its absence has to be tested with
    // count.
    if (c.level_group < 0)
      EXPECT_EQ(g.count("level"), 0u) << c.label;
    else
      EXPECT_EQ(engine::group_of(g, "level"), c.level_group) << c.label;
    const engine::PhysicsOverride ph = sam.get_physics_override();
    // None of these outfits carries physics groups, so the starting value of 1 shows through
    // unchanged.
    EXPECT_EQ(ph.jump, 1) << c.label;
    EXPECT_EQ(ph.speed, 1) << c.label;
    EXPECT_EQ(ph.gravity, 1) << c.label;
    EXPECT_EQ(a.st().textures["sam"].armor, c.overlay) << c.label;
    // The model gets skin, overlay and wielded item.
    const auto* props = sam.properties();
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->textures,
              (std::vector<std::string>{"character.png", c.overlay, "ferrovel_trans.png"}))
        << c.label;
  }
}

// Mixes three materials so that no set bonus applies and the multipliers can be checked alone.
TEST(ArmorRecompute, PhysicsHealFirePreviewAndMultipliers) {
  ArmorWorld a({.world_conf = "ARMOR_LEVEL_MULTIPLIER = 2\nARMOR_HEAL_MULTIPLIER = 0.5\n"});
  engine::ObjectHandle sam = a.join("sam");
  a.wear("sam", {"ferrovel:helmet_diamond", "kit:springboots", "ferrovel:chestplate_bronze"});
  const armor::Record& r = a.st().def["sam"];
  // 34 points x 0.9 x 2 = 61.2.
  EXPECT_NEAR(r.level, (15 + 4 + 15) * 0.9 * 2, 1e-9);
  EXPECT_NEAR(r.heal, (12 + 6) * 0.5, 1e-9);
  // The physics groups are added to a start of 1: jump 1 + 1, speed 1 + 2, gravity 1 + 1.
  EXPECT_EQ(r.jump, 2);
  EXPECT_EQ(r.speed, 3);
  EXPECT_EQ(r.gravity, 2);
  EXPECT_EQ(sam.get_physics_override().speed, 3);
  EXPECT_EQ(a.st().textures["sam"].preview,
            "character_preview.png^ferrovel_helmet_diamond_preview.png^kit_springboots_preview."
            "png^ferrovel_chestplate_bronze_preview.png");
  // 61.2 of level: a fraction rounded half up, the tier its twentieth.
  EXPECT_EQ(engine::group_of(sam.get_armor_groups(), "fleshy"), 39);
  EXPECT_EQ(engine::group_of(sam.get_armor_groups(), "level"), 3);
}

// The helmet alone gives 15 x 0.9 x 10 = 135, so 100 minus the level is already below zero and the
// clamp has to hold it at 0.
TEST(ArmorRecompute, FleshyKeptWithinZeroTo100) {
  ArmorWorld a({.world_conf = "ARMOR_LEVEL_MULTIPLIER = 10"});
  engine::ObjectHandle sam = a.join("sam");
  a.wear("sam", {"ferrovel:helmet_diamond", "ferrovel:chestplate_diamond"});
  EXPECT_EQ(engine::group_of(sam.get_armor_groups(), "fleshy"), 0);
}

TEST(ArmorValidPlayer, EachMissingPieceItsOwnLineAndTag) {
  ArmorWorld a;
  a.join("sam");
  // An empty inventory will do, since check_player tests the pointer and does not look inside.
  engine::Inventory inv;
  struct Case {
    armor::PlayerPieces p;
    const char* line;
  };
  // Builds the pieces by hand so that one can be left out at a time, including combinations the
  // real lookups would not produce. armor_inv is left unset throughout.
  auto pieces = [&](bool ref, std::string name, bool pos, bool has_inv, bool mirror) {
    armor::PlayerPieces p;
    p.reference = ref;
    p.name = std::move(name);
    if (pos) p.pos = engine::Vec3{1, 2, 3};
    p.inv = has_inv ? &inv : nullptr;
    p.armor_exists = mirror;
    return p;
  };
  // The first row lacks every piece yet expects a single line, which shows that checking stops at
  // the first fault. The other rows lack one piece each.
  const std::vector<Case> cases = {
      {pieces(false, "", false, false, false), "ferrovel: Player reference is nil [tag_a]"},
      {pieces(true, "", true, true, true), "ferrovel: Player name is nil [tag_a]"},
      {pieces(true, "sam", false, true, true), "ferrovel: Player position is nil [tag_a]"},
      {pieces(true, "sam", true, false, true), "ferrovel: Player inventory is nil [tag_a]"},
      {pieces(true, "sam", true, true, false), "ferrovel: Detached armor inventory is nil [tag_a]"},
  };
  for (const auto& c : cases) {
    // Cleared per case, so the comparison below also proves that nothing else was logged.
    a.w().log().clear_capture();
    EXPECT_FALSE(armor::check_player(a.w(), c.p, "[tag_a]"));
    EXPECT_EQ(a.errors(), std::vector<std::string>{c.line});
  }
  a.w().log().clear_capture();
  // Passes although armor_inv is unset: the existence flag decides, not the pointer.
  auto ok = armor::check_player(a.w(), pieces(true, "sam", true, true, true), "[x]");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->name, "sam");
  EXPECT_TRUE(a.errors().empty());

  // Through the real lookups: an empty handle, an entity, a mirror taken away.
  a.w().log().clear_capture();
  EXPECT_FALSE(armor::get_valid_player(a.w(), {}, "[set_player_armor]"));
  // A dropped item is a valid handle but no player, so it gets past the reference test and fails
  // on the name.
  engine::ObjectHandle item = a.w().spawn_entity({0, 5, 0}, "__builtin:item", "");
  armor::set_player_armor(a.w(), item);
  a.w().remove_detached_inventory("sam_armor");
  armor::update_armor(a.w(), a.w().player("sam"));
  EXPECT_EQ(a.errors(),
            (std::vector<std::string>{"ferrovel: Player reference is nil [set_player_armor]",
                                      "ferrovel: Player name is nil [set_player_armor]",
                                      "ferrovel: Detached armor inventory is nil [update_armor]"}));
}

// ---- the armor check ----

class ArmorCheck : public ::testing::Test {
 protected:
  // Must stay above sam, whose initializer joins through this world; members are built in the
  // order they are declared.
  ArmorWorld a;
  engine::ObjectHandle sam = a.join("sam");
  // Bypasses armor_step and its timer, so a test decides exactly when a check happens.
  void check() { armor::update_armor(a.w(), sam); }
  // Returns a reference, so tests can both read the last seen health and plant one.
  int& last() { return a.st().player_hp["sam"]; }
};

TEST_F(ArmorCheck, FirstCheckAfterJoinOnlyRecordsHealth) {
  a.wear("sam", {"ferrovel:helmet_steel"});
  sam.set_hp(15);
  // No check has run yet, so the entry is still 0 and the 15 found next counts as a rise, not as a
  // loss of 5.
  EXPECT_EQ(last(), 0);
  check();
  EXPECT_EQ(last(), 15);
  EXPECT_EQ(a.inv("sam").get_stack("armor", 0).wear(), 0);
}

TEST_F(ArmorCheck, HealingAddsNoWear) {
  a.wear("sam", {"ferrovel:helmet_steel"});
  // Real health is 20, so the check sees a gain of 10 and skips the wear loop.
  last() = 10;
  check();
  EXPECT_EQ(last(), 20);
  EXPECT_EQ(a.inv("sam").get_stack("armor", 0).wear(), 0);
}

TEST_F(ArmorCheck, HealthZeroChangesNothing) {
  a.wear("sam", {"ferrovel:helmet_steel"});
  last() = 20;
  sam.set_hp(0);
  check();
  // The check returns before storing a health of 0, so the value from before death stays.
  EXPECT_EQ(last(), 20);
  EXPECT_EQ(a.inv("sam").get_stack("armor", 0).wear(), 0);
}

TEST_F(ArmorCheck, LossWearsEverySlotInBothListsAndRecordsTheSums) {
  // Two helmets and a torch: all three are worn down (the torch by nothing) and counted.
  a.wear("sam", {"", "ferrovel:helmet_steel", "grundel:torch", "", "ferrovel:helmet_bronze"});
  last() = 20;
  sam.set_hp(17);
  check();
  EXPECT_EQ(a.inv("sam").get_stack("armor", 1).wear(), 500);
  EXPECT_EQ(a.inv("sam").get_stack("armor", 4).wear(), 250);
  EXPECT_EQ(a.mirror("sam")->get_stack("armor", 1).wear(), 500);
  EXPECT_EQ(a.mirror("sam")->get_stack("armor", 4).wear(), 250);
  // 500 + 0 + 250. The recompute would count just the first helmet, but the check counts each
  // filled slot, which is why the count below is 3.
  EXPECT_EQ(a.st().def["sam"].state, 750);
  EXPECT_EQ(a.st().def["sam"].count, 3);
}

TEST_F(ArmorCheck, HealChanceFromTheSeededDraw) {
  // Heal 100 restores unless the draw is 100; heal 0 never does. The draws are the world's.
  struct Case {
    std::vector<std::string> worn;
    bool restores;
  };
  // A copy of the generator gives the coming draw without using it up in the world.
  engine::Random copy = a.w().random();
  const bool draw_is_100 = copy.next_int(1, 100) == 100;
  const std::vector<Case> cases = {{{"kit:healer"}, !draw_is_100},
                                   {{"ferrovel:helmet_steel"}, false}};
  for (const auto& c : cases) {
    a.wear("sam", c.worn);
    // The order matters: health is refilled because an earlier case may have left it at 12, then
    // 20 is planted as last seen, and only then comes the loss.
    sam.set_hp(20);
    last() = 20;
    sam.set_hp(12);
    check();
    EXPECT_EQ(sam.get_hp(), c.restores ? 20 : 12) << c.worn[0];
    // After a restore the last seen value stays at 20; otherwise the check stores the new 12.
    EXPECT_EQ(last(), c.restores ? 20 : 12) << c.worn[0];
  }
}

TEST_F(ArmorCheck, ABrokenPieceLeavesBothListsWithAChatLine) {
  // The helmet's 500 of wear per check takes 65300 past the 65535 an item can bear. The boots
  // start unworn and survive.
  a.wear("sam", {"ferrovel:helmet_steel 1 65300", "ferrovel:boots_steel", "kit:plain 1 30000"});
  const uint64_t mark = a.w().outbox().mark();
  last() = 20;
  sam.set_hp(19);
  check();
  EXPECT_TRUE(a.inv("sam").get_stack("armor", 0).empty());
  EXPECT_TRUE(a.mirror("sam")->get_stack("armor", 0).empty());
  EXPECT_TRUE(a.inv("sam").get_stack("armor", 2).empty());
  EXPECT_TRUE(a.mirror("sam")->get_stack("armor", 2).empty());
  std::vector<std::string> chat;
  for (const auto* e : a.w().outbox().entries_since(mark))
    if (e->kind == engine::OutboxEntry::Kind::chat) chat.push_back(e->a);
  // The plain piece has no description: no line for it.
  EXPECT_EQ(chat, std::vector<std::string>{"Your Steel Helmet got destroyed!"});
  // What is worn now: the boots alone; the check's own sums count the broken ones too.
  EXPECT_EQ(a.st().textures["sam"].armor, "ferrovel_boots_steel.png");
  // Steel boots alone: 10 x 0.9.
  EXPECT_NEAR(a.st().def["sam"].level, 9, 1e-9);
  EXPECT_EQ(a.st().def["sam"].count, 3);
  // The 500 comes from the boots. The broken pieces are empty by the time their wear is read, so
  // they add 0 here though they raise the count.
  EXPECT_EQ(a.st().def["sam"].state, 500);
}

TEST_F(ArmorCheck, TheOpenArmorPageIsRebuiltWhenAPieceBreaks) {
  a.wear("sam", {"ferrovel:helmet_steel 1 65300"});
  // The page has to be open first, because update_inventory leaves other pages alone.
  gannock::set_inventory_formspec(a.w(), "sam", "armor");
  EXPECT_NE(a.w().inventory_window("sam").find("Level: 9"), std::string::npos);
  last() = 20;
  sam.set_hp(19);
  check();
  const std::string form = a.w().inventory_window("sam");
  // The level falls to 0 as the only piece is gone, and its preview picture must vanish with it.
  EXPECT_NE(form.find("Level: 0"), std::string::npos);
  EXPECT_EQ(form.find("ferrovel_helmet_steel_preview.png"), std::string::npos);
}

TEST(ArmorCheckStep, RunsForEveryPlayerOnceTheIntervalPassed) {
  ArmorWorld a;
  a.join("sam");
  a.join("bob");
  // A step is 0.05 s, so this makes 0.5 s, still under the interval of 1 s. The entries therefore
  // read 0.
  a.tw().step(10);
  EXPECT_EQ(a.st().player_hp["sam"], 0);
  // The timer must exceed the interval, not just reach it, and 1.1 s does. Both players are then
  // recorded at full health from the same round.
  a.tw().step(12);  // 1.1 s in all
  EXPECT_EQ(a.st().player_hp["sam"], 20);
  EXPECT_EQ(a.st().player_hp["bob"], 20);
}

// ---- hot nodes ----

struct FireCase {
  // The node placed at the player's feet; cap is what they wear against it, and hp_after is what
  // remains of 20.
  const char* node;
  const char* cap;  // "" : none
  int hp_after;
};

TEST(ArmorFire, ProtectionAgainstHotNodes) {
  // Flame takes 4 unless protection reaches 3, so fire2 burns and fire3 does not. Lava takes the
  // same 4 but asks for more than 3: fire3 fails and fire5 holds. A torch takes 1 from a player
  // wearing nothing.
  const std::vector<FireCase> cases = {
      {"hobbern:basic_flame", "kit:fire2", 16}, {"hobbern:basic_flame", "kit:fire3", 20},
      {"grundel:torch_floor", "", 19},          {"grundel:lava_source", "kit:fire5", 20},
      {"grundel:lava_source", "kit:fire3", 16},
  };
  for (const auto& c : cases) {
    // With an interval of 1 the loss equals the row's own damage, which keeps the expected numbers
    // plain.
    ArmorWorld a({.world_conf = "ARMOR_FIRE_PROTECT = true\nARMOR_UPDATE_TIME = 1\n"});
    a.tw().ensure_area({-2, -2, -2}, {2, 4, 2});
    engine::ObjectHandle sam = a.join("sam", {0, 0, 0});
    a.tw().set({0, -1, 0}, "grundel:stone");
    // Only the feet probe meets this node: 0.2 above the player rounds to height 0, while the head
    // probe at 1.4 rounds to height 1.
    a.tw().set({0, 0, 0}, c.node, 1);
    a.wear("sam", {c.cap});
    armor::update_armor(a.w(), sam);
    EXPECT_EQ(sam.get_hp(), c.hp_after) << c.node << " " << c.cap;
    // The hot nodes hurt through the check only.
    ASSERT_NE(a.w().node_def(c.node), nullptr) << c.node;
    // With protection on, the engine's own damage is taken off these nodes; otherwise a player
    // would be hurt twice.
    EXPECT_EQ(a.w().node_def(c.node)->damage_per_second, 0) << c.node;
  }
}

// The counterpart of the test above: the same torch that cost 1 health there costs nothing through
// the check while the setting is off.
TEST(ArmorFire, OffByDefaultNodesKeepTheirDamage) {
  ArmorWorld a;
  EXPECT_FALSE(a.st().settings.ARMOR_FIRE_PROTECT);
  EXPECT_GT(a.w().node_def("grundel:lava_source")->damage_per_second, 0);
  a.tw().ensure_area({-2, -2, -2}, {2, 4, 2});
  engine::ObjectHandle sam = a.join("sam", {0, 0, 0});
  a.tw().set({0, -1, 0}, "grundel:stone");
  a.tw().set({0, 0, 0}, "grundel:torch_floor", 1);
  armor::update_armor(a.w(), sam);
  EXPECT_EQ(sam.get_hp(), 20);
}

// ---- configuration ----

TEST(ArmorConfig, WorldFileWinsOverThePackageFile) {
  ArmorWorld a({.package_conf = "ARMOR_LEVEL_MULTIPLIER = 2\nARMOR_HEAL_MULTIPLIER = 3\n",
                .world_conf = "ARMOR_LEVEL_MULTIPLIER = 4\n"});
  // Set in both files, so the world's 4 replaces the package's 2. The heal multiplier is missing
  // from the world file and keeps the package's 3.
  EXPECT_EQ(a.st().settings.ARMOR_LEVEL_MULTIPLIER, 4);
  EXPECT_EQ(a.st().settings.ARMOR_HEAL_MULTIPLIER, 3);
  EXPECT_TRUE(a.errors().empty());
}

TEST(ArmorConfig, RefusedValuesKeepTheEarlierOneWithAnErrorLine) {
  // Seven lines are bad in different ways, such as a negative number, a number for a switch or a
  // quoted number. The eighth is good and must still be applied, since a refused value does not
  // stop the file.
  ArmorWorld a({.package_conf = "ARMOR_INIT_DELAY = 3\n",
                .world_conf = "ARMOR_INIT_DELAY = -1\n"
                              "ARMOR_DROP = 1\n"
                              "ARMOR_UPDATE_TIME = \"2\"\n"
                              "ARMOR_BONES_DELAY = 1/0\n"
                              "ARMOR_MATERIALS = {steel = 5}\n"
                              "ARMOR_FIRE_NODES = {{\"grundel:torch\", 1}}\n"
                              "ARMOR_SPEED = 2\n"
                              "ARMOR_DESTROY = true\n"});
  const armor::Settings& s = a.st().settings;
  // The package file's 3 stays, so a refused value falls back to the earlier file and not to the
  // built-in default.
  EXPECT_EQ(s.ARMOR_INIT_DELAY, 3);
  EXPECT_TRUE(s.ARMOR_DROP);
  EXPECT_EQ(s.ARMOR_UPDATE_TIME, 1);
  EXPECT_EQ(s.ARMOR_BONES_DELAY, 1);
  EXPECT_EQ(s.ARMOR_MATERIALS.size(), 6u);
  EXPECT_EQ(s.ARMOR_FIRE_NODES.size(), 8u);
  EXPECT_TRUE(s.ARMOR_DESTROY);
  const auto errors = a.errors();
  ASSERT_EQ(errors.size(), 7u);
  const std::string file = a.tw().dir() + "/armor.conf";
  EXPECT_EQ(errors[0], "ferrovel: " + file +
                           ": line 1: ARMOR_INIT_DELAY refused (a finite number of 0 or more is "
                           "needed); kept as it was");
  EXPECT_NE(errors[2].find("line 3: ARMOR_UPDATE_TIME refused"), std::string::npos);
  EXPECT_EQ(errors[6], "ferrovel: " + file + ": line 7: unknown setting ARMOR_SPEED");
}

TEST(ArmorConfig, CodeIsNeverRunAndStopsTheFile) {
  ArmorWorld a({.world_conf = "ARMOR_DESTROY = true\nARMOR_DROP = os.execute(\"touch x\")\n"});
  // The file did not read: nothing of it is applied.
  EXPECT_FALSE(a.st().settings.ARMOR_DESTROY);
  // Reading ends at the malformed line, so one error is all there is. A refused value, by
  // contrast, costs only its own line.
  EXPECT_EQ(a.errors().size(), 1u);
  EXPECT_NE(a.errors()[0].find("line 2: malformed value of ARMOR_DROP"), std::string::npos);
}

// An assigned table replaces the default one whole, which is why wooden helmets are gone. Of the
// four materials named, mithril and crystal drop out because their ingots do not exist here,
// leaving steel and tin.
TEST(ArmorConfig, MaterialsTheGameLacksAreRemovedThoughAssigned) {
  ArmorWorld a({.world_conf = "ARMOR_MATERIALS = {steel = \"grundel:steel_ingot\", mithril = "
                              "\"hestoc:mithril_ingot\", crystal = \"savrine:crystal_ingot\", "
                              "tin = \"grundel:tin_ingot\"}\n"
                              "ARMOR_FIRE_NODES = {{\"grundel:torch\", 1, 2}}\n"});
  const auto& m = a.st().settings.ARMOR_MATERIALS;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.count("tin"), 1u);
  EXPECT_NE(a.w().item_def("ferrovel:helmet_tin"), nullptr);
  EXPECT_EQ(a.w().item_def("ferrovel:helmet_wood"), nullptr);
  EXPECT_EQ(a.st().settings.ARMOR_FIRE_NODES,
            (std::vector<armor::FireNode>{{"grundel:torch", 1, 2}}));
}

TEST(ArmorConfig, FilesOver64KiBAreSkipped) {
  // The setting is well formed and comes first; the 70000 spaces push the file past 65536 bytes,
  // and the size alone keeps it from being applied.
  ArmorWorld a({.world_conf = "ARMOR_DESTROY = true\n" + std::string(70000, ' ')});
  EXPECT_FALSE(a.st().settings.ARMOR_DESTROY);
  ASSERT_EQ(a.errors().size(), 1u);
  EXPECT_NE(a.errors()[0].find("larger than 64 KiB"), std::string::npos);
}

TEST(ArmorConfig, DefaultsWithAndWithoutBones) {
  ArmorWorld with;  // reads the package's own armor.conf, all comments
  EXPECT_TRUE(with.st().settings.ARMOR_DROP);
  EXPECT_TRUE(std::filesystem::exists(with.w().package_path("ferrovel") + "/armor.conf"));
  EXPECT_TRUE(with.errors().empty());
  EXPECT_EQ(with.st().settings.ARMOR_MATERIALS.size(), 6u);
  // Without bones the drop setting defaults to off and death handling stays inactive.
  ArmorWorld without({.with_bones = false});
  EXPECT_FALSE(without.st().settings.ARMOR_DROP);
  EXPECT_FALSE(without.st().death_handling);
}

}  // namespace
