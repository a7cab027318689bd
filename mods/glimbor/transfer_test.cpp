/*
 * Checks what a hopper moves to and from its neighbours, how much in one turn, and under whose
 * rights. Most tests lay out nodes around H, fill slots and let one second pass, in which each
 * hopper has one turn; a few call transfer or serve directly to test one step without the periodic
 * action. Tests with a table of cases mostly build a new Play for each case, so nothing is carried
 * over. Counts are checked at the source as well as the target where an item could be lost or
 * doubled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inventory/metadata.h"
#include "mods/glimbor/hoppers.h"
#include "mods/glimbor/test_util.h"

namespace {

// The hopper under test; its neighbours are given as offsets from it.
const engine::Pos H{2, 2, 2};
const engine::Pos up{0, 1, 0}, down{0, -1, 0};
const engine::Pos west{-1, 0, 0}, east{1, 0, 0}, south{0, 0, -1}, north{0, 0, 1};

// The state byte matters for side hoppers, where the default 0 faces west.
struct Put {
  engine::Pos offset;
  const char* node;
  uint8_t state = 0;
};
// Serves both as setup and as expectation; an empty item string stands for an empty slot.
struct Slot {
  engine::Pos offset;
  const char* list;
  const char* item;  // slot 0
};

class HopperTransfers : public ::testing::Test {
 protected:
  HopperTransfers() { play.join("sam"); }
  // Nodes come first, because filling a slot needs the inventory that setting the node creates.
  void build(const std::vector<Put>& nodes, const std::vector<Slot>& stacks) {
    for (const Put& p : nodes) play.put(H + p.offset, p.node, p.state);
    for (const Slot& s : stacks) play.put_stack(H + s.offset, s.list, 0, s.item);
  }
  // Its constructor has already run the first interval, in which nothing acts, so the first
  // second() after the setup is exactly one turn.
  glimbor::test::Play play;
};

TEST_F(HopperTransfers, OneItemASecondBetweenTheServedLists) {
  struct Case {
    const char* what;
    std::vector<Put> nodes;
    std::vector<Slot> before, after;
  };
  const char* hopper = glimbor::HOPPER;
  const char* side = glimbor::SIDE_HOPPER;
  // Two rows show more than the list served. Dirt goes into the fuel list although it does not
  // burn, because the side alone decides. In the last row the hopper starts empty and ends empty
  // with one cobble below it, which is only possible if the pull comes before the push in the same
  // turn.
  const std::vector<Case> cases{
      {"chest to hopper",
       {{{}, hopper}, {up, "grundel:chest"}},
       {{up, "main", "grundel:cobble 5"}},
       {{up, "main", "grundel:cobble 4"}, {{}, "main", "grundel:cobble"}}},
      {"furnace dst to hopper",
       {{{}, hopper}, {up, "grundel:furnace"}},
       {{up, "dst", "grundel:stone 3"}},
       {{up, "dst", "grundel:stone 2"}, {{}, "main", "grundel:stone"}}},
      {"hopper to furnace src",
       {{{}, hopper}, {down, "grundel:furnace"}},
       {{{}, "main", "grundel:cobble 3"}},
       {{{}, "main", "grundel:cobble 2"}, {down, "src", "grundel:cobble"}}},
      {"hopper to chest below",
       {{{}, hopper}, {down, "grundel:chest"}},
       {{{}, "main", "grundel:dirt 2"}},
       {{{}, "main", "grundel:dirt"}, {down, "main", "grundel:dirt"}}},
      {"side hopper puts anything into fuel",
       {{{}, side, 0}, {west, "grundel:furnace"}},
       {{{}, "main", "grundel:dirt 2"}},
       {{{}, "main", "grundel:dirt"}, {west, "fuel", "grundel:dirt"}, {west, "src", ""}}},
      {"side hopper into a hopper in front",
       {{{}, side, 0}, {west, hopper}},
       {{{}, "main", "grundel:dirt 2"}},
       {{{}, "main", "grundel:dirt"}, {west, "main", "grundel:dirt"}}},
      {"side hopper into a side hopper in front",
       {{{}, side, 2}, {east, side, 2}},
       {{{}, "main", "grundel:dirt 2"}},
       {{{}, "main", "grundel:dirt"}, {east, "main", "grundel:dirt"}}},
      {"side hopper pulls from the chest above",
       {{{}, side, 0}, {up, "grundel:chest"}},
       {{up, "main", "grundel:cobble 5"}},
       {{up, "main", "grundel:cobble 4"}, {{}, "main", "grundel:cobble"}}},
      {"an item that came in leaves in the same run",
       {{{}, hopper}, {up, "grundel:chest"}, {down, "grundel:chest"}},
       {{up, "main", "grundel:cobble 5"}},
       {{up, "main", "grundel:cobble 4"}, {{}, "main", ""}, {down, "main", "grundel:cobble"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A world of its own for each case, so that containers from an earlier row cannot take part.
    glimbor::test::Play fresh;
    fresh.join("sam");
    for (const Put& p : c.nodes) fresh.put(H + p.offset, p.node, p.state);
    for (const Slot& s : c.before) fresh.put_stack(H + s.offset, s.list, 0, s.item);
    fresh.second();
    // Only the slots listed in the row are compared, each at index 0.
    for (const Slot& s : c.after) EXPECT_EQ(fresh.stack(H + s.offset, s.list), s.item) << s.list;
  }
}

// A hopper below is not served by a push; the lower one pulls instead. If both acted, two items
// would cross in one second and leave 3 rather than 4.
TEST_F(HopperTransfers, AHopperOverAHopperIsPulledFromAndNeverPushes) {
  build({{{}, glimbor::HOPPER}, {down, glimbor::HOPPER}}, {{{}, "main", "grundel:cobble 5"}});
  play.second();
  EXPECT_EQ(play.stack(H, "main"), "grundel:cobble 4");
  EXPECT_EQ(play.stack(H + down, "main"), "grundel:cobble");
  // The upper one has no container below it: alone it moves nothing.
  play.put(H + down, "air");
  play.second();
  EXPECT_EQ(play.stack(H, "main"), "grundel:cobble 4");
}

TEST_F(HopperTransfers, TheSideHopperPushesOnlyIntoItsFront) {
  struct Case {
    uint8_t state;
    engine::Pos front;  // the only chest that gains
  };
  // The four facings run west, north, east, south. For state 5 the front is the zero offset, which
  // equals none of the sides, so every chest beside the hopper is expected to stay empty.
  const std::vector<Case> cases{{0, west}, {1, north}, {2, east}, {3, south}, {5, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state));
    glimbor::test::Play p;
    p.join("sam");
    p.put(H, glimbor::SIDE_HOPPER, c.state);
    // The dirt sits in the first slot, so it is what gets pushed, while the cobble pulled from
    // above goes to a slot behind it. The two can be told apart.
    p.put_stack(H, "main", 0, "grundel:dirt 5");
    for (engine::Pos side : {west, east, north, south, up}) p.put(H + side, "grundel:chest");
    p.put_stack(H + up, "main", 0, "grundel:cobble 5");
    p.second();
    for (engine::Pos side : {west, east, north, south})
      EXPECT_EQ(p.count(H + side, "main"), side == c.front ? 1 : 0) << engine::pos_to_string(side);
    // A state byte outside the four facings moves nothing, not even from above.
    const bool moves = c.state <= 3;
    EXPECT_EQ(p.stack(H + up, "main"), moves ? "grundel:cobble 4" : "grundel:cobble 5");
    EXPECT_EQ(p.count(H, "main"), moves ? 5 : 5);  // one in, one out
  }
}

TEST_F(HopperTransfers, AColumnMovesOneItemASecond) {
  // chest, three hoppers, chest
  play.put(H + engine::Pos{0, 2, 0}, "grundel:chest");
  play.put_stack(H + engine::Pos{0, 2, 0}, "main", 0, "grundel:cobble 20");
  for (int y : {1, 0, -1}) play.put(H + engine::Pos{0, y, 0}, glimbor::HOPPER);
  const engine::Pos bottom = H + engine::Pos{0, -2, 0};
  play.put(bottom, "grundel:chest");
  // At most one item a second leaves the top chest, so 20 last well beyond the 8 seconds and the
  // source never runs dry.
  int total = 20;
  std::vector<int> arrived;
  for (int s = 0; s < 8; ++s) {
    play.second();
    arrived.push_back(play.count(bottom, "main"));
    int now = play.count(H + engine::Pos{0, 2, 0}, "main") + play.count(bottom, "main");
    for (int y : {1, 0, -1}) {
      now += play.count(H + engine::Pos{0, y, 0}, "main");
      // A hopper passes on what it gained before it gains more, so nothing piles up along the
      // column.
      EXPECT_LE(play.count(H + engine::Pos{0, y, 0}, "main"), 1) << "second " << s;
    }
    // Chests and hoppers together must hold 20 after each second: no item is lost or doubled on
    // the way.
    EXPECT_EQ(now, total) << "second " << s;
  }
  // The first item may arrive in second 0 if the hoppers act from top to bottom, or in second 2 if
  // they act from the bottom up. Starting the comparison at 4 makes the test independent of that
  // order.
  for (size_t s = 4; s < arrived.size(); ++s) EXPECT_EQ(arrived[s], arrived[s - 1] + 1) << s;
}

// Two different hoppers take from the same list in one second: the side hopper pushes one item
// west, and the hopper below pulls another through its own turn. So 5 becomes 3.
TEST_F(HopperTransfers, ASideHopperOnAHopperLosesBothWays) {
  build({{{}, glimbor::SIDE_HOPPER, 0}, {west, "grundel:chest"}, {down, glimbor::HOPPER}},
        {{{}, "main", "grundel:cobble 5"}});
  play.second();
  EXPECT_EQ(play.stack(H, "main"), "grundel:cobble 3");
  EXPECT_EQ(play.stack(H + west, "main"), "grundel:cobble");
  EXPECT_EQ(play.stack(H + down, "main"), "grundel:cobble");
}

TEST_F(HopperTransfers, OnlyTheFirstFilledSlotIsTried) {
  // The furnace's src has a single slot, so its content alone decides what fits.
  build({{{}, glimbor::HOPPER}, {down, "grundel:furnace"}}, {{down, "src", "grundel:dirt 99"}});
  play.put_stack(H, "main", 3, "grundel:cobble");
  play.put_stack(H, "main", 7, "grundel:dirt");
  EXPECT_FALSE(glimbor::transfer(play.w(), H, "main", H + down, "src"));
  // Now one more dirt would fit, but the search stops at slot 3, the first that is not empty, and
  // does not go on to the dirt in slot 7.
  play.put_stack(H + down, "src", 0, "grundel:dirt 98");
  EXPECT_FALSE(glimbor::transfer(play.w(), H, "main", H + down, "src"))
      << "the cobble blocks the dirt behind it";
  EXPECT_EQ(play.stack(H, "main", 3), "grundel:cobble");
  EXPECT_EQ(play.stack(H, "main", 7), "grundel:dirt");
  // 98 cobble leave room for exactly the one item in slot 3; the dirt then becomes the first
  // filled slot.
  play.put_stack(H + down, "src", 0, "grundel:cobble 98");
  EXPECT_TRUE(glimbor::transfer(play.w(), H, "main", H + down, "src"));
  EXPECT_EQ(play.stack(H + down, "src"), "grundel:cobble 99");
  EXPECT_EQ(play.stack(H, "main", 3), "");
  EXPECT_EQ(play.stack(H, "main", 7), "grundel:dirt");
}

TEST_F(HopperTransfers, WornToolsMoveWholeOtherStacksOneItemWithTheirMetadata) {
  // The hopper and chest are shared by the cases below, which call transfer directly and so need
  // no time to pass.
  play.put(H, glimbor::HOPPER);
  play.put(H + down, "grundel:chest");
  engine::ItemStack book("grundel:book_written");
  book.meta().set_string("title", "Notes");
  engine::ItemStack marked("grundel:cobble", 3);
  marked.meta().set_string("mark", "x");
  engine::ItemStack pick("grundel:pick_steel");
  pick.meta().set_string("name", "mine");
  struct Case {
    engine::ItemStack stack;
    std::string moved, left;
  };
  // Only the first stack has wear and takes the path for whole stacks. The unworn pick and the
  // book are single items, so moving one leaves nothing as well. Of the 3 marked cobble, 1 moves
  // and 2 stay, and both parts keep the mark.
  const std::vector<Case> cases{
      {engine::ItemStack("grundel:pick_steel", 1, 1000), "grundel:pick_steel 1 1000", ""},
      {pick, engine::ItemStack(pick).to_string(), ""},
      {book, book.to_string(), ""},
      {marked, engine::ItemStack(marked).peek(1).to_string(),
       engine::ItemStack(marked).peek(2).to_string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    // Clears what the previous case delivered, since the moved item is expected in slot 0.
    play.node_inv(H + down).set_list("main", {});
    play.node_inv(H).set_stack("main", 0, c.stack);
    ASSERT_TRUE(glimbor::transfer(play.w(), H, "main", H + down, "main"));
    EXPECT_EQ(play.stack(H + down, "main"), c.moved);
    EXPECT_EQ(play.stack(H, "main"), c.left);
  }
  // The chest still holds the result of the last case, so the marked stack has to stay at the end
  // of the table.
  EXPECT_NE(play.stack(H + down, "main").find("mark"), std::string::npos);
}

TEST_F(HopperTransfers, AFurnaceWithoutListsIsNeitherEmptiedNorFilled) {
  play.tw.set(H, glimbor::HOPPER);
  play.put_stack(H, "main", 0, "grundel:cobble 2");
  for (engine::Pos side : {up, down}) {
    // Set directly and not through put, which would create the furnace's lists.
    play.tw.set(H + side, "grundel:furnace");
    ASSERT_EQ(play.w().find_meta(H + side), nullptr);
  }
  // An unprotected furnace may be served even without an owner, so the refusal comes from the
  // missing lists and not from the access rule.
  EXPECT_FALSE(glimbor::serve(play.w(), H, "", H + up, glimbor::Side::above));
  EXPECT_FALSE(glimbor::serve(play.w(), H, "", H + down, glimbor::Side::below));
  // Room at the target is checked before anything is taken, so a refused push costs the hopper
  // nothing.
  EXPECT_EQ(play.stack(H, "main"), "grundel:cobble 2");
  // Lists of the wrong size (saved data) are used as they are: no "src" means no room.
  play.meta(H + down).inventory().set_size("dst", 4);
  EXPECT_FALSE(glimbor::serve(play.w(), H, "", H + down, glimbor::Side::below));
}

TEST_F(HopperTransfers, AHopperWithAShortOrMissingMainTakesNothing) {
  play.put(H, glimbor::HOPPER);
  play.put(H + up, "grundel:chest");
  play.put_stack(H + up, "main", 0, "grundel:cobble 5");
  // A list of size 0 has no room, so the pull is refused and the chest keeps its 5.
  play.node_inv(H).set_size("main", 0);
  play.second();
  EXPECT_EQ(play.stack(H + up, "main"), "grundel:cobble 5");
  play.node_inv(H).set_size("main", 1);
  // The only slot holds another item, so the cobble has nowhere to go although the dirt stack is
  // far from full.
  play.put_stack(H, "main", 0, "grundel:dirt");
  play.second();
  EXPECT_EQ(play.stack(H + up, "main"), "grundel:cobble 5");
}

TEST_F(HopperTransfers, AccessByOwnerMarkerAndProtection) {
  struct Case {
    const char* what;
    engine::Pos where;         // the container's side
    const char* node;          // the container
    const char* chest_owner;   // locked chests: their owner marker
    const char* hopper_owner;  // the hopper's "owner"
    bool protect;              // the container is protected against the hopper's owner
    bool moves;
  };
  const char* locked = "grundel:chest_locked";
  // Locked chests compare owner markers and ignore protection, which is why the row with matching
  // owners moves even when protected. Two empty owners do not count as a match. All other
  // containers, hoppers included, go by protection alone.
  const std::vector<Case> cases{
      {"locked above, same owner", up, locked, "ann", "ann", false, true},
      {"locked above, another owner", up, locked, "ann", "bob", false, false},
      {"locked above, hopper without owner", up, locked, "ann", "", false, false},
      {"locked above, neither has an owner", up, locked, "", "", false, false},
      {"locked below, same owner", down, locked, "ann", "ann", false, true},
      {"locked below, another owner", down, locked, "ann", "bob", false, false},
      {"locked above, protection does not count", up, locked, "ann", "ann", true, true},
      {"furnace above", up, "grundel:furnace", "", "bob", false, true},
      {"furnace above, protected", up, "grundel:furnace", "", "bob", true, false},
      {"furnace below, protected", down, "grundel:furnace", "", "bob", true, false},
      {"plain chest above", up, "grundel:chest", "", "", false, true},
      {"plain chest above, protected", up, "grundel:chest", "", "bob", true, false},
      {"plain chest below, protected", down, "grundel:chest", "", "bob", true, false},
      {"hopper above, protected", up, glimbor::HOPPER, "", "bob", true, false},
      {"hopper above", up, glimbor::HOPPER, "", "bob", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glimbor::test::Play p;
    p.join("sam");
    p.put(H, glimbor::HOPPER);
    p.set_owner(H, c.hopper_owner);
    const engine::Pos other = H + c.where;
    p.put(other, c.node);
    if (std::string(c.node) == locked) p.set_owner(other, c.chest_owner);
    // Protecting in a third name makes the hopper's owner a stranger there, whether that is ann or
    // bob.
    if (c.protect) p.protect(other, "someone else");
    const bool above = c.where == up;
    // The same choice serve makes for these sides: a furnace gives from dst when above and takes
    // into src when below; chests and hoppers use main.
    const char* list = std::string(c.node) == "grundel:furnace" ? (above ? "dst" : "src") : "main";
    if (above)
      p.put_stack(other, list, 0, "grundel:cobble 3");
    else
      p.put_stack(H, "main", 0, "grundel:cobble 3");
    p.second();
    const engine::Pos source = above ? other : H;
    const char* source_list = above ? list : "main";
    // The source alone tells the outcome: one item gone or all 3 still there.
    EXPECT_EQ(p.stack(source, source_list), c.moves ? "grundel:cobble 2" : "grundel:cobble 3");
  }
}

// A refused pull must not end the turn. The hopper of bob gets nothing from the chest of ann
// above, yet still pushes one of its 3 dirt into the chest below.
TEST_F(HopperTransfers, ARefusedInputLeavesTheOutput) {
  build({{{}, glimbor::HOPPER}, {up, "grundel:chest_locked"}, {down, "grundel:chest"}},
        {{up, "main", "grundel:cobble 3"}, {{}, "main", "grundel:dirt 3"}});
  play.set_owner(H + up, "ann");
  play.set_owner(H, "bob");
  play.second();
  EXPECT_EQ(play.stack(H + up, "main"), "grundel:cobble 3");
  EXPECT_EQ(play.stack(H + down, "main"), "grundel:dirt");
  EXPECT_EQ(play.stack(H, "main"), "grundel:dirt 2");
}

TEST_F(HopperTransfers, PlacedByTheChestsOwnerThroughTheRealPlacement) {
  // The owner marker of both comes from placing them by hand.
  play.put(H + down, "air");
  play.give("sam", 0, "grundel:chest_locked");
  play.give("sam", 1, glimbor::HOPPER);
  // Placing needs a node to click on, so the stone is the base for the chest.
  play.tw.set(H + engine::Pos{0, -2, 0}, "grundel:stone");
  engine::Client cl = play.client("sam");
  engine::PlayerControls sneak;
  // A plain click on a chest would open it; sneaking makes the click place the hopper on top
  // instead.
  sneak.sneak = true;
  ASSERT_TRUE(cl.set_controls(sneak));
  ASSERT_TRUE(cl.place(H + engine::Pos{0, -2, 0}, H + down));
  ASSERT_TRUE(cl.select_slot(1));
  ASSERT_TRUE(cl.place(H + down, H));
  ASSERT_EQ(play.tw.name_at(H), glimbor::HOPPER);
  play.put_stack(H, "main", 0, "grundel:cobble 2");
  play.second();
  // The item moves only if placement gave hopper and locked chest the same owner, since an empty
  // marker on either would refuse the push.
  EXPECT_EQ(play.stack(H + down, "main"), "grundel:cobble");
}

}  // namespace
