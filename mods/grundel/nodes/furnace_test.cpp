/*
 * Plays the furnace in a test world: the fixture joins a player, sets an idle furnace and steps
 * the world in one-second runs. Many tests slip items straight into the lists and then read hover
 * text, node name, timers and slots after a counted number of runs. Others act through the
 * player's client to see what the permission callbacks allow, for moving items and for digging.
 * The last test needs no placed furnace: it loads a package of special fuels and asks
 * get_item_burntime directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/testing/form.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/play_test_util.h"

namespace {

using grundel::test::node_slot;
using grundel::test::player_slot;

const engine::Pos furnace_pos{1, 1, 1};

// Each test starts from a furnace that has already run once with nothing in it, so its slots exist
// and the runs counted in a test begin after that one.
class Furnace : public ::testing::Test {
 protected:
  Furnace() {
    play.join("sam");
    play.tw.set(furnace_pos, "grundel:furnace");
    run();  // the first run gives the furnace its lists
  }
  // One run of the periodic action.
  void run(int n = 1) { play.tw.step(n, 1.0); }
  engine::Inventory& inv() { return play.node_inv(furnace_pos); }
  std::string hover() { return play.meta(furnace_pos).get_string("infotext"); }
  std::string window() { return play.meta(furnace_pos).get_string("formspec"); }
  std::string name() { return play.tw.name_at(furnace_pos); }
  std::string stack(const char* list, int i = 0) { return inv().get_stack(list, i).to_string(); }
  // Writes the slot directly, without asking the furnace's permission callbacks; that is how dirt
  // can get into the fuel slot.
  void put(const char* list, const std::string& item, int i = 0) {
    inv().set_stack(list, i, engine::ItemStack::parse(item));
  }

  grundel::test::Play play;
};

TEST_F(Furnace, FirstRunGivesListsValuesWindowAndHoverText) {
  EXPECT_EQ(inv().get_size("src"), 1);
  EXPECT_EQ(inv().get_size("fuel"), 1);
  EXPECT_EQ(inv().get_size("dst"), 4);
  EXPECT_EQ(hover(), "Furnace inactive (Item: Empty; Fuel: Empty)");
  EXPECT_EQ(window(), grundel::furnace_inactive_window());
  EXPECT_EQ(name(), "grundel:furnace");
}

TEST_F(Furnace, CoalBurnsFortySecondsAndCooksOneLumpOnTheWay) {
  put("src", "grundel:iron_lump");
  put("fuel", "grundel:coal_lump");
  struct Expect {
    int run;  // runs since the items went in
    const char* hover;
    const char* node;
    const char* src;
    const char* dst;
  };
  // Coal burns 40 seconds and the lump cooks for 3. Run 1 only loads the coal; runs 2 to 4 cook,
  // with fuel at 1, 2 and 3 of 40 (2%, 5%, 7%). Run 4 puts the ingot out and still says 0%,
  // because the recipe was looked up before the lump was used. Run 41 is the last second, 40 of
  // 40, and in run 42 the fire is out.
  const std::vector<Expect> timeline{
      {1, "Furnace active (Item: 0%; Fuel: 0%)", "grundel:furnace_active", "grundel:iron_lump", ""},
      {2, "Furnace active (Item: 33%; Fuel: 2%)", "grundel:furnace_active", "grundel:iron_lump",
       ""},
      {3, "Furnace active (Item: 66%; Fuel: 5%)", "grundel:furnace_active", "grundel:iron_lump",
       ""},
      {4, "Furnace active (Item: 0%; Fuel: 7%)", "grundel:furnace_active", "",
       "grundel:steel_ingot"},
      {5, "Furnace active (Item: Empty; Fuel: 10%)", "grundel:furnace_active", "",
       "grundel:steel_ingot"},
      {41, "Furnace active (Item: Empty; Fuel: 100%)", "grundel:furnace_active", "",
       "grundel:steel_ingot"},
      {42, "Furnace inactive (Item: Empty; Fuel: Empty)", "grundel:furnace", "",
       "grundel:steel_ingot"},
      {43, "Furnace inactive (Item: Empty; Fuel: Empty)", "grundel:furnace", "",
       "grundel:steel_ingot"},
  };
  int done = 0;
  for (const Expect& e : timeline) {
    // The table counts runs from the start, so only the difference to the row before is stepped.
    run(e.run - done);
    done = e.run;
    EXPECT_EQ(hover(), e.hover) << "run " << e.run;
    EXPECT_EQ(name(), e.node) << "run " << e.run;
    EXPECT_EQ(stack("src"), e.src) << "run " << e.run;
    EXPECT_EQ(stack("dst"), e.dst) << "run " << e.run;
    EXPECT_EQ(stack("fuel"), "") << "run " << e.run;
  }
  // Back to 0 once the fire is out; a total left above fuel_time would count as fuel still
  // burning.
  EXPECT_EQ(play.meta(furnace_pos).get_float("fuel_totaltime"), 0);
}

TEST_F(Furnace, BurningWindowShowsFuelLeftAndCookingProgress) {
  put("src", "grundel:cobble 2");
  put("fuel", "grundel:coal_lump");
  run(3);  // fuel 2 of 40 s (5 %), cooking 2 of 3 s (66 %)
  EXPECT_EQ(window(), grundel::furnace_active_window(5, 66));
  const auto images = engine::test::form_elements(window(), "image");
  ASSERT_EQ(images.size(), 2u + 8u);  // fire, arrow, hotbar backdrops
  EXPECT_EQ(images[0].text(2),
            "grundel_furnace_fire_bg.png^[lowpart:95:grundel_furnace_fire_fg.png");
  EXPECT_EQ(images[1].text(2),
            "gui_furnace_arrow_bg.png^[lowpart:66:gui_furnace_arrow_fg.png^[transformR270");
}

TEST_F(Furnace, EachRefuelTakesOneItemOfTheStack) {
  put("src", "grundel:cobble");
  put("fuel", "grundel:stick 10");  // 1 s each
  // This run only loads: one stick leaves the stack and the fuel time stands at 0 of 1.
  run(1);
  EXPECT_EQ(stack("fuel"), "grundel:stick 9");
  run(1);  // burns
  EXPECT_EQ(stack("fuel"), "grundel:stick 9");
  run(1);
  EXPECT_EQ(stack("fuel"), "grundel:stick 8");
  run(3);  // burn, refuel, burn: the third second of cooking
  EXPECT_EQ(stack("fuel"), "grundel:stick 7");
  // Cooking time survives each refuel, so one second from each of three sticks adds up to the 3
  // the cobble needs.
  EXPECT_EQ(stack("dst"), "grundel:stone");
  EXPECT_EQ(stack("src"), "");
}

TEST_F(Furnace, FullOutputStopsTheItemButNotTheCookingTime) {
  for (int i = 0; i < 4; ++i) put("dst", "grundel:stone 99", i);
  put("src", "grundel:cobble");
  put("fuel", "grundel:coal_lump");
  run(7);  // one run to take the coal, six of cooking
  // Six burning seconds against a cooking time of 3 give 200%, and 6 of 40 is 15%; the arrow in
  // the window is capped at 100.
  EXPECT_EQ(hover(), "Furnace active (Item: 200%; Fuel: 15%)");
  EXPECT_EQ(stack("src"), "grundel:cobble");
  EXPECT_NE(window().find("lowpart:100:gui_furnace_arrow_fg.png"), std::string::npos);
  // Room again: the waiting item comes out on the next run.
  put("dst", "", 2);
  run(1);
  EXPECT_EQ(stack("dst", 2), "grundel:stone");
  EXPECT_EQ(stack("src"), "");
}

TEST_F(Furnace, FuelGoesOnBurningWhenTheItemIsTakenOut) {
  put("src", "grundel:cobble 5");
  put("fuel", "grundel:stick");
  run(2);
  // Run 1 loaded the stick, run 2 burnt its one second and gave the item its first second.
  EXPECT_EQ(play.meta(furnace_pos).get_float("src_time"), 1);
  put("src", "");
  // No more fuel and nothing to cook: the furnace stops and forgets the progress.
  run(1);
  EXPECT_EQ(hover(), "Furnace inactive (Item: Empty; Fuel: Empty)");
  EXPECT_EQ(play.meta(furnace_pos).get_float("src_time"), 0);
}

TEST_F(Furnace, NonFuelInTheFuelSlotIsNeverBurnt) {
  put("src", "grundel:cobble");
  put("fuel", "grundel:dirt");  // slipped in by other means than the window
  run(3);
  // Fuel reads 0% and not Empty because the slot holds something, even though it does not burn.
  EXPECT_EQ(hover(), "Furnace inactive (Item: 0%; Fuel: 0%)");
  EXPECT_EQ(stack("fuel"), "grundel:dirt");
  EXPECT_EQ(name(), "grundel:furnace");
}

TEST_F(Furnace, SavedValuesFarOutOfRangeAreHandled) {
  put("src", "grundel:cobble 2");
  engine::NodeMeta& m = play.meta(furnace_pos);
  // The timers are written as text, past the furnace's own code. 1 of 1e300 counts as still
  // burning, and src_time is far above the 3 seconds needed.
  m.set_string("fuel_time", "1");
  m.set_string("fuel_totaltime", "1e300");
  m.set_string("src_time", "1e300");
  run(1);  // long past its cooking time: the item comes out at once
  EXPECT_EQ(stack("dst"), "grundel:stone");
  EXPECT_EQ(hover(), "Furnace active (Item: 0%; Fuel: 0%)");
  // Text that is no number reads as 0, so one burning second brings src_time to 1. A total of
  // 1e-300 is still above a fuel_time of 0, which is enough for this one run to burn.
  m.set_string("src_time", "not a number");
  m.set_string("fuel_totaltime", "1e-300");
  m.set_string("fuel_time", "0");
  run(1);
  EXPECT_EQ(m.get_float("src_time"), 1);
  EXPECT_EQ(stack("src"), "grundel:cobble");
}

TEST_F(Furnace, UncookableItemIsReported) {
  put("src", "grundel:dirt");
  put("fuel", "grundel:coal_lump");
  run(1);
  EXPECT_EQ(hover(), "Furnace inactive (Item: Not cookable; Fuel: 0%)");
  // Fuel is taken only when the source can be cooked, so the coal is still there.
  EXPECT_EQ(stack("fuel"), "grundel:coal_lump");
}

TEST_F(Furnace, WindowRefusalsAndPermissions) {
  struct Case {
    const char* what;
    const char* hand;      // the player's first main slot
    const char* list;      // furnace list
    const char* contents;  // that list's slot before
    bool into_furnace;     // put from the hand, else take into the hand
    bool protect;
    bool moves;
  };
  const std::vector<Case> cases{
      {"fuel into fuel", "grundel:coal_lump 3", "fuel", "", true, false, true},
      {"non-fuel into fuel", "grundel:dirt 3", "fuel", "", true, false, false},
      {"anything into src", "grundel:dirt 3", "src", "", true, false, true},
      {"anything into dst", "grundel:cobble", "dst", "", true, false, false},
      {"take from dst", "", "dst", "grundel:stone 4", false, false, true},
      {"take from fuel", "", "fuel", "grundel:coal_lump", false, false, true},
      {"put at a protected furnace", "grundel:coal_lump", "fuel", "", true, true, false},
      {"take at a protected furnace", "", "dst", "grundel:stone", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lists and protection are reset for each case, so nothing left by the case before can decide
    // the outcome.
    for (const char* l : {"src", "fuel", "dst"}) inv().set_list(l, {});
    inv().set_size("src", 1);
    inv().set_size("fuel", 1);
    inv().set_size("dst", 4);
    put(c.list, c.contents);
    play.give("sam", 0, c.hand);
    play.protected_cells.clear();
    // The cell is protected under another name than the player's, so both putting and taking must
    // be refused.
    if (c.protect) play.protect(furnace_pos, "owner");
    auto r = c.into_furnace ? play.client("sam").move_item(player_slot("main", 0),
                                                           node_slot(furnace_pos, c.list, 0))
                            : play.client("sam").move_item(node_slot(furnace_pos, c.list, 0),
                                                           player_slot("main", 0));
    EXPECT_EQ(bool(r), c.moves) << r.message;
    // What the furnace slot should hold: the hand's stack after a successful put, nothing after a
    // successful take, and its former contents after a refusal.
    const std::string after =
        c.into_furnace ? (c.moves ? c.hand : c.contents) : (c.moves ? "" : c.contents);
    EXPECT_EQ(stack(c.list), after);
  }
}

TEST_F(Furnace, MoveBetweenItsListsIsJudgedAsAPutOfTheWholeStack) {
  put("src", "grundel:coal_lump 2");
  // Asks for one of two lumps. The callback sees the stack of two and allows 2, yet just one
  // arrives.
  auto r = play.client("sam").move_item(node_slot(furnace_pos, "src", 0),
                                        node_slot(furnace_pos, "fuel", 0), 1);
  EXPECT_TRUE(r) << r.message;
  EXPECT_EQ(stack("fuel"), "grundel:coal_lump");
  put("src", "grundel:cobble");
  // dst refuses a move from src just as it refuses a put from the hand.
  EXPECT_FALSE(play.client("sam").move_item(node_slot(furnace_pos, "src", 0),
                                            node_slot(furnace_pos, "dst", 0)));
  put("fuel", "grundel:dirt");
  put("src", "");
  // src accepts dirt although it cannot be cooked; whether an item cooks is settled in the run,
  // not in the callback.
  EXPECT_TRUE(play.client("sam").move_item(node_slot(furnace_pos, "fuel", 0),
                                           node_slot(furnace_pos, "src", 0)));
}

TEST_F(Furnace, FuelPutIntoAnEmptyFurnaceSaysSoUntilTheNextRun) {
  play.give("sam", 0, "grundel:coal_lump");
  ASSERT_TRUE(
      play.client("sam").move_item(player_slot("main", 0), node_slot(furnace_pos, "fuel", 0)));
  // The put callback writes this because src is empty; the next run replaces it with the regular
  // line.
  EXPECT_EQ(hover(), "Furnace is empty");
  run(1);
  EXPECT_EQ(hover(), "Furnace inactive (Item: Empty; Fuel: 0%)");
}

TEST_F(Furnace, OnlyAnEmptyFurnaceCanBeDugAndItDropsTheIdleFurnace) {
  play.give("sam", 0, "grundel:pick_stone");
  // One item in any of the three lists must block digging; the slot is emptied again before the
  // next list is tried.
  for (const char* list : {"src", "fuel", "dst"}) {
    put(list, "grundel:cobble");
    EXPECT_FALSE(play.client("sam").dig(furnace_pos)) << list;
    EXPECT_EQ(name(), "grundel:furnace");
    put(list, "");
  }
  for (const char* node : {"grundel:furnace", "grundel:furnace_active"}) {
    play.tw.set(furnace_pos, node);
    // The main list is emptied for each node, so the pick lies in slot 0 and the drop must land in
    // slot 1.
    play.inv("sam").set_list("main", {});
    play.inv("sam").set_size("main", 32);
    play.give("sam", 0, "grundel:pick_stone");
    auto r = play.client("sam").dig(furnace_pos);
    ASSERT_TRUE(r) << node << ": " << r.message;
    EXPECT_EQ(play.tw.name_at(furnace_pos), "air");
    EXPECT_EQ(play.inv("sam").get_stack("main", 1).to_string(), "grundel:furnace") << node;
  }
}

// A package with fuels of its own: one burnt by recipe and group, one by recipe only, one
// whose recipe has no time.
engine::PackageInfo fuels_package() {
  return {"fueltest",
          [](engine::Loader& l) {
            for (auto [name, fuel] :
                 {std::pair{"fueltest:both", 5}, {"fueltest:recipe", 0}, {"fueltest:zero", 7}}) {
              engine::ItemDef d;
              d.type = engine::ItemType::craft;
              // A value of 0 leaves the group out, so fueltest:recipe burns by its recipe alone.
              if (fuel) d.groups["fuel"] = fuel;
              l.register_craftitem(name, std::move(d));
            }
            l.register_craft(engine::CraftRecipe::fuel("fueltest:both", 12));
            engine::CraftRecipe r = engine::CraftRecipe::fuel("fueltest:recipe", 80);
            // Burning leaves a stick behind, which must come back as the first entry of after.
            r.replacements = {{"fueltest:recipe", "grundel:stick"}};
            l.register_craft(r);
            l.register_craft(engine::CraftRecipe::fuel("fueltest:zero", 0));
          },
          {"grundel"},
          {},
          ""};
}

TEST(FurnaceBurnTime, RecipeBeforeGroup) {
  engine::test::TestWorld tw(grundel::test::world_options({fuels_package()}));
  struct Case {
    const char* stack;
    double time;
    const char* after;
  };
  // fueltest:both has a recipe of 12 and a group of 5, and 12 wins; fueltest:zero has a recipe of
  // 0, so its group of 7 counts. Items that do not burn give 0, and after still holds the stack
  // less one item, so a single birch_wood leaves an empty stack.
  const std::vector<Case> cases{
      {"grundel:coal_lump", 40, ""},
      {"grundel:coal_lump 10", 40, "grundel:coal_lump 9"},
      {"grundel:wood 3", 8, "grundel:wood 2"},
      {"grundel:birch_wood", 0, ""},
      {"grundel:stone", 0, ""},
      {"", 0, ""},
      {"fueltest:both 2", 12, "fueltest:both"},
      {"fueltest:recipe", 80, "grundel:stick"},
      {"fueltest:zero 2", 7, "fueltest:zero"},
  };
  for (const Case& c : cases) {
    grundel::BurnTime b = grundel::get_item_burntime(tw.w(), engine::ItemStack::parse(c.stack));
    EXPECT_EQ(b.time, c.time) << c.stack;
    ASSERT_FALSE(b.after.empty()) << c.stack;
    EXPECT_EQ(b.after[0].to_string(), c.after) << c.stack;
  }
}

}  // namespace
