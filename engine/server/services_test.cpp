// The game services: digging and placing with their callbacks in order, drops, eating and
// the replaceable slots.
#include "engine/server/services.h"

#include <gtest/gtest.h>

#include <numbers>
#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/core/facing.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/entity.h"
#include "engine/server/client.h"
#include "engine/server/dig_place.h"
#include "engine/server/players.h"
#include "engine/server/players_test_util.h"

namespace engine {
namespace {

using ptest::floor;
using ptest::node_pointed;

// Shared between a test and the callbacks made by game(). The callbacks read the flags when they
// run, so a test can change them between two actions.
struct Trace {
  std::vector<std::string> lines;
  bool permit = true;      // the dig permission of t:vault
  bool keep_item = false;  // after_place of t:block answers it
};

// t:vault records every dig callback; t:block every place callback; t:custom digs itself;
// thrown items and protection violations are recorded; cells with z >= 3 are protected.
std::function<void(Loader&)> game(Trace& tr) {
  return [&tr](Loader& l) {
    NodeDef vault;
    vault.groups = {{"cracky", 3}};
    // Differs from the node itself in both name and count, so a test can tell the drop table from
    // a node that drops itself.
    vault.drop.item = "test:dirt 2";
    // Gives the node metadata from the moment it is placed, so that after_dig can show it receives
    // the data of a node already removed.
    vault.on_construction = [](World& w, Pos p) { w.meta(p)->set_string("owner", "sam"); };
    vault.dig_permission = [&tr](World&, Pos, ObjectHandle d) {
      tr.lines.push_back("permission " + d.player_name());
      return tr.permit;
    };
    // Runs while the node is still in the map, so looking up the cell gives t:vault.
    vault.on_destruction = [&tr](World& w, Pos p) {
      tr.lines.push_back("destruction " + w.node_name(w.get_node(p)));
    };
    // The cell is already air here, so the old node and its metadata have to come as arguments.
    vault.after_dig = [&tr](World& w, Pos p, Node old, const NodeMeta& meta, ObjectHandle) {
      tr.lines.push_back("after_dig " + w.node_name(old) + " owner=" + meta.get_string("owner") +
                         " now " + w.node_name(w.get_node(p)));
    };
    l.register_node("vault", vault);

    NodeDef custom;
    // Takes the place of the whole normal dig. Returning false reports that nothing was dug, and
    // none of the usual steps follow.
    custom.on_dig = [&tr](World&, Pos, Node, ObjectHandle) {
      tr.lines.push_back("on_dig");
      return false;
    };
    l.register_node("custom", custom);

    NodeDef block;
    block.paramtype2 = StateUse::facedir;
    block.on_construction = [&tr](World&, Pos) { tr.lines.push_back("construction"); };
    // Called with the node in place but before an item is taken, so the recorded stack still shows
    // the full count. Returning true leaves the stack as it was.
    block.after_place = [&tr](World& w, Pos p, ObjectHandle placer, ItemStack& s,
                              const PointedThing&) {
      tr.lines.push_back("after_place " + pos_to_string(p) + " " + placer.player_name() + " " +
                         s.to_string() + " " + w.node_name(w.get_node(p)));
      return tr.keep_item;
    };
    l.register_node("block", block);

    NodeDef grass;  // build-over
    grass.walkable = false;
    grass.buildable_to = true;
    l.register_node("grass", grass);

    ItemDef seed;
    // The stack comes by value, so taking one changes only this copy; the returned stack is what
    // the caller gets back.
    seed.on_place = [&tr](World&, ItemStack s, ObjectHandle, const PointedThing& pt) {
      tr.lines.push_back("seed on_place " + pos_to_string(pt.above));
      s.take(1);
      return std::optional<ItemStack>(s);
    };
    l.register_craftitem("seed", seed);

    ItemDef apple;
    l.register_craftitem("apple", apple);

    NodeDef sprout;  // held by the node below
    sprout.walkable = false;
    sprout.groups = {{"attached_node", 1}};
    l.register_node("sprout", sprout);

    // Items whose own placing does nothing, changes the pointed node, or adds an entity.
    ItemDef dud;
    dud.on_place = [](World&, ItemStack s, ObjectHandle, const PointedThing&) {
      return std::optional<ItemStack>(s);
    };
    l.register_craftitem("dud", dud);
    ItemDef paint;
    // Returns the stack untouched although it changes the world, so a report cannot judge success
    // by the item count.
    paint.on_place = [](World& w, ItemStack s, ObjectHandle, const PointedThing& pt) {
      w.swap_node(pt.under, "t:block");
      return std::optional<ItemStack>(s);
    };
    l.register_craftitem("paint", paint);
    ItemDef bell;
    bell.on_place = [](World& w, ItemStack s, ObjectHandle, const PointedThing& pt) {
      w.spawn_entity(Vec3(pt.above), "t:ringer");
      s.take(1);
      return std::optional<ItemStack>(s);
    };
    l.register_craftitem("bell", bell);
    EntityTypeDef ringer;
    ringer.factory = [] { return std::make_unique<Entity>(); };
    l.register_entity("ringer", ringer);

    ItemDef hammer;
    ToolCapabilities caps;
    // The 10 is the number of uses: one dig of a matching node costs 65536 / 10 = 6553 wear, which
    // after_use receives in its DigParams.
    caps.groupcaps["cracky"] = GroupCap{{{3, 1.0}}, 10, 0};
    hammer.tool_capabilities = caps;
    // When this is present the returned stack decides the tool's wear. Setting 7, far from the
    // computed 6553, makes it plain which of the two was applied.
    hammer.after_use = [&tr](World&, ItemStack s, ObjectHandle, Node, const DigParams& dp) {
      tr.lines.push_back("after_use wear " + std::to_string(dp.wear));
      s.set_wear(7);
      return std::optional<ItemStack>(s);
    };
    l.register_tool("hammer", hammer);

    l.register_on_dignode([&tr](World& w, Pos, Node old, ObjectHandle d) {
      tr.lines.push_back("dig hook " + w.node_name(old) + " " + d.player_name());
    });
    l.register_on_placenode([&tr](World& w, Pos, Node placed, ObjectHandle, Node old,
                                  const ItemStack&, const PointedThing&) {
      tr.lines.push_back("place hook " + w.node_name(placed) + " over " + w.node_name(old));
      return false;
    });
    l.register_on_protection_violation([&tr](World&, Pos p, const std::string& name) {
      tr.lines.push_back("violation " + pos_to_string(p) + " '" + name + "'");
    });
    // The earlier function is copied out before the slot is replaced, then called after recording,
    // so drops still reach the digger's inventory.
    auto prev_drop = l.services().node_drop;
    l.services().node_drop = [&tr, prev_drop](World& w, Pos p, const std::vector<ItemStack>& drops,
                                              ObjectHandle d) {
      std::string line = "drops";
      for (const ItemStack& s : drops) line += " " + s.to_string();
      tr.lines.push_back(line);
      prev_drop(w, p, drops, d);
    };
    // The engine's node_drop looks this slot up when it runs, so drops thrown by the earlier
    // function kept in prev_drop are recorded here as well.
    l.services().throw_item = [&tr](World&, Vec3, const ItemStack& s) {
      tr.lines.push_back("thrown " + s.to_string());
      return ObjectHandle{};
    };
    auto prev = l.services().is_protected;
    l.services().is_protected = [prev](World& w, Pos p, std::string_view name) {
      return p.z >= 3 || prev(w, p, name);
    };
  };
}

// Inside this unnamed namespace the fixture's name hides engine::Services. The members rely on
// their order: tr is built before tw, whose packages refer to it, and is destroyed after it, and
// sam needs tw.
class Services : public ::testing::Test {
 protected:
  explicit Services(ptest::Settings settings = {}) : tw(ptest::options(game(tr), settings)) {
    floor(tw);
    sam = ptest::player(tw, "sam");
  }
  World& w() { return tw.w(); }
  Trace tr;
  test::TestWorld tw;
  // A Client needs a world when it is made, so this first value only fills the member; the
  // constructor body replaces it once the floor is laid.
  Client sam = Client(tw.w(), "sam");
};

// The drops are handed out while the node still stands, then it is removed, and the global dig
// hook comes last. Moving a step would break callbacks that look at the cell or its metadata.
TEST_F(Services, DigRunsEveryStepInOrder) {
  tw.set({1, 1, 1}, "t:vault");
  ASSERT_TRUE(w().dig_node({1, 1, 1}, sam.object()));
  EXPECT_EQ(tr.lines, (std::vector<std::string>{
                          "permission sam", "drops test:dirt 2", "destruction t:vault",
                          "after_dig t:vault owner=sam now air", "dig hook t:vault sam"}));
  EXPECT_EQ(tw.name_at({1, 1, 1}), "air");
  EXPECT_TRUE(sam.object().get_inventory()->contains_item("main", ItemStack("test:dirt", 2)));
}

// No digger means an empty player name in the callbacks, not a refusal. "thrown" follows "drops"
// directly, since with no inventory to fill node_drop throws at once.
TEST_F(Services, DigWithoutADiggerThrowsTheDrops) {
  tw.set({1, 1, 1}, "t:vault");
  ASSERT_TRUE(w().dig_node({1, 1, 1}));
  EXPECT_EQ(tr.lines,
            (std::vector<std::string>{"permission ", "drops test:dirt 2", "thrown test:dirt 2",
                                      "destruction t:vault", "after_dig t:vault owner=sam now air",
                                      "dig hook t:vault "}));
}

TEST_F(Services, DigRefusals) {
  tw.set({1, 1, 1}, "t:vault");
  tw.set({1, 1, 3}, "t:vault");
  tw.set({2, 1, 1}, "t:custom");
  struct Case {
    const char* what;
    Pos pos;
    bool permit;
    DigOutcome outcome;
    std::vector<std::string> lines;
  };
  // The recorded lines show how far a dig got. The protected case has a vault at z = 3 but no
  // "permission" line, so protection is decided before the node's own callback is asked.
  const std::vector<Case> cases = {
      {"unloaded", {0, 900, 0}, true, DigOutcome::not_loaded, {}},
      {"air", {1, 2, 1}, true, DigOutcome::not_diggable, {}},
      {"protected",
       {1, 1, 3},
       true,
       DigOutcome::protected_pos,
       {"violation " + pos_to_string(Pos{1, 1, 3}) + " 'sam'"}},
      {"not permitted", {1, 1, 1}, false, DigOutcome::no_permission, {"permission sam"}},
      {"own dig", {2, 1, 1}, true, DigOutcome::not_dug, {"on_dig"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tr.lines.clear();
    // Set anew for each case, since one case refuses permission and would otherwise affect those
    // after it.
    tr.permit = c.permit;
    std::string before = tw.name_at(c.pos);
    EXPECT_EQ(dig_node_outcome(w(), c.pos, sam.object()), c.outcome);
    EXPECT_EQ(tr.lines, c.lines);
    EXPECT_EQ(tw.name_at(c.pos), before);
  }
}

TEST_F(Services, DigWearsTheToolOrHandsItToAfterUse) {
  tw.set({1, 1, 1}, "test:stone");
  tw.set({1, 2, 1}, "test:stone");
  sam.object().set_wielded_item(ItemStack("test:pick"));
  ASSERT_TRUE(w().dig_node({1, 1, 1}, sam.object()));
  // Integer division: 65536 / 90 gives 728 wear for one dig with the pick.
  EXPECT_EQ(sam.object().get_wielded_item().wear(), 65536 / 90);
  sam.object().set_wielded_item(ItemStack("t:hammer"));
  tr.lines.clear();
  ASSERT_TRUE(w().dig_node({1, 2, 1}, sam.object()));
  // after_use is the first line, ahead of the drops, so the tool has been dealt with before they
  // are handed out.
  EXPECT_EQ(tr.lines.front(), "after_use wear " + std::to_string(65536 / 10));
  EXPECT_EQ(sam.object().get_wielded_item().wear(), 7);
}

class CreativeServices : public Services {
 protected:
  // The setting goes through the base constructor so that it is part of the options the world is
  // created with.
  CreativeServices() : Services({{"creative_mode", "true"}}) {}
};

TEST_F(CreativeServices, NoWearAndNothingTakenWhenCreative) {
  tw.set({1, 1, 1}, "test:stone");
  sam.object().set_wielded_item(ItemStack("test:pick"));
  ASSERT_TRUE(w().dig_node({1, 1, 1}, sam.object()));
  EXPECT_EQ(sam.object().get_wielded_item().wear(), 0);
  // The node is placed as usual and only the taking of an item is left out, so the stack comes
  // back with all 3.
  ItemStack left =
      w().place_item(ItemStack("t:block", 3), sam.object(), node_pointed({1, 0, 2}, {1, 1, 2}));
  EXPECT_EQ(left, ItemStack("t:block", 3));
  EXPECT_EQ(tw.name_at({1, 1, 2}), "t:block");
}

// after_place sees 3 items and the caller gets 2, so one is taken after that callback has had its
// say.
TEST_F(Services, PlaceRunsEveryStepInOrderAndTakesOne) {
  sam.object().set_look_horizontal(std::numbers::pi / 2);  // looking to -x
  ItemStack left =
      w().place_item(ItemStack("t:block", 3), sam.object(), node_pointed({1, 0, 1}, {1, 1, 1}));
  EXPECT_EQ(left, ItemStack("t:block", 2));
  EXPECT_EQ(tr.lines, (std::vector<std::string>{
                          "construction",
                          "after_place " + pos_to_string(Pos{1, 1, 1}) + " sam t:block 3 t:block",
                          "place hook t:block over air"}));
  // No state was given, so the node's facing is worked out from the look direction because its
  // paramtype2 is facedir.
  EXPECT_EQ(w().get_node({1, 1, 1}).state, uint8_t(dir_to_facedir({-1, 0, 0})));
}

TEST_F(Services, PlaceKeepsTheItemWhenAfterPlaceSaysSo) {
  tr.keep_item = true;
  ItemStack left =
      w().place_item(ItemStack("t:block", 3), sam.object(), node_pointed({1, 0, 1}, {1, 1, 1}));
  EXPECT_EQ(left, ItemStack("t:block", 3));
  EXPECT_EQ(tw.name_at({1, 1, 1}), "t:block");
}

// A buildable_to node at the pointed position is replaced and the cell above it stays empty.
// Otherwise the node goes into the above cell, and if that is solid too nothing is placed and the
// item is kept.
TEST_F(Services, PlaceTargetsTheBuildOverNodeOrTheCellInFront) {
  struct Case {
    const char* what;
    std::string under_node, above_node;
    PlaceOutcome outcome;
    std::string under_after, above_after;
  };
  const std::vector<Case> cases = {
      {"onto stone", "test:stone", "air", PlaceOutcome::placed, "test:stone", "t:block"},
      {"replacing grass", "t:grass", "air", PlaceOutcome::placed, "t:block", "air"},
      {"nowhere to go", "test:stone", "test:stone", PlaceOutcome::not_buildable, "test:stone",
       "test:stone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw.set({2, 1, 1}, c.under_node);
    tw.set({2, 2, 1}, c.above_node);
    PlaceReport r = place_item_report(w(), ItemStack("t:block", 1), sam.object(),
                                      node_pointed({2, 1, 1}, {2, 2, 1}), std::nullopt);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(tw.name_at({2, 1, 1}), c.under_after);
    EXPECT_EQ(tw.name_at({2, 2, 1}), c.above_after);
    EXPECT_EQ(r.stack.count(), c.outcome == PlaceOutcome::placed ? 0 : 1);
  }
}

// The refusal comes before anything is built: the only line is the violation, with no
// "construction", and it names the cell that would have been filled.
TEST_F(Services, PlaceRefusesAProtectedCellWithTheReport) {
  PlaceReport r = place_item_report(w(), ItemStack("t:block", 1), sam.object(),
                                    node_pointed({1, 0, 3}, {1, 1, 3}), std::nullopt);
  EXPECT_EQ(r.outcome, PlaceOutcome::protected_pos);
  EXPECT_EQ(r.stack, ItemStack("t:block", 1));
  EXPECT_EQ(tr.lines,
            (std::vector<std::string>{"violation " + pos_to_string(Pos{1, 1, 3}) + " 'sam'"}));
  EXPECT_EQ(tw.name_at({1, 1, 3}), "air");
}

// An item with its own on_place bypasses the engine's placing, so the seed leaves the cell free
// and the block can go there next. An item that is neither a node nor has an on_place comes back
// unchanged.
TEST_F(Services, ItemOnPlaceAndAGivenStateByte) {
  ItemStack left =
      w().place_item(ItemStack("t:seed", 4), sam.object(), node_pointed({1, 0, 1}, {1, 1, 1}));
  EXPECT_EQ(left, ItemStack("t:seed", 3));
  EXPECT_EQ(tr.lines, (std::vector<std::string>{"seed on_place " + pos_to_string(Pos{1, 1, 1})}));
  // A given state byte is used as it is, in place of the facing worked out from the player.
  w().place_item(ItemStack("t:block"), sam.object(), node_pointed({1, 0, 1}, {1, 1, 1}), 17);
  EXPECT_EQ(w().get_node({1, 1, 1}).state, 17);
  EXPECT_EQ(
      w().place_item(ItemStack("t:apple", 2), sam.object(), node_pointed({1, 0, 2}, {1, 1, 2})),
      ItemStack("t:apple", 2));
  EXPECT_EQ(tw.name_at({1, 1, 2}), "air");
}

TEST_F(Services, AnAttachedNodeIsPlacedOnlyWhereSomethingHoldsIt) {
  struct Case {
    const char* what;
    const char* item;
    Pos under, above;
    bool placed;
  };
  // A stone pillar at (2, 1..3, 1) beside the floor's edge; air around it above the floor.
  tw.fill({2, 1, 1}, {2, 3, 1}, "test:stone");
  // The sprout needs the node below it: the floor holds it at y = 1, but at y = 3 there is only
  // air below, although the pillar is beside it. The torch is held by the face it was pointed at,
  // so there it stays up.
  const std::vector<Case> cases = {
      {"sprout beside the pillar, on the floor", "t:sprout", {2, 1, 1}, {1, 1, 1}, true},
      {"sprout beside the pillar, in the air", "t:sprout", {2, 3, 1}, {1, 3, 1}, false},
      {"torch on the pillar's side, in the air", "test:torch", {2, 3, 1}, {1, 3, 1}, true},
      {"torch on the pillar's top", "test:torch", {2, 3, 1}, {2, 4, 1}, true},
      {"torch on the pillar's other side", "test:torch", {2, 3, 1}, {3, 3, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw.set(c.above, "air");
    PlaceReport r = place_item_report(w(), ItemStack(c.item, 2), sam.object(),
                                      node_pointed(c.under, c.above), std::nullopt);
    EXPECT_EQ(r.outcome, c.placed ? PlaceOutcome::placed : PlaceOutcome::no_support);
    EXPECT_EQ(tw.name_at(c.above), c.placed ? c.item : "air");
    EXPECT_EQ(r.stack.count(), c.placed ? 1 : 2) << "the item stays when nothing is placed";
    // A placed node without support might survive the placing itself and fall only during a step,
    // so the cell is checked both before and after one.
    tw.step();  // nothing placed drops off a step later
    EXPECT_EQ(tw.name_at(c.above), c.placed ? c.item : "air");
    tw.set(c.above, "air");
  }
  // A torch pointed at a build-over plant in the air takes the plant's cell: held by nothing.
  tw.set({-1, 3, -1}, "t:grass");
  // Replacing the plant makes the pointed cell the target, so there is no pointed face left to
  // hold the torch and the cells around it are air. The refusal must also leave the plant
  // standing.
  PlaceReport r = place_item_report(w(), ItemStack("test:torch"), sam.object(),
                                    node_pointed({-1, 3, -1}, {-1, 4, -1}), std::nullopt);
  EXPECT_EQ(r.outcome, PlaceOutcome::no_support);
  EXPECT_EQ(tw.name_at({-1, 3, -1}), "t:grass");
}

TEST_F(Services, ThePlaceReportTellsWhatChanged) {
  tw.set({1, 1, 2}, "test:stone");
  struct Case {
    const char* item;
    bool ok;
    size_t changes, added;
  };
  // Success is judged by what happened in the world: a changed node or an added object is enough,
  // while an item whose on_place does neither fails with "nothing changed".
  const std::vector<Case> cases = {{"t:dud", false, 0, 0},
                                   {"t:paint", true, 1, 0},
                                   {"t:bell", true, 0, 1},
                                   {"t:block", true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    sam.object().set_wielded_item(ItemStack(c.item, 3));
    // Cases share these two cells. The above cell is emptied before each attempt and the pointed
    // stone is put back afterwards, since paint turns it into a block.
    tw.set({1, 2, 2}, "air");
    PlaceReport rep;
    ActionResult r = sam.place({1, 1, 2}, {1, 2, 2}, c.item, &rep);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    EXPECT_EQ(r.message, c.ok ? "ok" : "nothing changed");
    EXPECT_EQ(rep.changes.size(), c.changes);
    // The entity rung up by the bell is still around when the block is placed, so the list must
    // hold only objects added by this one action.
    EXPECT_EQ(rep.added.size(), c.added);
    for (ObjectId id : rep.added) EXPECT_EQ(w().object(id).entity_name(), "t:ringer");
    tw.set({1, 1, 2}, "test:stone");
  }
  // The paint's change, as it happened.
  sam.object().set_wielded_item(ItemStack("t:paint"));
  PlaceReport rep;
  ASSERT_TRUE(sam.place({1, 1, 2}, {1, 2, 2}, "t:paint", &rep));
  ASSERT_EQ(rep.changes.size(), 1u);
  EXPECT_EQ(rep.changes[0].pos, Pos(1, 1, 2));
  EXPECT_EQ(w().node_name(rep.changes[0].before), "test:stone");
  EXPECT_EQ(w().node_name(rep.changes[0].after), "t:block");
  // The item's own on_place did the work, which the outcome keeps apart from a node placed by the
  // engine.
  EXPECT_EQ(rep.outcome, PlaceOutcome::item_handled);
}

// 15 + 8 would be 23, but healing stops at PLAYER_HP_MAX. With 2 apples left the replacement goes
// into the inventory; when the last apple is eaten it becomes the returned stack.
TEST_F(Services, EatHealsToTheMaximumAndGivesTheReplacement) {
  ObjectHandle h = sam.object();
  h.set_hp(15);
  ItemStack left = w().eat(8, "test:dirt", ItemStack("t:apple", 3), h);
  EXPECT_EQ(h.get_hp(), PLAYER_HP_MAX);
  EXPECT_EQ(left, ItemStack("t:apple", 2));
  EXPECT_TRUE(h.get_inventory()->contains_item("main", ItemStack("test:dirt")));
  left = w().eat(2, "test:dirt", ItemStack("t:apple"), h);
  EXPECT_EQ(left, ItemStack("test:dirt"));
  h.set_hp(10);
  // A negative amount harms the eater: 10 - 4 = 6.
  EXPECT_EQ(w().eat(-4, "", ItemStack("t:apple"), h), ItemStack());
  EXPECT_EQ(h.get_hp(), 6);
  // With no valid eater nothing is consumed, so the apple comes back.
  EXPECT_EQ(w().eat(4, "", ItemStack("t:apple"), ObjectHandle{}), ItemStack("t:apple"));
}

TEST_F(Services, DropsOfFollowTheNodesDropTable) {
  // The vault has its own drop table and gives 2 dirt; the plain stone gives itself.
  EXPECT_EQ(w().drops_of(w().make_node("t:vault"), ""),
            (std::vector<ItemStack>{ItemStack("test:dirt", 2)}));
  EXPECT_EQ(w().drops_of(w().make_node("test:stone"), ""),
            (std::vector<ItemStack>{ItemStack("test:stone")}));
}

// The calls go through World instead of straight to the slots, since World is what has to cope
// with a slot that is empty or throws.
TEST(ServiceSlots, DefaultsAndWrapping) {
  test::TestWorld tw(ptest::options());
  World& w = tw.w();
  EXPECT_FALSE(w.is_protected({0, 0, 0}, "sam"));
  EXPECT_FALSE(w.is_creative("sam"));
  EXPECT_FALSE(w.throw_item({0, 0, 0}, ItemStack("test:stone")).valid());
  w.settings().set("creative_mode", "true");
  EXPECT_TRUE(w.is_creative("sam"));
  // A slot a package emptied is treated as the neutral answer, never a crash.
  w.services().is_protected = nullptr;
  EXPECT_FALSE(w.is_protected({0, 0, 0}, "sam"));
  // A throwing slot gives the same neutral answer as an empty one, but the error is logged so that
  // the broken package can be found.
  w.services().is_protected = [](World&, Pos, std::string_view) -> bool {
    throw std::runtime_error("broken");
  };
  w.log().start_capture();
  EXPECT_FALSE(w.is_protected({0, 0, 0}, "sam"));
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error, "broken"));
}

}  // namespace
}  // namespace engine
