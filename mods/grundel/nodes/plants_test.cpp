/*
 * Tests the plants in small worlds: trunks, leaves, grasses, saplings, cactus, papyrus and the
 * apple. Tables of expected values check the registered definitions, and the other tests place,
 * dig or use plants and then look at the cells, the stack handed back, the player's inventory or
 * the items lying around. Where a rule normally waits for the world to call it, such as decay or
 * cactus growth, the test calls it directly. Most tests share the helpers below for the world
 * options, the pointed faces and the item counts.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/inventory/inventory.h"
#include "engine/server/client.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::ItemStack;
using engine::ObjectHandle;
using engine::Pos;

// Adds the carrowby package to the world, since items_of finds dropped items through its
// ItemEntity.
engine::test::TestWorldOptions options(
    std::vector<std::pair<std::string, std::string>> settings = {}) {
  return grundel::test::world_options({carrowby::test::package()}, std::move(settings));
}

// A pointed face is given by two cells: the node pointed at and the cell in front of it, where a
// new node normally goes.
engine::PointedThing at_face(Pos under, Pos above) {
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  pt.under = under;
  pt.above = above;
  return pt;
}
engine::PointedThing on_top_of(Pos under) {
  return at_face(under, under + Pos{0, 1, 0});
}

// Adds up stack sizes, not entities, so one dropped stack of 3 counts as 3. Only items within 30
// of the origin are seen, so the tests keep their scenes close to it.
int items_of(engine::World& w, const std::string& name) {
  int n = 0;
  for (ObjectHandle h : w.objects_within({0, 0, 0}, 30))
    if (auto* e = h.entity_as<carrowby::ItemEntity>()) {
      // The entity holds its stack as text, which has to be parsed to get the name and count.
      ItemStack s = ItemStack::parse(e->itemstring);
      if (s.name() == name) n += s.count();
    }
  return n;
}

// Looks through the main list only; items in other lists of the inventory are not counted.
int count_in(engine::Inventory* inv, const std::string& name) {
  int n = 0;
  for (const ItemStack& s : inv->get_list("main"))
    if (s.name() == name) n += s.count();
  return n;
}

TEST(Plants, EveryPlantIsRegisteredWithItsFuelValue) {
  struct Row {
    const char* name;
    int fuel;
  };
  // A fuel value of 0 stands for a node without the fuel group. Birch trunks have it that way,
  // while the other four trunks have 32.
  const std::vector<Row> rows{
      {"tree", 32},         {"jungletree", 32},    {"pine_tree", 32},        {"acacia_tree", 32},
      {"birch_tree", 0},    {"leaves", 2},         {"jungleleaves", 2},      {"pine_needles", 2},
      {"acacia_leaves", 2}, {"birch_leaves", 2},   {"leaves_with_apple", 2}, {"apple", 0},
      {"junglegrass", 0},   {"dry_shrub", 2},      {"grass_1", 0},           {"grass_2", 0},
      {"grass_3", 0},       {"grass_4", 0},        {"grass_5", 0},           {"dry_grass_1", 2},
      {"dry_grass_2", 2},   {"dry_grass_3", 2},    {"dry_grass_4", 2},       {"dry_grass_5", 2},
      {"cactus", 0},        {"papyrus", 0},        {"sapling", 0},           {"junglesapling", 0},
      {"pine_sapling", 0},  {"acacia_sapling", 0}, {"birch_sapling", 0},
  };
  engine::test::TestWorld tw(options());
  std::set<std::string> names;
  for (const Row& r : rows) {
    const std::string name = std::string("grundel:") + r.name;
    names.insert(name);
    ASSERT_NE(tw.w().node_def(name), nullptr) << name;
    EXPECT_EQ(tw.w().item_group(name, "fuel"), r.fuel) << name;
  }
  // The table has 31 rows. Names are gathered in a set, so a row entered twice would make the
  // count fall short.
  EXPECT_EQ(names.size(), 31u);
}

// The roles other rules read: walking through, building over, letting sunlight pass, going
// with the node below, and whether map carving leaves the node in place.
TEST(Plants, EachPlantHasItsRoles) {
  struct Row {
    const char* name;
    bool walkable, buildable_to, sunlight, attached, ground_content;
    const char* drawtype;
  };
  // One or two samples stand for each family, such as grass_3 for the green grass stages. Papyrus
  // never sets is_ground_content and so shows the engine's default, true.
  const std::vector<Row> rows{
      {"grundel:tree", true, false, false, false, false, "normal"},
      {"grundel:leaves", true, false, false, false, false, "allfaces_optional"},
      {"grundel:junglegrass", false, true, true, true, true, "plantlike"},
      {"grundel:dry_shrub", false, true, true, true, true, "plantlike"},
      {"grundel:grass_3", false, true, true, true, true, "plantlike"},
      {"grundel:dry_grass_5", false, true, true, true, true, "plantlike"},
      {"grundel:papyrus", false, false, true, false, true, "plantlike"},
      {"grundel:cactus", true, false, false, false, true, "normal"},
      {"grundel:sapling", false, false, true, true, true, "plantlike"},
      {"grundel:apple", false, false, true, false, false, "plantlike"},
  };
  engine::test::TestWorld tw(options());
  for (const Row& r : rows) {
    const engine::NodeDef* d = tw.w().node_def(r.name);
    ASSERT_NE(d, nullptr) << r.name;
    EXPECT_EQ(d->walkable, r.walkable) << r.name;
    EXPECT_EQ(d->buildable_to, r.buildable_to) << r.name;
    EXPECT_EQ(d->sunlight_propagates, r.sunlight) << r.name;
    EXPECT_EQ(engine::group_of(d->groups, "attached_node") > 0, r.attached) << r.name;
    EXPECT_EQ(d->is_ground_content, r.ground_content) << r.name;
    EXPECT_EQ(d->drawtype, r.drawtype) << r.name;
  }
}

// ---- placement marks ----

TEST(Plants, PlacementMarksWhatPlayersPlace) {
  struct Case {
    const char* item;
    bool by_player;
    uint8_t state;
  };
  // State 1 is the mark against decay. Leaves get it even without a placer, the apple only from a
  // player, and the apple leaves not even then.
  const std::vector<Case> cases{
      {"grundel:leaves", true, 1},  {"grundel:pine_needles", true, 1},
      {"grundel:leaves", false, 1}, {"grundel:apple", true, 1},
      {"grundel:apple", false, 0},  {"grundel:leaves_with_apple", true, 0},
  };
  engine::test::TestWorld tw(options());
  tw.ensure_area({-16, -16, -16}, {31, 15, 15});
  ObjectHandle player = tw.add_player("sam", {0, 1, -3});
  int x = 0;
  for (const Case& c : cases) {
    // Each case stands on its own stone, two cells from the last one, so the placed nodes do not
    // touch.
    const Pos under{x, 0, 0};
    x += 2;
    tw.set(under, "grundel:stone");
    ItemStack left = tw.w().place_item(ItemStack(c.item, 5), c.by_player ? player : ObjectHandle{},
                                       on_top_of(under));
    EXPECT_EQ(left.count(), 4) << c.item;
    const engine::Node n = tw.w().get_node(under + Pos{0, 1, 0});
    ASSERT_EQ(tw.w().node_name(n), c.item);
    EXPECT_EQ(n.state, c.state) << c.item << (c.by_player ? " by a player" : " by nothing");
    // Only unmarked ones decay once no trunk is near.
    grundel::leafdecay_state(tw.w()).leafdecay_trunk_find_allow_accumulator = 10;
    // The decay rule is called directly instead of waiting for it. No trunk was placed in this
    // world, so a marked node must stay and an unmarked one must turn to air.
    grundel::leafdecay_visit(tw.w(), under + Pos{0, 1, 0}, n);
    EXPECT_EQ(tw.name_at(under + Pos{0, 1, 0}), c.state == 1 ? c.item : "air") << c.item;
  }
}

TEST(Plants, AppleLeavesVariantIsChosenAtLoad) {
  struct Case {
    std::optional<std::string> shaders, waving;
    bool painted;  // the waving leaves variant
  };
  // The painted variant needs both settings to be "true". Rows with nullopt leave a setting out
  // altogether, which has to count as off.
  const std::vector<Case> cases{
      {"true", "true", true},   {"true", std::nullopt, false}, {"true", "false", false},
      {"false", "true", false}, {std::nullopt, "true", false}, {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.shaders) settings.push_back({"enable_shaders", *c.shaders});
    if (c.waving) settings.push_back({"enable_waving_leaves", *c.waving});
    // The variant is fixed when the nodes are registered, so each case needs a new world with its
    // own settings.
    engine::test::TestWorld tw(options(settings));
    const engine::NodeDef* d = tw.w().node_def("grundel:leaves_with_apple");
    ASSERT_NE(d, nullptr);
    const std::string label = c.shaders.value_or("unset") + "/" + c.waving.value_or("unset");
    EXPECT_EQ(d->description, c.painted ? "Leaves" : "Leaves with Apple") << label;
    EXPECT_EQ(d->drawtype, c.painted ? "allfaces_optional" : "mesh") << label;
    EXPECT_EQ(engine::group_of(d->groups, "not_in_creative_inventory"), c.painted ? 0 : 1) << label;
    EXPECT_EQ(d->waving, c.painted ? 1 : 0) << label;
    EXPECT_EQ(d->drop.item, std::optional<std::string>("grundel:apple")) << label;
    // Both variants keep the decay group, though one gets it from leaves_def and the other from
    // its own copy of the groups.
    EXPECT_EQ(engine::group_of(d->groups, "leafdecay"), 3) << label;

    // In both variants a player's apple leaves stay unmarked.
    ObjectHandle player = tw.add_player("sam", {0, 1, -3});
    // The stone gives the leaves something to be placed on; they land in the cell above it.
    tw.set({0, 0, 0}, "grundel:stone");
    tw.w().place_item(ItemStack("grundel:leaves_with_apple"), player, on_top_of({0, 0, 0}));
    EXPECT_EQ(tw.w().get_node({0, 1, 0}).state, 0) << label;
  }
}

TEST(Plants, LeavesDropTheirSaplingOrThemselvesNeverBoth) {
  const std::vector<std::pair<const char*, const char*>> kinds{
      {"grundel:leaves", "grundel:sapling"},
      {"grundel:jungleleaves", "grundel:junglesapling"},
      {"grundel:pine_needles", "grundel:pine_sapling"},
      {"grundel:acacia_leaves", "grundel:acacia_sapling"},
      {"grundel:birch_leaves", "grundel:birch_sapling"},
  };
  engine::test::TestWorld tw(options());
  for (auto [leaves, sapling] : kinds) {
    int saplings = 0;
    // Asks for the drops directly, without placing or digging a node, which makes 400 draws cheap.
    for (int i = 0; i < 400; ++i) {
      std::vector<ItemStack> drops = tw.w().drops_of(tw.w().make_node(leaves), "");
      // Exactly one stack of one item on every draw, which is what rules out getting both or
      // nothing.
      ASSERT_EQ(drops.size(), 1u) << leaves;
      ASSERT_EQ(drops[0].count(), 1) << leaves;
      if (drops[0].name() == sapling)
        ++saplings;
      else
        ASSERT_EQ(drops[0].name(), leaves);
    }
    // 1 in 20 of 400: about 20.
    EXPECT_GT(saplings, 5) << leaves;
    // The standard deviation is the root of 400 * 0.05 * 0.95, about 4.4, so both bounds lie more
    // than three deviations from 20 and a chance failure is rare.
    EXPECT_LT(saplings, 45) << leaves;
  }
}

// ---- grass stages ----

TEST(Plants, GrassIsPlacedAtARandomStage) {
  for (std::string base : {"grundel:grass", "grundel:dry_grass"}) {
    engine::test::TestWorld tw(options());
    ObjectHandle player = tw.add_player("sam", {0, 1, -3});
    std::set<std::string> stages;
    // Ten in hand and nine placed in the loop leave one for the check of the last item.
    ItemStack hand(base + "_5", 10);
    for (int i = 0; i < 9; ++i) {
      // The ground cells run from x = -8 to x = 8 in steps of two, which leaves x = 12 free for
      // the tenth placement.
      const Pos under{i * 2 - 8, 0, 0};
      tw.set(under, "grundel:dirt");
      const ItemStack before = hand;
      hand = tw.w().place_item(hand, player, on_top_of(under));
      EXPECT_EQ(hand.count(), before.count() - 1) << base;
      // The hand must keep the item it held, whichever stage was placed in the world.
      EXPECT_EQ(hand.name(), base + "_5");
      const std::string placed = tw.name_at(under + Pos{0, 1, 0});
      ASSERT_EQ(placed.substr(0, base.size() + 1), base + "_") << placed;
      // The digits after the underscore are the stage: "grundel:grass_3" gives 3.
      const int stage = std::stoi(placed.substr(base.size() + 1));
      EXPECT_GE(stage, 1);
      EXPECT_LE(stage, 5);
      stages.insert(placed);
      // Whatever the stage, digging it gives back the full grass.
      std::vector<ItemStack> drops = tw.w().drops_of(tw.w().get_node(under + Pos{0, 1, 0}), "");
      ASSERT_EQ(drops.size(), 1u);
      EXPECT_EQ(drops[0].name(), base + "_5");
    }
    // Were the five stages equally likely, nine placements would all match about once in 390,000
    // runs, so two different ones are a fair thing to ask for.
    EXPECT_GE(stages.size(), 2u) << base;
    EXPECT_EQ(hand.count(), 1);
    // The last one empties the hand.
    tw.set({12, 0, 0}, "grundel:dirt");
    hand = tw.w().place_item(hand, player, on_top_of({12, 0, 0}));
    EXPECT_TRUE(hand.empty());

    // Nowhere to put it: the stack stays whole.
    tw.set({0, 0, 4}, "grundel:stone");
    tw.set({0, 1, 4}, "grundel:stone");
    // The cell above the pointed stone is stone as well, so there is no room and nothing may be
    // used up.
    ItemStack kept = tw.w().place_item(ItemStack(base + "_5", 10), player, on_top_of({0, 0, 4}));
    EXPECT_EQ(kept.count(), 10);
    EXPECT_EQ(tw.name_at({0, 1, 4}), "grundel:stone");
  }
}

TEST(Plants, PlayerPlacesGrassFromTheHand) {
  engine::test::TestWorld tw(options());
  ObjectHandle player = tw.add_player("sam", {0, 1, -2});
  tw.set({0, 0, 0}, "grundel:dirt");
  // This test goes through the client and the wielded slot, where the one before hands a stack
  // straight to place_item. It shows that the smaller stack is put back in the inventory.
  player.get_inventory()->set_stack("main", 0, ItemStack("grundel:grass_5", 10));
  engine::ActionResult r = tw.client("sam").place({0, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(r) << r.message;
  EXPECT_EQ(player.get_wielded_item(), ItemStack("grundel:grass_5", 9));
  const std::string placed = tw.name_at({0, 1, 0});
  // "grundel:grass_" is 14 characters long, so any stage passes but dry grass does not.
  EXPECT_EQ(placed.substr(0, 14), "grundel:grass_") << placed;
}

// ---- saplings ----

TEST(Plants, SaplingIsPlacedUprightAndGoesWithItsGround) {
  engine::test::TestWorld tw(options());
  // A floor under the dirt, so that the dropped sapling has something to land on once the dirt is
  // gone.
  tw.fill({-2, -1, -2}, {2, -1, 2}, "grundel:stone");
  tw.set({0, 0, 0}, "grundel:dirt");
  // Placed without a placer, which still has to use up one item and leave the state at 0.
  ItemStack left = tw.w().place_item(ItemStack("grundel:sapling", 3), {}, on_top_of({0, 0, 0}));
  EXPECT_EQ(left.count(), 2);
  ASSERT_EQ(tw.name_at({0, 1, 0}), "grundel:sapling");
  EXPECT_EQ(tw.w().get_node({0, 1, 0}).state, 0);
  // A sapling is in the attached_node group, so taking away its ground must remove it and throw it
  // as one item.
  tw.w().remove_node({0, 0, 0});
  tw.step(2);
  EXPECT_EQ(tw.name_at({0, 1, 0}), "air");
  EXPECT_EQ(items_of(tw.w(), "grundel:sapling"), 1);
}

// ---- trunk facing ----

TEST(Plants, TrunksAndCactusLieAlongThePointedFace) {
  struct Case {
    Pos normal;  // from the pointed node to the cell in front of the face
    int axis;    // expected: the axis the top points to (state / 4)
  };
  // Floor and ceiling both give axis 0, so a trunk under a ceiling is not turned upside down. The
  // four walls give 1 to 4, in the order z+, z-, x+, x-.
  const std::vector<Case> cases{
      {{0, 1, 0}, 0},  {{0, -1, 0}, 0}, {{0, 0, 1}, 1},
      {{0, 0, -1}, 2}, {{1, 0, 0}, 3},  {{-1, 0, 0}, 4},
  };
  for (const char* name : {"grundel:tree", "grundel:birch_tree", "grundel:cactus"}) {
    engine::test::TestWorld tw(options());
    ObjectHandle player = tw.add_player("sam", {0, 1, -6});
    for (const Case& c : cases) {
      const Pos under{0, 5, 0};
      // Clears the stone and the trunk of the last case; the box reaches two cells from the stone
      // on every side.
      tw.fill({-2, 3, -2}, {2, 7, 2}, "air");
      tw.set(under, "grundel:stone");
      tw.w().place_item(ItemStack(name), player, at_face(under, under + c.normal));
      const engine::Node n = tw.w().get_node(under + c.normal);
      ASSERT_EQ(tw.w().node_name(n), name);
      // Dividing by 4 drops the turn, which for upright nodes depends on where the player looks,
      // and leaves the axis: 12 / 4 = 3 for x+.
      EXPECT_EQ(n.state / 4, c.axis)
          << name << " normal " << c.normal.x << c.normal.y << c.normal.z;
    }
  }
}

TEST(Plants, CactusPlacedOnItsSideNeverGrows) {
  engine::test::TestWorld tw(options());
  ObjectHandle player = tw.add_player("sam", {0, 1, -6});
  tw.fill({-2, -1, -2}, {2, -1, 2}, "grundel:stone");
  // Sand is the ground the cactus columns below stand on too, so the lying position is what this
  // test is about.
  tw.set({0, 0, 0}, "grundel:sand");
  tw.set({1, 1, 0}, "grundel:stone");
  // Against the -x face of the stone, into the cell above the sand.
  tw.w().place_item(ItemStack("grundel:cactus"), player, at_face({1, 1, 0}, {0, 1, 0}));
  const engine::Node n = tw.w().get_node({0, 1, 0});
  ASSERT_EQ(tw.w().node_name(n), "grundel:cactus");
  // The normal is {0, 1, 0} - {1, 1, 0} = {-1, 0, 0}, axis 4, which makes the state 16. Anything
  // from 4 up means lying on its side.
  EXPECT_GE(n.state, 4);
  EXPECT_FALSE(grundel::grow_cactus(tw.w(), {0, 1, 0}, n));
}

// ---- column digging ----

TEST(Plants, DiggingAColumnNodeTakesTheNodesAboveIt) {
  struct Case {
    const char* plant;
    const char* ground;
    int dug;  // 1 bottom .. 3 top
    bool with_digger;
    int left;    // column height afterwards
    int gained;  // items the digger got (or that were thrown)
  };
  // The column fills y = 1 to 3. Digging at 2 leaves the node at 1 and gives two items, those of
  // the dug node and of the one above it.
  const std::vector<Case> cases{
      {"grundel:cactus", "grundel:sand", 1, true, 0, 3},
      {"grundel:cactus", "grundel:sand", 2, true, 1, 2},
      {"grundel:papyrus", "grundel:dirt", 1, true, 0, 3},
      {"grundel:papyrus", "grundel:dirt", 3, true, 2, 1},
      {"grundel:papyrus", "grundel:dirt", 1, false, 0, 3},
  };
  for (const Case& c : cases) {
    engine::test::TestWorld tw(options());
    ObjectHandle player = tw.add_player("sam", {3, 1, 0});
    tw.fill({-2, -1, -2}, {2, -1, 2}, "grundel:stone");
    tw.set({0, 0, 0}, c.ground);
    for (int y = 1; y <= 3; ++y) tw.set({0, y, 0}, c.plant);
    tw.set({0, 4, 0}, "grundel:stone");  // not part of the column
    // Digging without a digger has to work too; the items are then thrown into the world.
    ASSERT_TRUE(tw.w().dig_node({0, c.dug, 0}, c.with_digger ? player : ObjectHandle{}));
    // Counts up from the bottom and stops at the first cell that is not the plant, at the latest
    // at the stone at y = 4.
    int height = 0;
    while (tw.name_at({0, height + 1, 0}) == c.plant) ++height;
    EXPECT_EQ(height, c.left) << c.plant << " dug at " << c.dug;
    EXPECT_EQ(tw.name_at({0, 4, 0}), "grundel:stone");
    // With a digger the items must be in the inventory, otherwise they are counted on the ground;
    // only the place that applies is checked.
    const int got =
        c.with_digger ? count_in(player.get_inventory(), c.plant) : items_of(tw.w(), c.plant);
    EXPECT_EQ(got, c.gained) << c.plant << " dug at " << c.dug;
  }
}

// ---- the apple ----

TEST(Plants, EatingAnAppleHeals) {
  engine::test::TestWorld tw(options());
  ObjectHandle player = tw.add_player("sam", {0, 1, 0});
  // Lowered first, so that the healing has room to show.
  player.set_hp(10);
  const engine::ItemDef* apple = tw.w().item_def("grundel:apple");
  // Ends the test here if the item or its hook is missing, before the call below uses the pointer.
  ASSERT_TRUE(apple && apple->on_use);
  std::optional<ItemStack> left =
      apple->on_use(tw.w(), ItemStack("grundel:apple", 3), player, engine::PointedThing{});
  // The hook hands back the stack less the apple eaten, 3 - 1 = 2, and the player gains two
  // points, from 10 to 12.
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->count(), 2);
  EXPECT_EQ(player.get_hp(), 12);
}

}  // namespace
