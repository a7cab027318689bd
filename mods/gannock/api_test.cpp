/*
 * Exercises the interface's registry and per-player services against a small kit of items and
 * recipes, each chosen to hit one lookup rule. The fixture builds a new world for each test, and
 * the tests then read the recipe index, the craft types, the buttons or the player state straight
 * from it. Tests that need other settings or registrations build their own Kit. The refill tests
 * go through client moves instead, so that the slot's permission checks run as they would for a
 * player.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/server/inventory_actions.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"

namespace {

using gannock::test::Kit;

// A, B and C overlap in their groups so that single and combined group lookups give different
// answers: wood is A and B, hard is B and C, stone is C alone. Zero carries wood with the value 0,
// which must not count as membership.
void kit_items(engine::Loader& l) {
  using gannock::test::item;
  item(l, "kit:a", "Item A", {{"wood", 1}});
  item(l, "kit:b", "Item B", {{"wood", 1}, {"hard", 1}});
  item(l, "kit:c", "Item C", {{"stone", 1}, {"hard", 1}});
  item(l, "kit:zero", "Zero", {{"wood", 0}});
  item(l, "kit:tool", "Kit Tool", {}, 1);
  item(l, "kit:dust", "Dust");
  l.register_alias("kit:old_a", "kit:a");
  // kit:tool from A over B; kit:c from four of any wood and a stone, no shape; kit:c again,
  // from the old name of A; dust from cooking C; a fuel and a tool repair that show nothing.
  gannock::test::shaped(l, "kit:tool", {{"kit:a"}, {"kit:b"}});
  // Five ingredients without a shape. C is both an ingredient and the output, so this recipe has
  // to turn up in its recipes and in its usages.
  gannock::test::shapeless(l, "kit:c 2",
                           {"group:wood", "group:wood", "group:wood", "group:wood", "kit:c"});
  gannock::test::shaped(l, "kit:c", {{"kit:old_a", "kit:old_a"}});
  l.register_craft(engine::CraftRecipe::cooking("kit:dust", "kit:c"));
  l.register_craft(engine::CraftRecipe::fuel("kit:a", 10));
  l.register_craft(engine::CraftRecipe::toolrepair(-0.02));
}

// GoogleTest makes a new fixture object for each test, so privileges, settings and homes changed
// in one do not reach the next.
class GannockApi : public ::testing::Test {
 protected:
  Kit k{kit_items};
};

// Folds a recipe to its type and output, as in "normal kit:c 2"; the count stays in the string and
// tells the two recipes for C apart.
std::vector<std::string> outputs(const std::vector<gannock::Recipe>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(r.type + " " + r.output);
  return out;
}

TEST_F(GannockApi, CraftsForListsRecipesAndUsagesByNameAndGroup) {
  const gannock::CraftsFor& cf = gannock::crafts_for(k.w());
  using V = std::vector<std::string>;
  EXPECT_EQ(outputs(cf.of("recipe", "kit:tool")), V{"normal kit:tool"});
  // Both recipes for C are listed, in the order kit_items registered them.
  EXPECT_EQ(outputs(cf.of("recipe", "kit:c")), (V{"normal kit:c 2", "normal kit:c"}));
  EXPECT_EQ(outputs(cf.of("recipe", "kit:dust")), V{"cooking kit:dust"});
  // The fuel recipe of A shows nothing; A is taken by name, by its old name and as wood.
  EXPECT_TRUE(cf.of("recipe", "kit:a").empty());
  // A recipe is listed once however many of its slots the item fits: A matches four group slots of
  // the second recipe and both slots of the third.
  EXPECT_EQ(outputs(cf.of("usage", "kit:a")),
            (V{"normal kit:tool", "normal kit:c 2", "normal kit:c"}));
  EXPECT_EQ(outputs(cf.of("usage", "kit:b")), (V{"normal kit:tool", "normal kit:c 2"}));
  // C is found by its own name here; its groups, stone and hard, are asked for by no recipe in the
  // kit.
  EXPECT_EQ(outputs(cf.of("usage", "kit:c")), (V{"normal kit:c 2", "cooking kit:dust"}));
  // A group value of 0 is no membership; the group name itself lists its usages.
  EXPECT_TRUE(cf.of("usage", "kit:zero").empty());
  // Asking for the group gives just the recipe that names it, not those that take A or B by item
  // name.
  EXPECT_EQ(outputs(cf.of("usage", "group:wood")), V{"normal kit:c 2"});
  EXPECT_TRUE(cf.of("usage", "kit:missing").empty());
  EXPECT_TRUE(cf.of("recipe", "").empty());
}

TEST_F(GannockApi, RecipesKeepTheirShapeWithAliasesResolved) {
  const gannock::CraftsFor& cf = gannock::crafts_for(k.w());
  const auto& tool = cf.of("recipe", "kit:tool").at(0);
  // One column, so the two items read from top to bottom: A above B.
  EXPECT_EQ(tool.width, 1);
  EXPECT_EQ(tool.items, (std::vector<std::string>{"kit:a", "kit:b"}));
  const auto& c = cf.of("recipe", "kit:c");
  // Width 0 marks a recipe without a shape, which is what the display size functions test for.
  EXPECT_EQ(c.at(0).width, 0);
  EXPECT_EQ(c.at(0).items.size(), 5u);
  // The recipe was registered with kit:old_a; the index hands out the current name.
  EXPECT_EQ(c.at(1).items, (std::vector<std::string>{"kit:a", "kit:a"}));
  const auto& dust = cf.of("recipe", "kit:dust").at(0);
  EXPECT_EQ(dust.width, 1);
  EXPECT_EQ(dust.items, std::vector<std::string>{"kit:c"});
}

// A comma asks for members of all the listed groups. For "wood,hard", A lacks hard and C lacks
// wood, so B is the sole match; for "wood,stone" nothing has both, so there is no item and sole is
// false.
TEST_F(GannockApi, GroupItemIsTheFirstMemberByName) {
  struct Case {
    const char* group;
    std::optional<std::string> item;
    bool sole;
  };
  const std::vector<Case> cases{{"wood", "kit:a", false},      {"stone", "kit:c", true},
                                {"hard", "kit:b", false},      {"wood,hard", "kit:b", true},
                                {"hard,stone", "kit:c", true}, {"nothing", std::nullopt, false},
                                {"", std::nullopt, false},     {"wood,stone", std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    gannock::GroupItem g = gannock::get_group_item(k.w(), c.group);
    EXPECT_EQ(g.item, c.item);
    EXPECT_EQ(g.sole, c.sole);
  }
}

TEST_F(GannockApi, CraftTypesAndTheirDefaults) {
  const auto& types = gannock::state(k.w()).registered_craft_types;
  ASSERT_TRUE(types.count("normal"));
  ASSERT_TRUE(types.count("cooking"));
  EXPECT_TRUE(types.at("normal").uses_crafting_grid);
  EXPECT_FALSE(types.at("cooking").uses_crafting_grid);

  // The fields are type, output, width and items; width 0 leaves the width to be worked out from
  // the item count.
  gannock::Recipe shapeless{"normal", "x", 0, {"a", "b", "c", "d"}};
  gannock::Recipe wide{"normal", "x", 2, {"a", "b", "c", "d", "e", "f"}};
  gannock::Recipe five{"normal", "x", 0, {"a", "b", "c", "d", "e"}};
  const auto& normal = types.at("normal");
  EXPECT_EQ(normal.dynamic_display_size(shapeless), (std::pair<int, int>{2, 2}));
  // The given width wins over the computed one: six items at width 2 make (6 + 1) / 2 = 3 rows.
  EXPECT_EQ(normal.dynamic_display_size(wide), (std::pair<int, int>{2, 3}));
  // Five items no longer fit a 2 by 2 square, so the width goes to 3 and the rows to 2.
  EXPECT_EQ(normal.dynamic_display_size(five), (std::pair<int, int>{3, 2}));
  EXPECT_EQ(normal.get_shaped_craft_width(shapeless), 2);
  EXPECT_EQ(normal.get_shaped_craft_width(wide), 2);

  gannock::CraftType d = gannock::craft_type_defaults("smelting", {});
  EXPECT_EQ(d.description, "smelting");
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 3);
  EXPECT_FALSE(d.uses_crafting_grid);
  EXPECT_FALSE(d.dynamic_display_size);
  gannock::CraftType opts;
  opts.description = "Smelting";
  opts.width = 2;
  // Anything below 1 counts as unset, so this height becomes 3 while the width of 2 is kept.
  opts.height = 0;
  d = gannock::craft_type_defaults("smelting", opts);
  EXPECT_EQ(d.description, "Smelting");
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.height, 3);
}

TEST_F(GannockApi, CreativeBySettingOrPrivilege) {
  k.join("sam");
  EXPECT_FALSE(gannock::is_creative(k.w(), "sam"));
  k.w().grant_privilege("sam", "creative");
  EXPECT_TRUE(gannock::is_creative(k.w(), "sam"));
  // The privilege goes first, so that the setting alone has to make the next check true.
  k.w().revoke_privilege("sam", "creative");
  k.w().settings().set_bool("creative_mode", true);
  EXPECT_TRUE(gannock::is_creative(k.w(), "sam"));
}

TEST_F(GannockApi, HomeIsSetAndReached) {
  // The starting position differs from the home set later, so a refused go_home can be seen to
  // leave the player in place.
  engine::ObjectHandle sam = k.join("sam", {1, 2, 3});
  EXPECT_FALSE(gannock::go_home(k.w(), "sam"));  // no home yet
  EXPECT_EQ(sam.get_pos(), (engine::Vec3{1, 2, 3}));
  EXPECT_TRUE(gannock::set_home(k.w(), "sam", {5, 6.5, 7}));
  sam.set_pos({0, 0, 0});
  EXPECT_TRUE(gannock::go_home(k.w(), "sam"));
  EXPECT_EQ(sam.get_pos(), (engine::Vec3{5, 6.5, 7}));
  EXPECT_FALSE(gannock::set_home(k.w(), "nobody", {1, 1, 1}));
  EXPECT_FALSE(gannock::go_home(k.w(), "nobody"));
  // This lookup itself creates the entry for "nobody"; what counts is that it holds no home.
  EXPECT_FALSE(gannock::player_state(k.w(), "nobody").home_pos);
  // A home lasts for the server run, over a leave and a join.
  k.client("sam").leave();
  // The new join brings a new player object, while the home is found again under the same name in
  // the world's state.
  k.join("sam");
  EXPECT_TRUE(gannock::go_home(k.w(), "sam"));
}

// Registers "one" twice with "two" in between. A replacement that was appended would show up as
// the order two, one.
TEST(GannockRegistry, ButtonsKeepRegistrationOrderAndAReplacedOneItsPlace) {
  Kit k([](engine::Loader& l) {
    gannock::register_button(l, "one", {.image = "1.png"});
    gannock::register_button(l, "two", {.image = "2.png"});
    gannock::register_button(l, "one", {.image = "again.png"});
    gannock::register_page(l, "p", {});
  });
  std::vector<std::string> names, images;
  for (const auto& b : gannock::state(k.w()).buttons) {
    names.push_back(b.name);
    images.push_back(b.image);
  }
  // The interface's own buttons come after the kit's, which loaded first.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "one");
  EXPECT_EQ(names[1], "two");
  EXPECT_EQ(images[0], "again.png");
  EXPECT_TRUE(gannock::state(k.w()).pages.count("p"));
}

// load_api reads the setting once while loading, so it has to be given to the Kit at construction;
// an unset one means full mode.
TEST(GannockRegistry, LiteModeComesFromTheSetting) {
  Kit lite(kit_items, {{"gannock_lite", "true"}});
  EXPECT_TRUE(gannock::state(lite.w()).lite_mode);
  Kit full(kit_items);
  EXPECT_FALSE(gannock::state(full.w()).lite_mode);
}

// ---- the refill slot ----

engine::InvEnd refill(const std::string& owner) {
  // The single slot of the owner's detached refill inventory, addressed by the same name function
  // the interface uses.
  return {engine::InvLocation::of_detached(gannock::refill_inventory_name(owner)), "main", 0};
}
engine::InvEnd main_slot(int index) {
  // The empty player name stands for whoever makes the move, so the same slot serves sam's and
  // bob's clients.
  return {engine::InvLocation::of_player(""), "main", index};
}

// Both players are creative, so bob's refusal can come just from not owning the slot. The steps
// build on each other: sam's put empties main slot 0, the take fills slot 1, and that stack is
// then the one offered after the privilege is gone.
TEST_F(GannockApi, RefillSlotFillsUpForItsCreativeOwnerOnly) {
  k.join("sam");
  k.join("bob");
  k.w().grant_privilege("sam", "creative");
  k.w().grant_privilege("bob", "creative");
  k.inv("sam").set_stack("main", 0, engine::ItemStack("kit:a", 3));
  k.inv("bob").set_stack("main", 0, engine::ItemStack("kit:a", 3));
  // Another player cannot reach it.
  EXPECT_FALSE(k.client("bob").move_item(main_slot(0), refill("sam")));
  EXPECT_TRUE(k.client("sam").move_item(main_slot(0), refill("sam")));
  engine::Inventory* r = k.w().inventory(refill("sam").loc);
  ASSERT_NE(r, nullptr);
  // Three items went in and the slot tops them up to 99.
  EXPECT_EQ(r->get_stack("main", 0).to_string(), "kit:a 99");
  EXPECT_TRUE(k.inv("sam").get_stack("main", 0).empty());
  EXPECT_TRUE(k.client("sam").move_item(refill("sam"), main_slot(1), 10));
  EXPECT_EQ(k.inv("sam").get_stack("main", 1).to_string(), "kit:a 10");

  // Without creative the owner can neither put nor take.
  k.w().revoke_privilege("sam", "creative");
  EXPECT_FALSE(k.client("sam").move_item(refill("sam"), main_slot(2), 1));
  EXPECT_FALSE(k.client("sam").move_item(main_slot(1), refill("sam")));
  // The refusals leave the inventory itself in place with its one slot.
  EXPECT_EQ(r->get_size("main"), 1);
}

// The name has to be occupied before the join, because joining is when the player's refill
// inventory is made. The join still goes through; the player is left with has_refill false, which
// keeps the slot off the craft page, and the clash is logged.
TEST(GannockRefill, ANameHeldByAnotherOwnerIsNotTakenOver) {
  // The refill name of "y" is already an inventory of someone else.
  Kit k(kit_items);
  ASSERT_TRUE(k.w().create_detached_inventory("yrefill", {}, "someone"));
  // Capture starts before the join, or the error would be missed.
  k.w().log().start_capture();
  k.join("y");
  EXPECT_FALSE(k.ps("y").has_refill);
  EXPECT_TRUE(k.w().log().captured_contains(engine::LogLevel::error, "yrefill"));
}

}  // namespace
