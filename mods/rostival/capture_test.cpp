// Creature items, old names, feeding, taming and catching.
#include <gtest/gtest.h>

#include "engine/core/value.h"
#include "mods/rostival/mob_inner.h"
#include "mods/rostival/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using pemdrow::test::MobWorld;

// Filters by exact entity name, so players and dropped items near the spot don't disturb the
// counts. An empty result means that no such creature is within r of the point.
std::vector<ObjectHandle> creatures(MobWorld& m, const std::string& name, Vec3 at, double r) {
  std::vector<ObjectHandle> out;
  for (const ObjectHandle& o : m.w().objects_within(at, r))
    if (o.entity_name() == name) out.push_back(o);
  return out;
}

// ---- creature items ----

TEST(PemdrowEgg, PlacesTheCreatureOnThePointedNode) {
  MobWorld m;
  m.player("sam", 2, 0);
  // Three items, so that placing one leaves a countable rest of two.
  m.wield("sam", "ptest:animal 3");
  ASSERT_TRUE(m.tw.client("sam").place({0, 0, 0}, {0, 1, 0}).ok);
  const auto got = creatures(m, "ptest:animal", {0, 1, 0}, 1.5);
  ASSERT_EQ(got.size(), 1u);
  // The node at height 0 ends at 0.5. An origin near 1.0 therefore puts the feet, half a unit
  // lower, on that surface, with 0.02 of slack for the placement gap.
  EXPECT_NEAR(got[0].get_pos().y - 0.5, 0.5, 0.02);  // feet on the floor's top
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 2);
  const engine::ItemDef* d = m.w().item_def("ptest:animal");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->description, "Animal");
  EXPECT_EQ(d->type, engine::ItemType::craft);
}

// Goes through the refusals of the placing code in turn, with one allowed placement between them.
// The stack count shows which attempts were paid for: 3, still 3 after the filled cell, 2 after
// the grass, and still 2 after the protected cell.
TEST(PemdrowEgg, RefusedWhereTheCellAboveIsFilledOrProtected) {
  grundel::test::Reports reports;
  MobWorld m({}, {grundel::test::report_package(&reports)});
  m.player("sam", 2, 0);
  m.wield("sam", "ptest:animal 3");
  // Stone fills the cell above the clicked node, which is where the creature would stand.
  m.tw.set({0, 1, 0}, "grundel:stone");
  m.tw.client("sam").place({0, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(creatures(m, "ptest:animal", {0, 1, 0}, 3).empty()) << "filled";
  // Build-over grass is no obstacle.
  m.tw.set({0, 1, 0}, "grundel:grass_1");
  m.tw.client("sam").place({0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(creatures(m, "ptest:animal", {0, 1, 0}, 3).size(), 1u) << "build-over";
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 2);

  // Replaces the world's protection check with one that guards a single cell from everyone but
  // "owner". The other cells stay open, so only the next placement is affected.
  m.w().services().is_protected = [](engine::World&, Pos p, std::string_view who) {
    return p == Pos{3, 1, 0} && who != "owner";
  };
  m.tw.client("sam").place({3, 0, 0}, {3, 1, 0});
  // The radius is under one node because the creature placed on the grass still stands three nodes
  // away and must not be counted.
  EXPECT_TRUE(creatures(m, "ptest:animal", {3, 1, 0}, 0.9).empty()) << "protected";
  // One report in all: the filled cell was refused before protection was asked about, so only the
  // protected attempt got as far as reporting.
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0], std::make_pair(Pos{3, 1, 0}, std::string("sam")));
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 2);
}

// Comparing the whole item string, not only the count, also shows that the stack came back with
// nothing added to it.
TEST(PemdrowEgg, CreativeKeepsTheItem) {
  MobWorld m(pemdrow::test::Settings{{"creative_mode", "true"}});
  m.player("sam", 2, 0);
  m.wield("sam", "ptest:animal");
  m.tw.client("sam").place({0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(creatures(m, "ptest:animal", {0, 1, 0}, 1.5).size(), 1u);
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).to_string(), "ptest:animal");
}

// Follows the state through its whole round: capture_mob stores on_save's text in the item's
// metadata, and placing hands that text to the new entity. The second half feeds the same path
// with text that capture would not write.
TEST(PemdrowEgg, CaughtStateComesBackAndBadDataIsIgnored) {
  MobWorld m;
  m.player("sam", 2, 0);
  ObjectHandle h = m.spawn("ptest:animal", -3, 0);
  pemdrow::Mob* mob = MobWorld::mob(h);
  // Each value differs from what a fresh creature has, so a field lost on the way would show.
  // Being tamed and owned by sam also lets the capture pass with force_take false.
  mob->tamed = true;
  mob->owner = "sam";
  mob->gotten = true;
  h.set_hp(7);
  // An empty hand selects the first chance, which is 100 here, and leaves slot 0 free for the
  // caught creature.
  m.wield("sam", "");
  ASSERT_TRUE(pemdrow::capture_mob(m.w(), *mob, m.w().player("sam"), 100, 0, 0, false));
  // The entity is gone after the capture, so mob must not be used from here on.
  EXPECT_FALSE(h.valid());
  const engine::ItemStack item = m.inv("sam").get_stack("main", 0);
  ASSERT_EQ(item.name(), "ptest:animal");
  m.tw.client("sam").place({0, 0, 0}, {0, 1, 0});
  auto got = creatures(m, "ptest:animal", {0, 1, 0}, 1.5);
  ASSERT_EQ(got.size(), 1u);
  // A different object from the one caught; it shares only the saved text with it.
  const pemdrow::Mob* back = MobWorld::mob(got[0]);
  EXPECT_TRUE(back->tamed);
  EXPECT_EQ(back->owner, "sam");
  EXPECT_TRUE(back->gotten);
  EXPECT_EQ(got[0].get_hp(), 7);

  // Item data that is no record, or a record whose fields are of the wrong kinds.
  for (const std::string bad : {"os.exit()", "return {tamed = 'yes', health = -3, owner = 5}",
                                "return {{{{{{{{{{}}}}}}}}}}"}) {
    // The metadata is written by hand under the same key that capture uses. All three texts must
    // still give a creature, but one with its starting values: not tamed, no owner and 10 health.
    engine::ItemStack s("ptest:animal");
    s.meta().set_string(pemdrow::item_data_key, bad);
    m.inv("sam").set_stack("main", 0, s);
    m.tw.set({5, 1, 0}, "air");
    // Clears the creature of the previous round, which would otherwise make the count below two.
    for (ObjectHandle o : creatures(m, "ptest:animal", {5, 1, 0}, 1.5)) o.remove();
    m.tw.client("sam").place({5, 0, 0}, {5, 1, 0});
    got = creatures(m, "ptest:animal", {5, 1, 0}, 1.5);
    ASSERT_EQ(got.size(), 1u) << bad;
    EXPECT_FALSE(MobWorld::mob(got[0])->tamed) << bad;
    EXPECT_EQ(MobWorld::mob(got[0])->owner, "") << bad;
    EXPECT_EQ(got[0].get_hp(), 10) << bad;
  }
}

// Checks the old name on two separate paths, once as an item and once as an entity with saved
// state, since a world can hold either.
TEST(PemdrowEgg, OldNamesLoadAsTheNewOnes) {
  MobWorld m;
  const engine::ItemStack s = engine::ItemStack::parse("pemdrow:old_animal");
  const engine::ItemDef* d = m.w().item_def(s.name());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, "ptest:animal");
  // Spawned under the old name but reporting the new one, and the state in the text is still read.
  const ObjectHandle h = m.w().spawn_entity({0, 1.01, 0}, "pemdrow:old_animal",
                                            "return {tamed = true, owner = 'sam'}");
  ASSERT_TRUE(h.valid());
  EXPECT_EQ(h.entity_name(), "ptest:animal");
  ASSERT_NE(MobWorld::mob(h), nullptr);
  EXPECT_TRUE(MobWorld::mob(h)->tamed);
}

// ---- feeding and taming ----

TEST(PemdrowFeed, FollowListCountCreativeGottenAndOwner) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 2, 0);
  ObjectHandle h = m.spawn("ptest:animal");
  pemdrow::Mob* mob = MobWorld::mob(h);
  // Started low so that both steps of healing can be seen: 3 + 4 = 7, then 7 + 4 = 11 cut to 10.
  h.set_hp(3);
  mob->gotten = true;

  // A refused item must cost nothing, so the stack is still 5 afterwards.
  m.wield("sam", "grundel:dirt 5");
  EXPECT_FALSE(pemdrow::feed_tame(m.w(), *mob, p, 3, true, true)) << "not its food";
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 5);

  m.wield("sam", "grundel:stick 5");  // the second entry of its follow list
  EXPECT_TRUE(pemdrow::feed_tame(m.w(), *mob, p, 3, true, true));
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 4);
  EXPECT_EQ(h.get_hp(), 7);
  m.wield("sam", "grundel:apple 5");
  EXPECT_TRUE(pemdrow::feed_tame(m.w(), *mob, p, 3, true, true));
  EXPECT_EQ(h.get_hp(), 10) << "up to hp_max";
  // Two of the three feedings are done, so the counter is at 2 and neither gotten nor tamed may
  // have changed yet.
  EXPECT_TRUE(mob->gotten);
  EXPECT_FALSE(mob->tamed);
  EXPECT_TRUE(pemdrow::feed_tame(m.w(), *mob, p, 3, true, true));
  EXPECT_FALSE(mob->gotten) << "the third feeding";
  EXPECT_TRUE(mob->tamed);
  EXPECT_EQ(mob->owner, "sam");
  // Back at zero, so the next round needs three feedings again.
  EXPECT_EQ(mob->food, 0);

  // Another player's feeding never takes it over; without the tame flag nobody owns it.
  m.player("ann", -2, 0);
  m.wield("ann", "grundel:apple 9");
  // Three feedings complete a second round, so this does reach the ownership step and is stopped
  // there by the owner already set.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(pemdrow::feed_tame(m.w(), *mob, m.w().player("ann"), 3, true, true));
  EXPECT_EQ(mob->owner, "sam");
  ObjectHandle wild = m.spawn("ptest:animal", 4, 0);
  // A full round as well, so only the false tame flag can keep this one wild.
  for (int i = 0; i < 3; ++i) pemdrow::feed_tame(m.w(), *MobWorld::mob(wild), p, 3, false, false);
  EXPECT_FALSE(MobWorld::mob(wild)->tamed);
}

TEST(PemdrowFeed, CreativeUsesNothing) {
  MobWorld m(pemdrow::test::Settings{{"creative_mode", "true"}});
  ObjectHandle p = m.player("sam", 2, 0);
  ObjectHandle h = m.spawn("ptest:animal");
  m.wield("sam", "grundel:apple 5");
  // The feeding is accepted as usual; only the taking of the item is skipped.
  EXPECT_TRUE(pemdrow::feed_tame(m.w(), *MobWorld::mob(h), p, 8, true, true));
  EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 5);
}

// ---- catching ----

TEST(PemdrowCapture, ChancesToolsForceAndOwners) {
  // Each row isolates one rule. Where a tool's own chance is 0, other chances are set to 100, so a
  // catch would mean that the wrong one was picked. The last row gives every advantage and still
  // fails, because the owner is checked before force_take matters.
  struct Case {
    std::string hand;
    int hand_chance, net, lasso;
    bool force, tamed;
    std::string owner;
    bool caught;
    const char* what;
  } cases[] = {
      {"", 100, 0, 0, true, false, "", true, "hand 100"},
      {"", 0, 100, 100, true, false, "", false, "hand 0"},
      {"pemdrow:net", 0, 100, 0, true, false, "", true, "net 100"},
      {"pemdrow:net", 100, 0, 100, true, false, "", false, "net 0"},
      {"pemdrow:magic_lasso", 0, 0, 100, true, false, "", true, "lasso 100"},
      {"grundel:stick", 100, 100, 100, true, false, "", false, "another item"},
      {"", 100, 0, 0, false, false, "", false, "wild, without force"},
      {"", 100, 0, 0, false, true, "sam", true, "own, without force"},
      {"", 100, 100, 100, true, true, "ann", false, "another's, with force"},
  };
  for (const Case& c : cases) {
    // A new world for each row, so that wear, caught items and creatures don't carry over to the
    // next.
    MobWorld m;
    ObjectHandle p = m.player("sam", 2, 0);
    ObjectHandle h = m.spawn("ptest:animal");
    pemdrow::Mob* mob = MobWorld::mob(h);
    mob->tamed = c.tamed;
    mob->owner = c.owner;
    m.wield("sam", c.hand);
    EXPECT_EQ(pemdrow::capture_mob(m.w(), *mob, p, c.hand_chance, c.net, c.lasso, c.force),
              c.caught)
        << c.what;
    // The creature must be in exactly one place, either in the world or in the inventory. This
    // line and the next fail if it is lost or doubled.
    EXPECT_EQ(h.valid(), !c.caught) << c.what;
    EXPECT_EQ(m.inv("sam").contains_item("main", engine::ItemStack("ptest:animal")), c.caught)
        << c.what;
    // Bare-hand rows are left out because slot 0 then holds the creature item, which has no tool
    // wear to check.
    if (c.caught && !c.hand.empty()) {
      EXPECT_GT(m.inv("sam").get_stack("main", 0).wear(), 0) << c.what << ": the tool wears";
    }
  }
}

// With a replacement given, capture_mob skips on_save, so the item must be an ordinary one that
// stacks with others of its kind.
TEST(PemdrowCapture, AnotherItemInsteadCarriesNoState) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 2, 0);
  ObjectHandle h = m.spawn("ptest:animal");
  m.wield("sam", "");
  ASSERT_TRUE(pemdrow::capture_mob(m.w(), *MobWorld::mob(h), p, 100, 0, 0, true, "grundel:dirt"));
  const engine::ItemStack got = m.inv("sam").get_stack("main", 0);
  EXPECT_EQ(got.name(), "grundel:dirt");
  EXPECT_TRUE(got.meta().empty());
}

TEST(PemdrowCapture, FullMainIsRefused) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 2, 0);
  ObjectHandle h = m.spawn("ptest:animal");
  engine::Inventory& inv = m.inv("sam");
  // Starts at 1 because slot 0 is for the net. With 99 dirt in each of the others, no slot is
  // empty and none holds the creature's item, so there is no room.
  for (int i = 1; i < inv.get_size("main"); ++i)
    inv.set_stack("main", i, engine::ItemStack("grundel:dirt", 99));
  m.wield("sam", "pemdrow:net");
  EXPECT_FALSE(pemdrow::capture_mob(m.w(), *MobWorld::mob(h), p, 0, 100, 0, true));
  EXPECT_TRUE(h.valid());
  // The net's slot must not have been overwritten by the refused item.
  EXPECT_EQ(inv.get_stack("main", 0).name(), "pemdrow:net");
}

}  // namespace
