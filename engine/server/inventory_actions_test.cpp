// Inventory actions between player, node and detached inventories: every permission of
// both ends, trimmed and refused moves that never lose or duplicate an item, drops, crafting.
#include "engine/server/inventory_actions.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/inventory/metadata.h"
#include "engine/server/callbacks.h"
#include "engine/server/players.h"
#include "engine/server/players_test_util.h"
#include "engine/server/services.h"

namespace engine {
namespace {

using ptest::floor;

// What the permission callbacks answer, and what the notifications saw.
struct Answers {
  // The defaults allow everything. The callbacks built in game call these members at the time of
  // the action, so a test can replace an answer between two steps.
  std::function<int()> chest_put = [] { return -1; };
  std::function<int()> chest_take = [] { return -1; };
  std::function<int()> chest_move = [] { return -1; };
  std::function<int(const std::string& action)> player = [](const std::string&) { return -1; };
  std::vector<std::string> seen;
  std::vector<ItemStack> thrown;
  // When false, the throw_item service returns an invalid handle, which inventory_drop takes as
  // nothing thrown.
  bool throws = true;
};

// Gives texts such as "main[2] test:stone 3", which the expected notification lists are built
// from.
std::string slot_text(const InvSlot& s) {
  return s.list + "[" + std::to_string(s.index) + "] " + s.stack.to_string();
}

// The returned function and the callbacks it registers keep a reference to the Answers, which must
// outlive the world. Names registered here without a prefix are used as "t:..." in the tests.
std::function<void(Loader&)> game(Answers& a) {
  return [&a](Loader& l) {
    NodeDef chest;
    chest.on_construction = [](World& w, Pos p) { w.meta(p)->inventory().set_size("main", 8); };
    chest.allow_inventory_put = [&a](World&, Pos, const InvSlot&, ObjectHandle) {
      return a.chest_put();
    };
    chest.allow_inventory_take = [&a](World&, Pos, const InvSlot&, ObjectHandle) {
      return a.chest_take();
    };
    chest.allow_inventory_move = [&a](World&, Pos, const InvMove&, ObjectHandle) {
      return a.chest_move();
    };
    chest.on_inventory_put = [&a](World&, Pos, const InvSlot& s, ObjectHandle) {
      a.seen.push_back("chest put " + slot_text(s));
    };
    chest.on_inventory_take = [&a](World&, Pos, const InvSlot& s, ObjectHandle) {
      a.seen.push_back("chest take " + slot_text(s));
    };
    chest.on_inventory_move = [&a](World&, Pos, const InvMove& m, ObjectHandle) {
      a.seen.push_back("chest move " + std::to_string(m.count));
    };
    l.register_node("chest", chest);

    for (const char* item : {"plank", "flour", "water_bucket", "bucket", "bread"})
      l.register_craftitem(item, ItemDef{});
    // Shapeless, so one dirt in any grid slot gives 4 planks.
    l.register_craft(CraftRecipe::shapeless("t:plank 4", {"test:dirt"}));
    CraftRecipe bread = CraftRecipe::shapeless("t:bread", {"t:flour", "t:water_bucket"});
    // The full bucket turns into an empty one, which stays in the grid slot where the water was.
    bread.replacements = {{"t:water_bucket", "t:bucket"}};
    l.register_craft(bread);
    // Notes the result before replacing it: the log says one bread while the result slot receives
    // two.
    l.register_on_craft([&a](World&, const CraftEvent& ev) -> std::optional<ItemStack> {
      a.seen.push_back("craft " + ev.result.to_string() + " by " + ev.player.player_name());
      if (ev.result.name() == "t:bread") return ItemStack("t:bread", 2);
      return std::nullopt;
    });

    l.register_allow_player_inventory_action([&a](World&, ObjectHandle, const std::string& action,
                                                  const InvMove&,
                                                  const InvSlot&) { return a.player(action); });
    // A move carries no stack, just an InvMove, so its entry shows the count; put and take entries
    // show slot and stack.
    l.register_on_player_inventory_action(
        [&a](World&, ObjectHandle, const std::string& action, const InvMove& m, const InvSlot& s) {
          a.seen.push_back("player " + action + " " +
                           (action == "move" ? std::to_string(m.count) : slot_text(s)));
        });
    l.services().throw_item = [&a](World& w, Vec3, const ItemStack& s) {
      if (!a.throws) return ObjectHandle{};
      a.thrown.push_back(s);
      // Any valid object stands for the thrown item here.
      return w.connected_players().front();
    };
  };
}

const Pos CHEST{1, 1, 1};

// Gives each test a world with a floor, an 8-slot chest and the player sam. The Answers member is
// declared before the world because the world's options are built from it and its callbacks refer
// to it until the world is gone.
class InvActions : public ::testing::Test {
 protected:
  InvActions() : tw(ptest::options(game(a))) {
    floor(tw);
    tw.set(CHEST, "t:chest");
    sam = ptest::player(tw, "sam");
  }
  World& w() { return tw.w(); }
  Inventory& mine() { return *sam.object().get_inventory(); }
  Inventory& chest() { return *w().inventory(InvLocation::of_node(CHEST)); }
  // The empty name makes the action resolve the location to whoever acts.
  static InvEnd own(std::string list, int i) { return {InvLocation::of_player(""), list, i}; }
  static InvEnd in_chest(int i) { return {InvLocation::of_node(CHEST), "main", i}; }
  Answers a;
  test::TestWorld tw;
  // Built before the constructor body runs, which then replaces it with the player set up for the
  // test.
  Client sam = Client(tw.w(), "sam");
};

TEST_F(InvActions, MovesInsideThePlayersOwnLists) {
  mine().set_stack("main", 0, ItemStack("test:stone", 10));
  // A count of 4 splits the stack; leaving the count out in the next move sends the remaining 6 to
  // merge with it.
  ASSERT_EQ(sam.move_item(own("main", 0), own("main", 1), 4).count, 4);
  EXPECT_EQ(mine().get_stack("main", 0), ItemStack("test:stone", 6));
  EXPECT_EQ(mine().get_stack("main", 1), ItemStack("test:stone", 4));
  ASSERT_EQ(sam.move_item(own("main", 0), own("main", 1)).count, 6);
  EXPECT_TRUE(mine().get_stack("main", 0).empty());
  EXPECT_EQ(mine().get_stack("main", 1), ItemStack("test:stone", 10));

  mine().set_stack("main", 2, ItemStack("test:dirt", 5));
  // Three of ten stones cannot go onto dirt: a split stack has no swap, so the request is refused
  // before any permission is asked.
  EXPECT_EQ(sam.move_item(own("main", 1), own("main", 2), 3).message, "slot occupied");
  ASSERT_TRUE(sam.move_item(own("main", 1), own("main", 2)));  // a whole stack swaps
  EXPECT_EQ(mine().get_stack("main", 1), ItemStack("test:dirt", 5));
  EXPECT_EQ(mine().get_stack("main", 2), ItemStack("test:stone", 10));

  mine().set_stack("main", 3, ItemStack("test:stone", 95));
  // The slot holds 95 and the maximum is 99, so 4 of the 10 stones move and 6 stay. The next try
  // finds no room at all and is refused.
  ASSERT_EQ(sam.move_item(own("main", 2), own("main", 3)).count, 4);  // up to the stack max
  EXPECT_EQ(mine().get_stack("main", 2), ItemStack("test:stone", 6));
  EXPECT_EQ(mine().get_stack("main", 3), ItemStack("test:stone", 99));
  EXPECT_EQ(sam.move_item(own("main", 2), own("main", 3)).message, "no room");

  struct Bad {
    InvEnd from, to;
    const char* message;
  };
  // Each row breaks one rule while the rest of the request is good. Slot 3 holds 99 stones at this
  // point, slots 5 and 6 are empty, and 32 is the first index past the end of the main list.
  const std::vector<Bad> bad = {
      {own("main", 3), own("main", 3), "same slot"},
      {own("main", 5), own("main", 6), "nothing to move"},
      {own("main", 3), own("main", 32), "no such slot"},
      {own("main", -1), own("main", 4), "no such slot"},
      {own("nope", 0), own("main", 4), "no such list"},
      {own("main", 3), own("craftpreview", 0), "cannot put there"},
      {{InvLocation::of_player("kim"), "main", 0}, own("main", 4), "not your inventory"},
      {{InvLocation::of_detached("none"), "main", 0}, own("main", 4), "no such inventory"},
  };
  for (const Bad& b : bad) EXPECT_EQ(sam.move_item(b.from, b.to).message, b.message);
  EXPECT_EQ(mine().get_stack("main", 3), ItemStack("test:stone", 99));
}

TEST_F(InvActions, PlayerInventoryCallbacksTrimAndAreTold) {
  // Moving inside the player's lists asks "move" and neither "put" nor "take", so the 2 applies
  // although the other actions are unlimited.
  a.player = [](const std::string& action) { return action == "move" ? 2 : -1; };
  mine().set_stack("main", 0, ItemStack("test:stone", 10));
  ASSERT_EQ(sam.move_item(own("main", 0), own("main", 5)).count, 2);
  EXPECT_EQ(mine().get_stack("main", 0), ItemStack("test:stone", 8));
  EXPECT_EQ(mine().get_stack("main", 5), ItemStack("test:stone", 2));
  a.player = [](const std::string&) { return 0; };
  EXPECT_EQ(sam.move_item(own("main", 0), own("main", 5)).message, "refused");
  // One entry: the trimmed move was told with its real count, and the refused one was not told at
  // all.
  EXPECT_EQ(a.seen, (std::vector<std::string>{"player move 2"}));
}

TEST_F(InvActions, NodePermissionsTrimOrRefuseWithoutLoss) {
  // What the two callbacks answer for a move of 10 stones from the player into the chest, and how
  // many should arrive.
  struct Case {
    int put, take;
    int moved;  // 0: refused
  };
  // The player's "take" answers -1 (unlimited) throughout; the chest's put decides.
  const std::vector<Case> cases = {{3, -1, 3},   {-1, -1, 10}, {0, -1, 0},
                                   {50, -1, 10}, {-5, -1, 0},  {7, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.put) + "/" + std::to_string(c.take));
    // Slots and log are reset for each row, so no row depends on the one before.
    chest().set_stack("main", 2, ItemStack());
    mine().set_stack("main", 0, ItemStack("test:stone", 10));
    a.seen.clear();
    a.chest_put = [&] { return c.put; };
    // The player list is the source, so it is asked for a "take". In the last row the chest would
    // accept 7 but the player gives 4, and the smaller number counts.
    a.player = [&](const std::string& action) { return action == "take" ? c.take : -1; };
    ActionResult r = sam.move_item(own("main", 0), in_chest(2));
    EXPECT_EQ(r.ok, c.moved > 0);
    EXPECT_EQ(chest().get_stack("main", 2).count(), c.moved);
    // Together with the check above this shows that what did not arrive is still in the source,
    // for refused rows as well.
    EXPECT_EQ(mine().get_stack("main", 0).count(), 10 - c.moved);
    std::vector<std::string> told;
    // A refused row expects an empty log. Otherwise the put is told first and then the take, both
    // with the trimmed count.
    if (c.moved > 0) {
      std::string moved = "test:stone " + std::to_string(c.moved);
      told = {"chest put main[2] " + moved, "player take main[0] " + moved};
    }
    EXPECT_EQ(a.seen, told);
  }
}

TEST_F(InvActions, MovesInsideANodeAskItsMovePermission) {
  // Both slots belong to the chest's one inventory, so the move permission decides alone: 5 of 9
  // go over, and no put or take entry appears in the log.
  chest().set_stack("main", 0, ItemStack("test:dirt", 9));
  a.chest_move = [] { return 5; };
  ASSERT_EQ(sam.move_item(in_chest(0), in_chest(1)).count, 5);
  EXPECT_EQ(chest().get_stack("main", 0), ItemStack("test:dirt", 4));
  EXPECT_EQ(chest().get_stack("main", 1), ItemStack("test:dirt", 5));
  EXPECT_EQ(a.seen, (std::vector<std::string>{"chest move 5"}));
}

TEST_F(InvActions, NodeInventoriesNeedReachInteractAndALoadedNode) {
  chest().set_stack("main", 0, ItemStack("test:dirt", 9));
  // Far enough from the chest to fail the reach test. Sam then returns, so the next refusal comes
  // from the missing privilege and not from the distance.
  sam.move_to({0, 0.5, -4});
  EXPECT_EQ(sam.move_item(in_chest(0), own("main", 0)).message, "out of reach");
  sam.move_to({0, 0.5, 0});
  w().revoke_privilege("sam", "interact");
  EXPECT_EQ(sam.move_item(in_chest(0), own("main", 0)).message, "missing privilege: interact");
  mine().set_stack("main", 0, ItemStack("test:dirt", 1));
  EXPECT_TRUE(sam.move_item(own("main", 0), own("main", 1)));  // its own lists stay usable
  w().grant_privilege("sam", "interact");
  // The position is also far away, but the loaded test comes before the reach test, which is why
  // this message is expected.
  EXPECT_EQ(sam.move_item({InvLocation::of_node({0, 500, 0}), "main", 0}, own("main", 0)).message,
            "not loaded");
  EXPECT_EQ(chest().get_stack("main", 0), ItemStack("test:dirt", 9));
}

// First a shared inventory that gives endlessly and accepts nothing, then one that belongs to
// another player, then who may create a name again.
TEST_F(InvActions, DetachedInventoriesUnlimitedTakeVisibilityAndOwnership) {
  int takes = 0;
  DetachedCallbacks cbs;
  // An unlimited take: the 10 stones reach the player as a copy and the stack of 99 stays whole.
  // The take callback is still told once.
  cbs.allow_take = [](World&, const InvSlot&, ObjectHandle) { return -1; };
  cbs.allow_put = [](World&, const InvSlot&, ObjectHandle) { return 0; };
  cbs.on_take = [&](World&, const InvSlot&, ObjectHandle) { ++takes; };
  Inventory* creative = w().create_detached_inventory("creative", cbs);
  ASSERT_NE(creative, nullptr);
  creative->set_size("main", 4);
  creative->set_stack("main", 0, ItemStack("test:stone", 99));
  InvEnd src{InvLocation::of_detached("creative"), "main", 0};
  ASSERT_EQ(sam.move_item(src, own("main", 0), 10).count, 10);
  EXPECT_EQ(creative->get_stack("main", 0), ItemStack("test:stone", 99));
  EXPECT_EQ(mine().get_stack("main", 0), ItemStack("test:stone", 10));
  EXPECT_EQ(takes, 1);
  EXPECT_EQ(
      sam.move_item(own("main", 0), {InvLocation::of_detached("creative"), "main", 1}).message,
      "refused");

  // Created for "kim", so sam is refused before any permission callback is asked.
  Inventory* secret = w().create_detached_inventory("secret", {}, "kim");
  secret->set_size("main", 1);
  secret->set_stack("main", 0, ItemStack("test:dirt"));
  EXPECT_EQ(sam.move_item({InvLocation::of_detached("secret"), "main", 0}, own("main", 5)).message,
            "not your inventory");

  const std::string other = "other";
  // Acts as another package for two calls. It cannot take over "creative" but can make "others",
  // which the first package in turn cannot replace. The earlier package has to be restored, as the
  // later checks depend on it.
  const std::string* before = swap_current_package(w(), &other);
  EXPECT_EQ(w().create_detached_inventory("creative", {}), nullptr);
  EXPECT_NE(w().create_detached_inventory("others", {}), nullptr);
  swap_current_package(w(), before);
  EXPECT_EQ(w().create_detached_inventory("others", {}), nullptr);
  EXPECT_NE(w().create_detached_inventory("creative", {}), nullptr);  // its maker may redo it
  // The first removal finds the inventory and the second finds none, which is reported as false.
  EXPECT_TRUE(w().remove_detached_inventory("others"));
  EXPECT_FALSE(w().remove_detached_inventory("others"));
}

// Names built from player names can meet: one made for one owner is never replaced by one
// made for another, even by its own package.
TEST_F(InvActions, DetachedInventoryOfOneOwnerIsNeverTakenOverForAnother) {
  // Creates the same name twice with these owners; replaced tells whether the second creation goes
  // through.
  struct Case {
    const char* first_owner;
    const char* second_owner;
    bool replaced;
  };
  const Case cases[] = {
      {"", "trash", false},   // shared, then one player's
      {"trash", "", false},   // one player's, then shared
      {"sam", "kim", false},  // two players
      {"sam", "sam", true},   // the same owner: made again
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.first_owner + "' then '" + c.second_owner + "'");
    Inventory* first = w().create_detached_inventory("shared_trash", {}, c.first_owner);
    ASSERT_NE(first, nullptr);
    first->set_size("main", 1);
    // Marks the first inventory: if these 3 dirt are still there after the second call, it was
    // kept.
    first->set_stack("main", 0, ItemStack("test:dirt", 3));
    Inventory* second = w().create_detached_inventory("shared_trash", {}, c.second_owner);
    EXPECT_EQ(second != nullptr, c.replaced);
    Inventory* now = w().inventory(InvLocation::of_detached("shared_trash"));
    ASSERT_NE(now, nullptr);
    if (c.replaced) {
      // A new inventory has no lists yet, while the kept one still has its "main".
      EXPECT_EQ(now->find_list("main"), nullptr);  // a fresh one
    } else {
      EXPECT_EQ(now->get_stack("main", 0), ItemStack("test:dirt", 3));
    }
    // Who may see it follows the kept inventory's owner.
    const char* owner = c.replaced ? c.second_owner : c.first_owner;
    // Sam can show a refusal only where the remaining owner is someone else. Of the rows above
    // that is the one kept for "trash"; in the others the inventory is shared or belongs to sam.
    if (*owner && std::string(owner) != "sam") {
      now->set_size("main", 1);
      EXPECT_EQ(sam.move_item({InvLocation::of_detached("shared_trash"), "main", 0}, own("main", 5))
                    .message,
                "not your inventory");
    }
    // Clears the name so that the next row really makes a first one.
    EXPECT_TRUE(w().remove_detached_inventory("shared_trash"));
  }
}

TEST_F(InvActions, DropThrowsOrRefusesWithoutLoss) {
  mine().set_stack("main", 0, ItemStack("test:stone", 10));
  ASSERT_EQ(sam.drop_item(own("main", 0), 3).count, 3);
  EXPECT_EQ(a.thrown, (std::vector<ItemStack>{ItemStack("test:stone", 3)}));
  EXPECT_EQ(mine().get_stack("main", 0), ItemStack("test:stone", 7));
  // With the service throwing nothing, the drop is refused and the 7 stones stay in the slot.
  a.throws = false;
  EXPECT_EQ(sam.drop_item(own("main", 0)).message, "nothing thrown");
  EXPECT_EQ(mine().get_stack("main", 0), ItemStack("test:stone", 7));
  a.throws = true;
  chest().set_stack("main", 0, ItemStack("test:dirt", 6));
  // A drop asks the source's take permission like a move does: 2 of the 6 dirt leave and 4 stay.
  a.chest_take = [] { return 2; };
  ASSERT_EQ(sam.drop_item(in_chest(0)).count, 2);
  EXPECT_EQ(chest().get_stack("main", 0), ItemStack("test:dirt", 4));
  EXPECT_EQ(a.thrown.back(), ItemStack("test:dirt", 2));
}

TEST_F(InvActions, CraftingFromTheGrid) {
  mine().set_stack("main", 0, ItemStack("test:dirt", 3));
  // Putting dirt into the grid refreshes the preview without a separate call, because the target
  // list is "craft".
  ASSERT_TRUE(sam.move_item(own("main", 0), own("craft", 4), 2));
  EXPECT_EQ(mine().get_stack("craftpreview", 0), ItemStack("t:plank", 4));
  ASSERT_EQ(sam.craft(1).count, 1);
  // One craft uses one of the two dirt, and its 4 planks wait in the result slot.
  EXPECT_EQ(mine().get_stack("craftresult", 0), ItemStack("t:plank", 4));
  EXPECT_EQ(mine().get_stack("craft", 4), ItemStack("test:dirt", 1));
  // Taking from the preview crafts once more and moves the result.
  ASSERT_TRUE(sam.move_item(own("craftpreview", 0), own("main", 7)));
  // The 4 planks still waiting in the result slot and the 4 from the new craft move together. The
  // grid is empty afterwards, and the preview with it.
  EXPECT_EQ(mine().get_stack("main", 7), ItemStack("t:plank", 8));
  EXPECT_TRUE(mine().get_stack("craft", 4).empty());
  EXPECT_TRUE(mine().get_stack("craftpreview", 0).empty());
  EXPECT_EQ(sam.craft(1).message, "nothing to craft");
  EXPECT_EQ(a.seen.size(), 4u);  // two moves inside the player inventory and two crafts
}

TEST_F(InvActions, AStackThatCannotSwapGoesToAFreeOrMatchingSlotOrNowhere) {
  // One layout of the main list with the slot that is aimed at and the slot where the planks
  // should end up.
  struct Case {
    const char* what;
    std::vector<std::pair<int, ItemStack>> main;  // the player's main list before
    int to;                                       // the occupied target slot
    int lands;                                    // where the planks go; -1 nowhere
  };
  const ItemStack planks("t:plank", 4), stone("test:stone", 5);
  const std::vector<Case> cases = {
      {"an empty slot after it", {{0, stone}}, 0, 1},
      {"a matching slot first", {{0, stone}, {1, stone}, {5, ItemStack("t:plank", 3)}}, 0, 5},
      {"a full matching slot is passed over", {{0, stone}, {5, ItemStack("t:plank", 99)}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the whole list first, so stacks from an earlier row cannot serve as targets.
    mine().set_list("main", std::vector<ItemStack>(32));
    for (const auto& [i, st] : c.main) mine().set_stack("main", i, st);
    mine().set_stack("craftresult", 0, planks);
    ActionResult r = sam.move_item(own("craftresult", 0), own("main", c.to));
    ASSERT_TRUE(r) << r.message;
    EXPECT_TRUE(mine().get_stack("craftresult", 0).empty()) << "nothing swapped into it";
    EXPECT_EQ(mine().get_stack("main", c.to), stone);
    // Landing on an empty slot gives the 4 planks themselves; landing on the 3 planks in slot 5
    // gives 7.
    ItemStack want = planks;
    for (const auto& [i, st] : c.main)
      if (i == c.lands) want = ItemStack("t:plank", st.count() + 4);
    EXPECT_EQ(mine().get_stack("main", c.lands), want);
  }
  // A full list: nothing moves.
  mine().set_list("main", std::vector<ItemStack>(32, stone));
  // Each of the 32 slots holds stone, so there is neither a matching nor an empty one and the
  // planks stay in the result slot.
  mine().set_stack("craftresult", 0, planks);
  EXPECT_EQ(sam.move_item(own("craftresult", 0), own("main", 3)).message, "slot occupied");
  EXPECT_EQ(mine().get_stack("craftresult", 0), planks);
  EXPECT_EQ(mine().get_stack("main", 3), stone);

  // Into a chest that refuses what would come back: no swap either.
  chest().set_list("main", std::vector<ItemStack>(8));
  chest().set_stack("main", 0, stone);
  mine().set_stack("craftresult", 0, planks);
  // A swap would put the stone into "craftresult", which takes nothing back, so the planks go to
  // the next free chest slot.
  ASSERT_TRUE(sam.move_item(own("craftresult", 0), in_chest(0)));
  EXPECT_EQ(chest().get_stack("main", 0), stone);
  EXPECT_EQ(chest().get_stack("main", 1), planks);
  EXPECT_TRUE(mine().get_stack("craftresult", 0).empty());
}

TEST_F(InvActions, ASwapNeedsBothDirectionsInFull) {
  const ItemStack dirt("test:dirt", 6), stone("test:stone", 5);
  // Inside the chest: its move permission is asked for both stacks.
  chest().set_stack("main", 0, dirt);
  chest().set_stack("main", 1, stone);
  // The answer is clamped to each stack: 6 covers the 6 dirt, and for the stone it becomes 5, its
  // full count. Both directions are granted and the stacks swap.
  a.chest_move = [] { return 6; };  // all of the dirt, but only 6 of anything
  ASSERT_TRUE(sam.move_item(in_chest(0), in_chest(1)));
  EXPECT_EQ(chest().get_stack("main", 0), stone);
  EXPECT_EQ(chest().get_stack("main", 1), dirt);
  a.chest_move = [] { return 5; };  // the stone could go back, the dirt not in full
  // Six dirt are asked for and 5 granted, so there is no swap. Slot 2 is the first free one, and
  // the same permission applies again there: 5 arrive and 1 stays in slot 1.
  ActionResult r = sam.move_item(in_chest(1), in_chest(0));
  ASSERT_TRUE(r) << r.message << ": goes to a free slot instead";
  EXPECT_EQ(chest().get_stack("main", 0), stone);
  EXPECT_EQ(chest().get_stack("main", 2), ItemStack("test:dirt", 5));
  EXPECT_EQ(chest().get_stack("main", 1), ItemStack("test:dirt", 1));

  // Between the player and the chest: the chest refuses to take the other stack back.
  chest().set_list("main", std::vector<ItemStack>(8));
  chest().set_stack("main", 0, dirt);
  mine().set_list("main", std::vector<ItemStack>(32));
  mine().set_stack("main", 0, stone);
  // The 99 is clamped to the 6 dirt, so the take is granted in full. The chest refuses the stone
  // as a put, which rules out the swap, and the dirt goes to the player's slot 1.
  a.chest_take = [] { return 99; };
  a.chest_put = [] { return 0; };
  ASSERT_TRUE(sam.move_item(in_chest(0), own("main", 0)));
  EXPECT_EQ(mine().get_stack("main", 0), stone);
  EXPECT_EQ(mine().get_stack("main", 1), dirt);
  EXPECT_TRUE(chest().get_stack("main", 0).empty());
}

TEST_F(InvActions, CraftReplacementsAndTheCraftCallback) {
  mine().set_stack("craft", 0, ItemStack("t:flour", 2));
  mine().set_stack("craft", 1, ItemStack("t:water_bucket", 1));
  // The grid was filled directly and not through an action, so the preview has to be refreshed by
  // hand.
  craft_predict(w(), sam.object());
  EXPECT_EQ(mine().get_stack("craftpreview", 0), ItemStack("t:bread"));
  // Five crafts are asked for and one is made, which still counts as a success.
  ASSERT_TRUE(sam.craft(5));  // the second craft has no water left
  // Two breads, from the craft callback's replacement. The preview above showed one, because that
  // callback takes no part in predicting.
  EXPECT_EQ(mine().get_stack("craftresult", 0), ItemStack("t:bread", 2));
  EXPECT_EQ(mine().get_stack("craft", 0), ItemStack("t:flour", 1));
  EXPECT_EQ(mine().get_stack("craft", 1), ItemStack("t:bucket"));
  EXPECT_EQ(a.seen, (std::vector<std::string>{"craft t:bread by sam"}));
}

// Random moves and drops between the player's lists, a chest and a detached inventory, with
// random permission answers, never change how many items there are.
TEST_F(InvActions, RandomActionsNeverChangeTheItemCount) {
  // Fixed seeds make a failing run repeatable, and the trace names the seed.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    // No unlimited take from the chest or the box: that one hands out copies by design.
    const std::vector<int> answers = {0, 1, 2, 5, 99, -1, -3};
    auto answer = [&] { return answers[pick(int(answers.size()))]; };
    // Replaces -1 by 3 and leaves the other answers alone, so takes from the chest and the box
    // remove what they give and the sum can be compared.
    auto limited = [&] {
      int n = answer();
      return n == -1 ? 3 : n;
    };
    // These callbacks refer to variables of this round. The next seed assigns new ones, and the
    // box is removed at the end of the round for the same reason.
    a.chest_put = answer;
    a.chest_move = answer;
    a.chest_take = limited;
    a.player = [&](const std::string&) { return answer(); };
    // Thrown items are part of the sum, so those of the round before must go.
    a.thrown.clear();
    DetachedCallbacks cbs;
    cbs.allow_put = [&](World&, const InvSlot&, ObjectHandle) { return answer(); };
    cbs.allow_take = [&](World&, const InvSlot&, ObjectHandle) { return limited(); };
    cbs.allow_move = [&](World&, const InvMove&, ObjectHandle) { return answer(); };
    Inventory* box = w().create_detached_inventory("box", cbs);
    box->set_size("main", 4);

    for (int i = 0; i < 8; ++i) chest().set_stack("main", i, ItemStack());
    // The earlier seed may have left items in any of these lists. The preview is neither reset nor
    // counted, since it holds a prediction.
    for (const char* l : {"main", "craft", "craftresult"})
      mine().set_list(l, std::vector<ItemStack>(size_t(mine().get_size(l))));
    mine().set_stack("main", 0, ItemStack("test:stone", 60));
    mine().set_stack("main", 1, ItemStack("test:dirt", 25));
    // Worn, so it merges only with a pick of equal wear; moving it onto other items exercises the
    // swaps.
    mine().set_stack("main", 2, ItemStack("test:pick", 1, 500));
    chest().set_stack("main", 0, ItemStack("test:stone", 30));
    box->set_stack("main", 0, ItemStack("test:sand", 12));
    ItemStack marked("test:dirt", 4);
    // The metadata keeps this dirt apart from the plain dirt, so meeting stacks of the same name
    // have to swap or move aside and must not merge.
    marked.meta().set_string("mark", "x");
    box->set_stack("main", 1, marked);

    const std::vector<InvEnd> ends = {own("main", 0),
                                      own("main", 1),
                                      own("main", 2),
                                      own("main", 31),
                                      own("craft", 0),
                                      own("craft", 8),
                                      in_chest(0),
                                      in_chest(1),
                                      in_chest(7),
                                      {InvLocation::of_detached("box"), "main", 0},
                                      {InvLocation::of_detached("box"), "main", 1},
                                      {InvLocation::of_detached("box"), "main", 3}};
    const Registry& reg = w().registry();
    auto total = [&] {
      int n = 0;
      auto add = [&](const Inventory& inv, const char* list) {
        for (const ItemStack& s : inv.get_list(list)) {
          // Checks a second rule along the way: no slot may hold more than its item's stack
          // maximum.
          EXPECT_LE(s.count(), s.stack_max(reg)) << s.to_string();
          n += s.count();
        }
      };
      add(mine(), "main");
      add(mine(), "craft");
      add(mine(), "craftresult");
      add(chest(), "main");
      add(*box, "main");
      for (const ItemStack& s : a.thrown) n += s.count();
      return n;
    };
    const int start = total();
    // 60 stone, 25 dirt and 1 pick with the player, 30 stone in the chest, and 12 sand and 4
    // marked dirt in the box make 132.
    ASSERT_EQ(start, 132);
    int done = 0, refused = 0;
    for (int step = 0; step < 300; ++step) {
      const InvEnd& from = ends[pick(int(ends.size()))];
      // Gives 0 to 11, where 0 means the whole stack; whole stacks are needed to reach the swaps.
      int count = pick(12);
      // About one step in eight is a drop. Source and target may be the same slot, which has to be
      // refused without a change.
      ActionResult r = pick(8) == 0 ? sam.drop_item(from, count)
                                    : sam.move_item(from, ends[pick(int(ends.size()))], count);
      ++(r ? done : refused);
      // Compared after each step, so a failure names the step that broke the sum.
      ASSERT_EQ(total(), start) << "after step " << step;
    }
    // Both kinds of outcome were really exercised.
    EXPECT_GT(done, 50);
    // Without these two bounds the test could pass with nearly every step refused, or with hardly
    // any refusal tried.
    EXPECT_GT(refused, 50);
    ASSERT_TRUE(w().remove_detached_inventory("box"));
  }
}

}  // namespace
}  // namespace engine
