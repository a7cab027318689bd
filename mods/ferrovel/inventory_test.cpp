/*
 * Drives a test world through joins, client moves, deaths and window submissions, and checks where
 * each armor piece ends up. The inventory tests share a fixture with one joined player and mostly
 * compare the player's own list with its mirror. The death tests start from a dressed player on a
 * stone floor and look for the pieces in bones, on the ground or still worn. Delayed work runs
 * when a test advances the time by hand, so checks before and after such a step see different
 * stages of the same event.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/strings.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/properties.h"
#include "engine/server/callbacks.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/outbox.h"
#include "engine/testing/form.h"
#include "mods/carrowby/carrowby.h"
#include "mods/ferrovel/test_util.h"

namespace {

using armor::test::ArmorWorld;
using armor::test::Options;
using engine::InvEnd;
using engine::InvLocation;

InvEnd main_slot(int i) {
  return {InvLocation::of_player(""), "main", i};
}
// Names the owner outright, so that another player's client can aim at this mirror too.
InvEnd mirror_slot(const std::string& owner, int i) {
  return {InvLocation::of_detached(armor::mirror_name(owner)), "armor", i};
}

// The member `a` must stay ahead of `sam`, whose initializer joins the player into that world.
class ArmorInventory : public ::testing::Test {
 protected:
  ArmorWorld a;
  engine::ObjectHandle sam = a.join("sam");
  engine::Client client(const std::string& n = "sam") { return a.tw().client(n); }
  // One slot from both sides, the own list first and the mirror second. Equal entries mean that
  // copy_back has kept them in step.
  std::vector<std::string> both(int slot) {
    return {a.inv("sam").get_stack("armor", slot).to_string(),
            a.mirror("sam")->get_stack("armor", slot).to_string()};
  }
};

// Covers what on_join and load_inventory leave behind before anything is worn: six slots on both
// sides, default records, and the registered model with its three texture layers and six
// animations.
TEST_F(ArmorInventory, JoinMakesBothListsAndTheRecords) {
  EXPECT_EQ(a.inv("sam").get_size("armor"), 6);
  ASSERT_NE(a.mirror("sam"), nullptr);
  EXPECT_EQ(a.mirror("sam")->get_size("armor"), 6);
  EXPECT_EQ(a.st().def["sam"], armor::Record{});
  EXPECT_EQ(a.st().textures["sam"], armor::Textures{});
  EXPECT_EQ(grundel::player_get_animation(a.w(), sam).model, "ferrovel_character.b3d");
  const auto& models = grundel::registered_player_models(a.w());
  auto it = models.find("ferrovel_character.b3d");
  ASSERT_NE(it, models.end());
  EXPECT_EQ(it->second.animation_speed, 30);
  EXPECT_EQ(it->second.textures.size(), 3u);
  EXPECT_EQ(it->second.animations.size(), 6u);
  EXPECT_EQ(it->second.animations.at("sit"), (grundel::FrameRange{81, 160}));
}

// The client asks for the whole stack, but allow_put answers 1, so each request moves a single
// torch. Two requests take main from 5 to 3, and the second shows that the own list receives the
// total of the slot and not just the item added.
TEST_F(ArmorInventory, FiveTorchesGoInOneAtATime) {
  a.inv("sam").set_stack("main", 0, engine::ItemStack("grundel:torch", 5));
  auto r = client().move_item(main_slot(0), mirror_slot("sam", 0));
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(both(0), (std::vector<std::string>{"grundel:torch", "grundel:torch"}));
  r = client().move_item(main_slot(0), mirror_slot("sam", 0));
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(both(0), (std::vector<std::string>{"grundel:torch 2", "grundel:torch 2"}));
  EXPECT_EQ(a.inv("sam").get_stack("main", 0).count(), 3);
  // A stack of two counts nothing.
  EXPECT_EQ(a.st().def["sam"].count, 0);
}

// No time is advanced between the moves and the checks: the record and the armor groups have to be
// right when move_item returns. Taking the helmet off again must bring the count back to 0.
TEST_F(ArmorInventory, PuttingOnAPieceRecomputesAtOnce) {
  a.inv("sam").set_stack("main", 0, engine::ItemStack("ferrovel:helmet_steel"));
  ASSERT_TRUE(client().move_item(main_slot(0), mirror_slot("sam", 0)).ok);
  EXPECT_EQ(a.st().def["sam"].count, 1);
  EXPECT_EQ(engine::group_of(sam.get_armor_groups(), "fleshy"), 91);
  ASSERT_TRUE(client().move_item(mirror_slot("sam", 0), main_slot(3)).ok);
  EXPECT_EQ(both(0), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(a.st().def["sam"].count, 0);
}

// Slot 0 holds the helmet and slot 1 the chestplate, and the move exchanges them. If on_move
// copied back the source slot alone, the own list would hold two chestplates and no helmet. The
// count of 2 shows that the recompute saw both pieces.
TEST_F(ArmorInventory, SwappingTwoPiecesKeepsBothInBothLists) {
  a.wear("sam", {"ferrovel:helmet_steel", "ferrovel:chestplate_steel"});
  auto r = client().move_item(mirror_slot("sam", 0), mirror_slot("sam", 1));
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(both(0),
            (std::vector<std::string>{"ferrovel:chestplate_steel", "ferrovel:chestplate_steel"}));
  EXPECT_EQ(both(1), (std::vector<std::string>{"ferrovel:helmet_steel", "ferrovel:helmet_steel"}));
  EXPECT_EQ(a.st().def["sam"].count, 2);
}

// Bob tries both directions: a put into Sam's empty slot 1 and a take from his slot 0. The owner
// check in the mirror callbacks answers 0 to each, so Sam's slots stay as they were and Bob still
// has his boots.
TEST_F(ArmorInventory, AnotherPlayerIsRefused) {
  a.join("bob");
  a.wear("sam", {"ferrovel:helmet_steel"});
  a.inv("bob").set_stack("main", 0, engine::ItemStack("ferrovel:boots_steel"));
  EXPECT_FALSE(client("bob").move_item(main_slot(0), mirror_slot("sam", 1)).ok);
  EXPECT_FALSE(client("bob").move_item(mirror_slot("sam", 0), main_slot(1)).ok);
  EXPECT_EQ(both(0), (std::vector<std::string>{"ferrovel:helmet_steel", "ferrovel:helmet_steel"}));
  EXPECT_EQ(both(1), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(a.inv("bob").get_stack("main", 0).to_string(), "ferrovel:boots_steel");
}

// Sam is the owner here, yet his own list is closed to him as well. The three tries reach each
// branch of allow_player_action: a move out of "armor", a move into it, and a drop, which is
// judged by its single slot.
TEST_F(ArmorInventory, ClientActionsOnTheOwnArmorListAreRefused) {
  a.wear("sam", {"ferrovel:helmet_steel"});
  a.inv("sam").set_stack("main", 0, engine::ItemStack("ferrovel:boots_steel"));
  const InvEnd own{InvLocation::of_player(""), "armor", 0};
  const InvEnd own1{InvLocation::of_player(""), "armor", 1};
  EXPECT_FALSE(client().move_item(own, main_slot(5)).ok);
  EXPECT_FALSE(client().move_item(main_slot(0), own1).ok);
  EXPECT_FALSE(client().drop_item(own).ok);
  EXPECT_EQ(both(0), (std::vector<std::string>{"ferrovel:helmet_steel", "ferrovel:helmet_steel"}));
  EXPECT_TRUE(a.inv("sam").get_stack("armor", 1).empty());
}

// The page draws on three sources: the mirror for the list, the textures for the preview and the
// record for the labels. The labels are compared whole, so the two spaces after "Heal:" and
// "Fire:" matter.
TEST_F(ArmorInventory, TheArmorPageShowsTheListPreviewAndValues) {
  a.wear("sam", {"ferrovel:helmet_steel", "ferrovel:chestplate_steel", "ferrovel:leggings_steel",
                 "ferrovel:boots_steel"});
  const std::string form = gannock::get_formspec(a.w(), "sam", "armor");
  const auto elems = engine::test::parse_form(form);
  EXPECT_NE(engine::test::find_form_element(elems, "background", 2, "ferrovel_qz_form.png"),
            nullptr);
  EXPECT_NE(engine::test::find_form_element(elems, "list", 0, "detached:sam_armor"), nullptr);
  EXPECT_NE(engine::test::find_form_element(elems, "image", 2, a.st().textures["sam"].preview),
            nullptr);
  std::vector<std::string> labels;
  for (const auto& e : engine::test::form_elements(form, "label")) labels.push_back(e.text(1));
  for (const char* want : {"Armor", "Level: 49.5", "Heal:  0", "Fire:  0"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
  // The toolbar has the armor button.
  EXPECT_NE(form.find("cardle_armor.png"), std::string::npos);
}

// The window text is kept before the helmet goes on, so a rebuild of the craft page would have to
// give the same text to go unnoticed. On the armor page the same call must bring in the new level.
TEST_F(ArmorInventory, UpdateInventoryOnlyOnTheArmorPage) {
  gannock::set_inventory_formspec(a.w(), "sam", "craft");
  const std::string craft = a.w().inventory_window("sam");
  a.wear("sam", {"ferrovel:helmet_steel"});
  armor::update_inventory(a.w(), sam);
  EXPECT_EQ(a.w().inventory_window("sam"), craft);
  gannock::set_inventory_formspec(a.w(), "sam", "armor");
  a.wear("sam", {"ferrovel:helmet_diamond"});
  armor::update_inventory(a.w(), sam);
  EXPECT_NE(a.w().inventory_window("sam").find("Level: 13.5"), std::string::npos);
}

// Two worlds that differ in the lite setting. The lite player is also granted the privilege for
// the full window, which must not move the page back down.
TEST(ArmorPage, HalfAUnitHigherInTheLiteWindow) {
  auto label_y = [](const std::string& form, const std::string& text) {
    for (const auto& e : engine::test::form_elements(form, "label"))
      if (e.text(1) == text) return e.text(0);
    return std::string();
  };
  ArmorWorld full;
  full.join("sam");
  ArmorWorld lite({.settings = {{"gannock_lite", "true"}}});
  lite.join("sam");
  lite.w().grant_privilege("sam", "qz_full");  // the page follows the setting alone
  const std::string f = gannock::get_formspec(full.w(), "sam", "armor");
  const std::string l = gannock::get_formspec(lite.w(), "sam", "armor");
  // A label's position is the text "x,y"; the part after the comma is the height. The page
  // subtracts 0.5 in lite mode, so the full window's value is the larger one.
  const double fy = std::stod(engine::split(label_y(f, "Level: 0"), ',')[1]);
  const double ly = std::stod(engine::split(label_y(l, "Level: 0"), ',')[1]);
  EXPECT_DOUBLE_EQ(fy - ly, 0.5);
}

// Two rejoins of the same player: the first with free slots, the second with none.
TEST(ArmorLegacy, ImportIntoAnEmptyAndAFullMirror) {
  ArmorWorld a;
  a.join("sam");
  // The record is made anew at every join: it is looked up each time.
  auto legacy = [&] {
    // Builds the old layout, four lists of one slot each, with pieces in the first and last only.
    // The empty torso and legs lists must leave no gap, so the import fills slots 0 and 1.
    engine::Inventory& inv = a.inv("sam");
    for (const char* e : {"head", "torso", "legs", "feet"})
      inv.set_size(std::string("armor_") + e, 1);
    inv.set_stack("armor_head", 0, engine::ItemStack("ferrovel:helmet_steel"));
    inv.set_stack("armor_feet", 0, engine::ItemStack("ferrovel:boots_gold"));
  };
  legacy();
  // The import is part of on_join, so the player has to leave and come back for the legacy lists
  // to be read.
  a.w().players().leave("sam");
  a.join("sam");
  EXPECT_EQ(
      a.list_strings(a.inv("sam"), "armor"),
      (std::vector<std::string>{"ferrovel:helmet_steel", "ferrovel:boots_gold", "", "", "", ""}));
  EXPECT_EQ(a.list_strings(*a.mirror("sam"), "armor"), a.list_strings(a.inv("sam"), "armor"));
  EXPECT_TRUE(a.inv("sam").is_empty("armor_head"));
  EXPECT_TRUE(a.inv("sam").is_empty("armor_feet"));

  // A full list: the legacy pieces are thrown at the player, never destroyed.
  a.tw().ensure_area({-8, -8, -8}, {8, 8, 8});
  // Dirt is written to the own list alone. That is enough, because the join takes this list as the
  // source for the mirror. A helmet cannot stack on dirt, so nothing fits.
  for (int i = 0; i < 6; ++i) a.inv("sam").set_stack("armor", i, engine::ItemStack("grundel:dirt"));
  legacy();
  a.w().players().leave("sam");
  a.join("sam");
  EXPECT_TRUE(a.inv("sam").is_empty("armor_head"));
  std::vector<std::string> thrown;
  // The result is not sorted: the helmet is expected before the boots, in the order in which the
  // import walks the elements.
  for (auto h : a.w().objects_within({0, 1, 0}, 3))
    if (auto* item = h.entity_as<carrowby::ItemEntity>()) thrown.push_back(item->itemstring);
  EXPECT_EQ(thrown, (std::vector<std::string>{"ferrovel:helmet_steel", "ferrovel:boots_gold"}));
}

// Mirror names are the player's name plus "_armor", so the mirror of "mordak" collides with a list
// made earlier under that same name.
TEST(ArmorMirror, ANameHeldByAnotherOwnerGivesOneErrorLine) {
  // A creative list "mordak_armor" of a player "armor" beside a player "mordak".
  Options o;
  ArmorWorld a(o);
  engine::DetachedCallbacks none;
  a.join("armor");
  // Made by a package other than the armor package, as the creative inventory would.
  engine::Inventory* creative = nullptr;
  {
    // The current package is swapped just for this one creation and then put back, so the
    // inventory belongs to someone else when the armor package asks for the name at the join.
    const std::string other = "mordak";
    const std::string* prev = engine::swap_current_package(a.w(), &other);
    creative = a.w().create_detached_inventory("mordak_armor", none, "armor");
    engine::swap_current_package(a.w(), prev);
  }
  ASSERT_NE(creative, nullptr);
  creative->set_size("main", 3);
  creative->set_stack("main", 0, engine::ItemStack("grundel:dirt"));
  // Emptied before the join, so the counts below cover just what the join and the later steps
  // report.
  a.w().log().clear_capture();
  engine::ObjectHandle m = a.join("mordak");
  EXPECT_EQ(a.errors().size(), 1u);
  const std::string form = gannock::get_formspec(a.w(), "mordak", "armor");
  EXPECT_EQ(form.find("detached:mordak_armor"), std::string::npos);
  // The armor still works from the own list, and the other list is left alone.
  a.inv("mordak").set_stack("armor", 0, engine::ItemStack("ferrovel:helmet_steel"));
  // The helmet was written straight into the own list, so no mirror callback has run and the
  // recompute is called by hand.
  armor::set_player_armor(a.w(), m);
  armor::update_armor(a.w(), m);
  // Lets the delayed recomputes of the join and the regular checks run. None of them may repeat
  // the error line.
  a.tw().step(30);
  EXPECT_EQ(a.st().def["mordak"].count, 1);
  EXPECT_EQ(a.errors().size(), 1u);
  EXPECT_EQ(creative->get_stack("main", 0).to_string(), "grundel:dirt");
  // Size 0 shows that on_join gave the foreign inventory no "armor" list.
  EXPECT_EQ(creative->get_size("armor"), 0);
}

// ---- death ----

std::vector<std::string> dropped_near(engine::World& w, engine::Vec3 p) {
  // Collects the item strings of the thrown items within 4 of the point, sorted, so that they
  // compare with kSet whatever order they were thrown in.
  std::vector<std::string> out;
  for (auto h : w.objects_within(p, 4))
    if (auto* item = h.entity_as<carrowby::ItemEntity>()) out.push_back(item->itemstring);
  std::sort(out.begin(), out.end());
  return out;
}

// In alphabetical order, because dropped_near and bones_main sort their results. "grundel:dirt 3"
// sorts after all four, so tests can append it at the end.
const std::vector<std::string> kSet = {"ferrovel:boots_steel", "ferrovel:chestplate_steel",
                                       "ferrovel:helmet_steel", "ferrovel:leggings_steel"};

// The ground is loaded and floored with stone before the player joins at the origin. As in the
// fixture, `a` has to be declared ahead of `sam`.
struct DeathWorld {
  explicit DeathWorld(Options o = {}) : a(std::move(o)) {
    a.tw().ensure_area({-8, -8, -8}, {8, 8, 8});
    a.tw().fill({-8, -1, -8}, {8, -1, 8}, "grundel:stone");
    sam = a.join("sam", {0, 0, 0});
    // The indices bring the sorted set into the order helmet, chestplate, leggings, boots, so the
    // helmet sits in slot 0.
    a.wear("sam", {kSet[2], kSet[1], kSet[3], kSet[0]});
    a.inv("sam").set_stack("main", 0, engine::ItemStack("grundel:dirt", 3));
  }
  // The death handlers run within this call, so a test can check the emptied lists right after it.
  void die() { sam.set_hp(0); }
  std::vector<std::string> bones_main() {
    std::vector<std::string> out;
    // Looks at the node where the player died. Without an inventory there the answer is an empty
    // list, not a failure.
    engine::Inventory* inv = a.w().inventory(InvLocation::of_node({0, 0, 0}));
    if (!inv) return out;
    for (const auto& s : inv->get_list("main"))
      if (!s.empty()) out.push_back(s.to_string());
    std::sort(out.begin(), out.end());
    return out;
  }
  ArmorWorld a;
  engine::ObjectHandle sam;
};

// Checks two stages. Right after the death the pieces have left both lists and the bones hold just
// the main list. The pieces follow once the delay is over.
TEST(ArmorDeath, OwnBonesWithRoomTakeThePieces) {
  DeathWorld d;
  d.die();
  EXPECT_TRUE(d.a.inv("sam").is_empty("armor"));
  EXPECT_TRUE(d.a.mirror("sam")->is_empty("armor"));
  EXPECT_EQ(d.a.st().def["sam"].count, 0);
  EXPECT_NE(d.a.w().inventory_window("sam").find("Crafting"), std::string::npos);
  // The bones took the main list (never the armor) and are the dead player's.
  EXPECT_EQ(d.bones_main(), std::vector<std::string>{"grundel:dirt 3"});
  EXPECT_TRUE(d.a.inv("sam").is_empty("main"));
  EXPECT_EQ(d.a.w().find_meta({0, 0, 0})->get_string("owner"), "sam");
  // Past the default ARMOR_BONES_DELAY of 1 second, so the pending step has run.
  d.a.tw().run_for(1.1);
  std::vector<std::string> want = kSet;
  want.push_back("grundel:dirt 3");
  EXPECT_EQ(d.bones_main(), want);
  EXPECT_TRUE(dropped_near(d.a.w(), {0, 0, 0}).empty());
}

// Two ways for the bones to be unusable, with the same outcome: all four pieces lie on the ground.
TEST(ArmorDeath, FullOwnBonesOrSomeoneElsesThrowThePieces) {
  for (const bool someone_else : {false, true}) {
    DeathWorld d;
    // Bob's bones are empty with 40 slots, so there would be room. The owner's name is the one
    // thing that keeps the pieces out.
    if (someone_else) {
      d.a.tw().set({0, 0, 0}, "lurmish:bones");
      d.a.w().meta({0, 0, 0})->set_string("owner", "bob");
      d.a.w().meta({0, 0, 0})->inventory().set_size("main", 40);
    }
    d.die();
    if (!someone_else) {
      engine::Inventory* inv = d.a.w().inventory(InvLocation::of_node({0, 0, 0}));
      ASSERT_NE(inv, nullptr);
      // Done after the death, while the pieces are still pending. Each free slot gets a stack of
      // cobble, and the slot with the dirt cannot take armor either, so room_for_item fails for
      // every piece.
      for (int i = 0; i < inv->get_size("main"); ++i)
        if (inv->get_stack("main", i).empty())
          inv->set_stack("main", i, engine::ItemStack("grundel:cobble", 99));
    }
    d.a.tw().run_for(1.1);
    EXPECT_EQ(dropped_near(d.a.w(), {0, 0, 0}), kSet) << someone_else;
    // Bones never replace bones.
    EXPECT_EQ(d.a.w().find_meta({0, 0, 0})->get_string("owner"), someone_else ? "bob" : "sam");
  }
}

// Without the bones package ARMOR_DROP would be off by default, so the world's file turns it on.
// The node at the death position is then no bones and each piece goes through drop_armor.
TEST(ArmorDeath, NoBonesThrowsThePiecesUpward) {
  DeathWorld d({.world_conf = "ARMOR_DROP = true", .with_bones = false});
  d.die();
  // Stops 0.01 past the delay of 1 second, soon after the pieces have left upward at speed 5 and
  // while they are within the search radius.
  d.a.tw().run_for(1.0);
  d.a.tw().step(1, 0.01);
  EXPECT_EQ(dropped_near(d.a.w(), {0, 0, 0}), kSet);
  // drop_armor itself: 5 upward, -1..1 sideways, in whole numbers.
  armor::drop_armor(d.a.w(), {3, 0, 3}, engine::ItemStack("grundel:dirt"));
  // The checks sit inside a loop that would pass with no object found, so the flag proves that the
  // dirt was there.
  bool seen = false;
  for (auto h : d.a.w().objects_within({3, 0, 3}, 0.5)) {
    const engine::Vec3 v = h.get_velocity();
    EXPECT_EQ(v.y, 5);
    EXPECT_TRUE(v.x == -1 || v.x == 0 || v.x == 1);
    EXPECT_TRUE(v.z == -1 || v.z == 0 || v.z == 1);
    seen = true;
  }
  EXPECT_TRUE(seen);
}

// The pieces leave the lists but no bones step is queued. After 1.5 seconds, well past the delay,
// there is still nothing on the ground and the bones hold only the dirt.
TEST(ArmorDeath, DestroyLosesThePieces) {
  DeathWorld d({.world_conf = "ARMOR_DESTROY = true"});
  d.die();
  EXPECT_TRUE(d.a.inv("sam").is_empty("armor"));
  d.a.tw().run_for(1.5);
  EXPECT_TRUE(dropped_near(d.a.w(), {0, 0, 0}).empty());
  EXPECT_EQ(d.bones_main(), std::vector<std::string>{"grundel:dirt 3"});
}

// ARMOR_DESTROY is false by default, so turning ARMOR_DROP off makes death_handling false and
// on_die is not registered at all. The helmet stays in both lists, while the main list goes into
// the bones as usual.
TEST(ArmorDeath, BothFlagsFalseKeepThePiecesWorn) {
  DeathWorld d({.world_conf = "ARMOR_DROP = false"});
  d.die();
  d.a.tw().run_for(1.5);
  EXPECT_EQ(d.a.inv("sam").get_stack("armor", 0).to_string(), "ferrovel:helmet_steel");
  EXPECT_EQ(d.a.mirror("sam")->get_stack("armor", 0).to_string(), "ferrovel:helmet_steel");
  EXPECT_EQ(d.bones_main(), std::vector<std::string>{"grundel:dirt 3"});
}

// The server stops while one bones step is still waiting. on_shutdown must run it at once, with
// the same result as if the delay had passed.
TEST(ArmorDeath, ShutdownWithinTheDelayLosesNoPiece) {
  DeathWorld d;
  d.die();
  d.a.tw().step(2);
  EXPECT_EQ(d.a.st().pending_bones.size(), 1u);
  d.a.tw().server().shutdown();
  EXPECT_TRUE(d.a.st().pending_bones.empty());
  std::vector<std::string> want = kSet;
  want.push_back("grundel:dirt 3");
  EXPECT_EQ(d.bones_main(), want);
}

// ---- skins ----

TEST(ArmorSkins, SkinsSetRefreshesOncePerSubmission) {
  ArmorWorld a({.skin_files = {{"character", "name = \"Sam\""}, {"knight", "name = \"Knight\""}}});
  engine::ObjectHandle sam = a.join("sam");
  // Lets the work queued by the join finish first, so that the outbox entries counted after the
  // mark come from the submission.
  a.tw().step(25);
  const uint64_t mark = a.w().outbox().mark();
  jorvale::skins(a.w())["sam"] = "character";
  // Both field names contain "skins_set", yet the loop in on_fields stops at the first match and
  // queues one refresh.
  auto r = a.tw().client("sam").submit_window("", {{"skins_set_1", "x"}, {"other_skins_set", "y"}});
  EXPECT_TRUE(r.ok) << r.message;
  a.tw().step(1);
  EXPECT_EQ(a.st().textures["sam"].skin, "character.png");
  int props = 0;
  for (const auto* e : a.w().outbox().entries_since(mark))
    if (e->kind == engine::OutboxEntry::Kind::object_properties && e->object == sam.id()) ++props;
  // At most one and not exactly one: "character.png" was the skin before, so there may be nothing
  // new to send.
  EXPECT_LE(props, 1);
  // Another window's fields are not the chooser's.
  jorvale::skins(a.w())["sam"] = "knight";
  a.w().show_window("sam", "other:form", "size[1,1]");
  // The field name matches, but the form has a name of its own and on_fields returns before
  // looking at the fields. The choice "knight" therefore waits until the inventory window is
  // submitted.
  a.tw().client("sam").submit_window("other:form", {{"skins_set", "1"}});
  a.tw().step(1);
  EXPECT_EQ(a.st().textures["sam"].skin, "character.png");
  a.tw().client("sam").submit_window("", {{"skins_set", "1"}});
  a.tw().step(1);
  EXPECT_EQ(a.st().textures["sam"].skin, "knight.png");
  EXPECT_EQ(sam.properties()->textures[0], "knight.png");
  // An id that is not in the list never becomes a texture name.
  jorvale::skins(a.w())["sam"] = "../x";
  a.tw().client("sam").submit_window("", {{"skins_set", "1"}});
  a.tw().step(1);
  EXPECT_EQ(a.st().textures["sam"].skin, "character.png");
}

// The choice is made before the player joins, so no submission is involved and on_join alone has
// to pick it up.
TEST(ArmorSkins, ChosenModelSkinAtJoin) {
  ArmorWorld a({.skin_files = {{"knight", "name = \"Knight\""}}});
  jorvale::skins(a.w())["sam"] = "knight";
  a.join("sam");
  EXPECT_EQ(a.st().textures["sam"].skin, "knight.png");
}

// One good file and three bad ones, which must each leave an empty entry for their id instead of
// stopping the load.
TEST(ArmorSkins, DescriptionFiles) {
  ArmorWorld a({.skin_files = {{"valid",
                                "name = \"Knight\", author = \"Ann\", description = "
                                "\"Shiny\", license = \"CC0\""},
                               {"invalid", "name = \"Knight\" author"},
                               {"closing", "name = \"X\"}, os.exit(), {"},
                               {"notext", "name = 5, author = {}"}}});
  auto& meta = jorvale::meta(a.w());
  EXPECT_EQ(meta["valid"], (jorvale::SkinMeta{"Knight", "Ann", "Shiny", "CC0"}));
  EXPECT_EQ(meta["invalid"], jorvale::SkinMeta{});
  EXPECT_EQ(meta["closing"], jorvale::SkinMeta{});
  EXPECT_EQ(meta["notext"], jorvale::SkinMeta{});
  // "character" is always in the list; its file is missing in this folder.
  ASSERT_EQ(meta.count("character"), 1u);
  EXPECT_EQ(meta["character"], jorvale::SkinMeta{});
  EXPECT_EQ(jorvale::list(a.w()).front(), "character");
}

TEST(ArmorSkins, TheShippedDefaultSkinFileReads) {
  ArmorWorld a;
  EXPECT_EQ(jorvale::meta(a.w())["character"].name, "Sam");
}

}  // namespace
