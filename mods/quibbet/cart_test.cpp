// The cart: its definitions, punches, the motion step, riders, collected items and pick-up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/settings.h"
#include "engine/objects/properties.h"
#include "engine/server/client.h"
#include "engine/server/dig_place.h"
#include "engine/server/outbox.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/player.h"
#include "mods/quibbet/quibbet.h"
#include "mods/quibbet/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using quibbet::test::BRAKE;
using quibbet::test::POWER;
using quibbet::test::RAIL;

class Carts : public ::testing::Test, public quibbet::test::Rails {
 protected:
  // The "trambol:cart" items lying in the world.
  int cart_items() {
    int n = 0;
    // The centre and radius take in all the tracks these tests lay, the longest of which ends at x
    // 38. Stack sizes are added up, so two carts in one stack count as two.
    for (ObjectHandle o : w().objects_within({15, 1, 0}, 60))
      if (auto* item = o.entity_as<carrowby::ItemEntity>();
          item && engine::ItemStack::parse(item->itemstring).name() == quibbet::CART)
        n += engine::ItemStack::parse(item->itemstring).count();
    return n;
  }
  int carts_in(const std::string& player) {
    int n = 0;
    for (const engine::ItemStack& s : inv(player).get_list("main"))
      if (s.name() == quibbet::CART) n += s.count();
    return n;
  }
  // Seats the player by the same right-click a client would send. A failed ASSERT here only leaves
  // this helper, not the calling test, which is marked as failed but runs on.
  void seat(const std::string& name, ObjectHandle cart) {
    ObjectHandle p = w().player(name);
    cart.right_click(p);
    ASSERT_TRUE(p.get_attach());
    ASSERT_EQ(p.get_attach()->parent, cart.id());
  }
  void controls(const std::string& name, engine::PlayerControls c) {
    ASSERT_TRUE(client(name).set_controls(c));
  }
};

TEST_F(Carts, EntityAndItemDefinitions) {
  ObjectHandle c = add_cart({2, 1, 0});
  ASSERT_TRUE(c.valid());
  const engine::ObjectProperties* p = c.properties();
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->physical);
  EXPECT_EQ(p->visual, "mesh");
  EXPECT_EQ(p->mesh, "cart.x");
  EXPECT_EQ(p->textures, std::vector<std::string>{"cart.png"});
  EXPECT_EQ(p->collisionbox.min, (Vec3{-0.5, -0.5, -0.5}));
  EXPECT_EQ(p->collisionbox.max, (Vec3{0.5, 0.5, 0.5}));
  EXPECT_EQ(c.get_armor_groups().at("immortal"), 1);
  const int hp = c.get_hp();
  engine::ToolCapabilities sword;
  sword.damage_groups = {{"fleshy", 50}};
  // Punched with no puncher and damage 50. The hit points stay the same because on_activate adds
  // the immortal group.
  c.punch({}, 1, sword);
  EXPECT_EQ(c.get_hp(), hp);

  const engine::ItemDef* item = w().item_def(quibbet::CART);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->description, "Cart (Sneak + Click to pick up)");
  EXPECT_EQ(item->inventory_image, "[inventorycube{cart_top.png{cart_side.png{cart_side.png");
  EXPECT_EQ(item->wield_image, "cart_side.png");
}

// Acceleration at the first node acted on and the speed half a second later, every rail of
// the line alike.
TEST(CartMotion, Accelerations) {
  struct Case {
    const char* what;
    std::string rail;
    std::string factor;  // "" for none
    double start;        // speed before the 3 m/s push
    bool brake;          // a driver holds the backward key
    Pos slope;           // rail of a slope at (3, y, 0): y offset, or 0 for level track
    Vec3 acc;
    double speed_after;  // NaN: not checked
  };
  // Each speed follows from 3 plus the acceleration times 0.5 seconds: friction 3 - 0.2 = 2.8,
  // hand brake 3 - 0.8 = 2.2, powered 3 + 2.5 = 5.5, brake 3 - 1 = 2. A factor of 0 behaves like a
  // plain rail. At top speed the boost is dropped and friction does not apply, so 10 stays 10.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"friction", RAIL, "", 0, false, {}, {-0.4, 0, 0}, 2.8},
      {"hand brake", RAIL, "", 0, true, {}, {-1.6, 0, 0}, 2.2},
      {"powered", POWER, "0.5", 0, false, {}, {5, 0, 0}, 5.5},
      {"brake", BRAKE, "-0.2", 0, false, {}, {-2, 0, 0}, 2},
      {"powered, signal gone", POWER, "0", 0, false, {}, {-0.4, 0, 0}, 2.8},
      {"powered at top speed", POWER, "0.5", 7, false, {}, {0, 0, 0}, 10},
      {"up a slope", RAIL, "", 0, false, {0, 1, 0}, {-2.2, -2.2, 0}, nan},
      {"down a slope", RAIL, "", 0, false, {0, -1, 0}, {1.4, -1.4, 0}, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own world, so no rail or metadata of the one before is left.
    quibbet::test::Rails r;
    if (c.slope.y == 0) {
      r.rails({0, 1, 0}, {30, 1, 0}, c.rail);
      if (!c.factor.empty())
        for (int x = 0; x <= 30; ++x)
          r.meta({x, 1, 0}).set_string(std::string(quibbet::ACCELERATION_KEY), c.factor);
    } else {
      r.rails({0, 1, 0}, {2, 1, 0});
      // The line runs level to x 2, and the next rail, at x 3, lies one node higher or lower.
      // Level track follows from there.
      const Pos next{3, 1 + c.slope.y, 0};
      r.tw.fill(next - Pos{0, 1, 0}, next - Pos{0, 1, 0}, "grundel:stone");
      r.rails(next, next + Pos{3, 0, 0});
      // Subtracting a negative x moves forwards: the stone goes to x 4 to 6, one node below the
      // rails.
      r.tw.fill(next - Pos{-1, 1, 0}, next - Pos{-3, 1, 0}, "grundel:stone");
    }
    // On the last level node before the slope, so the first step already takes the sloping
    // direction.
    ObjectHandle cart = r.add_cart({2, 1, 0});
    if (c.brake) {
      r.join("sam", {2, 1, 1});
      cart.right_click(r.w().player("sam"));
      engine::PlayerControls down;
      down.down = true;
      ASSERT_TRUE(r.client("sam").set_controls(down));
    }
    // Set before the punch, whose 3 is added to it: a start of 7 makes 10, the top speed.
    cart.set_velocity({c.start, 0, 0});
    quibbet::test::Rails::nudge(cart);
    r.tw.step();
    const Vec3 a = cart.get_acceleration();
    EXPECT_NEAR(a.x, c.acc.x, 1e-9);
    EXPECT_NEAR(a.y, c.acc.y, 1e-9);
    EXPECT_NEAR(a.z, c.acc.z, 1e-9);
    // A slope is only one node long, so its acceleration does not last the half second.
    if (std::isnan(c.speed_after)) continue;
    r.tw.step(10);
    EXPECT_NEAR(cart.get_velocity().x, c.speed_after, 1e-6);
  }
}

// Checks how the time since the last punch scales the push: half the interval gives 1.5, and no
// waiting time gives 0. Zero and negative intervals count as full.
TEST_F(Carts, Punches) {
  struct Case {
    const char* what;
    double time, full;
    double want;
  };
  join("sam", {2, 1, 1});
  for (const Case& c :
       {Case{"full punch", 1, 1, 3}, Case{"half the interval", 0.5, 1, 1.5},
        Case{"longer than the interval", 5, 1, 3}, Case{"no interval", 0.2, 0, 3},
        Case{"negative interval", 0.2, -1, 3}, Case{"no time since the last", 0, 1, 0}}) {
    SCOPED_TRACE(c.what);
    rails({0, 1, 0}, {30, 1, 0});
    ObjectHandle cart = add_cart({2, 1, 0});
    punch_by("sam", cart, 270, c.time, c.full);  // looking along +x
    tw.step();
    // The push is added after the step's movement, so friction has not acted yet: the speed is
    // exactly 3, not 2.98.
    EXPECT_NEAR(cart.get_velocity().x, c.want, 1e-9);
    EXPECT_EQ(cart.get_velocity().z, 0);
    // Removed so that the next case starts with a new cart at rest on the same node.
    cart.remove();
    tw.step();
  }
}

TEST_F(Carts, PunchAlongTheLookAndByNonPlayers) {
  rails({0, 1, 0}, {30, 1, 0});
  join("sam", {5, 1, 1});
  ObjectHandle a = add_cart({5, 1, 0}), b = add_cart({10, 1, 0});
  punch_by("sam", a, 90);  // looking along -x
  nudge(b);                // no puncher: along +x
  tw.step();
  EXPECT_DOUBLE_EQ(a.get_velocity().x, -3);
  EXPECT_DOUBLE_EQ(b.get_velocity().x, 3);
  // Looking straight down finds no direction along the rails.
  ObjectHandle c = add_cart({20, 1, 0});
  engine::ObjectHandle sam = w().player("sam");
  // The look direction then has no level part, and on_punch drops the vertical one, so nothing is
  // left to push along.
  sam.set_look_vertical(3.14159265 / 2);
  c.punch(sam, 1, engine::ToolCapabilities{});
  tw.step();
  EXPECT_EQ(c.get_velocity(), Vec3{});
}

TEST_F(Carts, TheDriversOwnPunchAboveSevenIsIgnored) {
  rails({0, 1, 0}, {38, 1, 0}, POWER);
  join("sam", {2, 1, 1});
  ObjectHandle cart = add_cart({2, 1, 0});
  seat("sam", cart);
  cart.set_velocity({7.5, 0, 0});
  punch_by("sam", cart, 90);  // would push back along -x
  // Read before any step runs, since on_step would clear the flag. At 7.5 the driver's punch
  // returns before push(), so the flag is still false.
  EXPECT_FALSE(quibbet::test::Rails::cart(cart).punched);
  // Below the limit the same punch by the same driver is accepted.
  cart.set_velocity({6, 0, 0});
  punch_by("sam", cart, 90);
  EXPECT_TRUE(quibbet::test::Rails::cart(cart).punched);
}

TEST_F(Carts, OffTheRailsAPunchDoesNothingUntilRailsAreThere) {
  ObjectHandle cart = add_cart({5.6, 1, 0});
  nudge(cart);
  tw.step();
  EXPECT_EQ(cart.get_velocity(), Vec3{});
  // A node without a rail type leaves railtype empty instead of storing 0, so the next punch looks
  // again.
  EXPECT_FALSE(quibbet::test::Rails::cart(cart).railtype);
  // The node the cart is in is 6 (x = 5.6 rounds up); there is no rail at 5.
  rails({6, 1, 0}, {12, 1, 0});
  nudge(cart);
  tw.step();
  EXPECT_EQ(quibbet::test::Rails::cart(cart).railtype, 1);
  EXPECT_DOUBLE_EQ(cart.get_velocity().x, 3);
}

TEST_F(Carts, NoComponentExceedsTheTopSpeedAfterAStepThatActed) {
  rails({0, 1, 0}, {38, 1, 0}, POWER);
  for (int x = 0; x <= 38; ++x) quibbet::boost_rail(w(), {x, 1, 0}, 0.5);
  ObjectHandle cart = add_cart({1, 1, 0});
  // The punch makes this 11, so the first acting step already has to cut the speed to the top
  // value of 10.
  cart.set_velocity({8, 0, 0});
  nudge(cart);
  const quibbet::Cart& c = quibbet::test::Rails::cart(cart);
  int acted = 0;
  bool reached = false;
  for (int i = 0; i < 40 && cart.valid(); ++i) {
    // old_pos changes only in a step that acted. Between those the engine applies the last
    // acceleration unchecked, so other steps are skipped.
    const std::optional<Vec3> before = c.old_pos;
    tw.step();
    if (c.old_pos == before) continue;
    ++acted;
    EXPECT_LE(cart.get_velocity().x, quibbet::speed_max);
    if (cart.get_velocity().x == quibbet::speed_max) {
      reached = true;
      EXPECT_EQ(cart.get_acceleration().x, 0);
    }
  }
  // Guards against a loop that passes because it hardly checked anything.
  EXPECT_GT(acted, 5);
  EXPECT_TRUE(reached);
}

TEST_F(Carts, AtACurveTheSpeedTurnsWholeAndTheCartIsCentred) {
  rails({0, 1, 0}, {6, 1, 0});
  // The branch starts beside the last rail of the first line, so x 6 is the corner.
  rails({6, 1, 1}, {6, 1, 4});
  ObjectHandle cart = add_cart({3, 1, 0});
  cart.set_velocity({3, 0, 0});
  nudge(cart);  // 6 m/s along +x
  double last_x = 0;
  for (int i = 0; i < 40 && cart.get_velocity().z == 0; ++i) {
    // Holds the speed from just before the turning step. One step of friction costs 0.02, which
    // the tolerance of 0.05 covers.
    last_x = cart.get_velocity().x;
    tw.step();
  }
  const Vec3 v = cart.get_velocity();
  EXPECT_EQ(v.x, 0);
  EXPECT_NEAR(v.z, last_x, 0.05);
  // Exact, because the turn rounds the coordinate across the new direction.
  EXPECT_EQ(cart.get_pos().x, 6);
  EXPECT_EQ(quibbet::test::Rails::cart(cart).old_dir, (Pos{0, 0, 1}));
}

TEST_F(Carts, StopsDeadBelowPointNineAtTheNextNode) {
  rails({0, 1, 0}, {30, 1, 0});
  join("sam", {2, 1, 1});
  ObjectHandle cart = add_cart({2, 1, 0});
  // From x 2 the cart enters node 3 at x 2.5, half a node on. Friction leaves the square root of 1
  // - 2 * 0.4 * 0.5, about 0.77, which is below 0.9, so the cart stops and is centred at x 3.
  punch_by("sam", cart, 270, 1, 3);  // a third of a full punch: 1 m/s
  tw.step(40);
  EXPECT_EQ(cart.get_velocity(), Vec3{});
  EXPECT_EQ(cart.get_acceleration(), Vec3{});
  EXPECT_EQ(cart.get_pos(), (Vec3{3, 1, 0}));
}

TEST_F(Carts, StopsAtTheEndOfTheTrack) {
  rails({0, 1, 0}, {8, 1, 0});
  ObjectHandle cart = add_cart({2, 1, 0});
  nudge(cart);
  // Three seconds are enough: the cart reaches node 8 after about 2.1 seconds, still doing about
  // 2.1 m/s. It stops there because no rail leads on, not because it is slow.
  tw.step(60);
  EXPECT_EQ(cart.get_velocity(), Vec3{});
  EXPECT_EQ(cart.get_pos(), (Vec3{8, 1, 0}));
}

TEST_F(Carts, AnIdleCartTurnsIntoAnItemAndARiddenOneNever) {
  rails({0, 1, 0}, {8, 1, 0});
  join("sam", {6, 1, 1});
  ObjectHandle idle = add_cart({2, 1, 0}), ridden = add_cart({6, 1, 0});
  seat("sam", ridden);
  // Just short of the ten seconds; the next 0.3 takes the idle cart past them. The ridden cart's
  // count goes back to 0 in each step.
  tw.run_for(9.9);
  EXPECT_TRUE(idle.valid());
  tw.run_for(0.3);
  EXPECT_FALSE(idle.valid());
  EXPECT_EQ(cart_items(), 1);
  tw.run_for(11);
  EXPECT_TRUE(ridden.valid());
}

TEST_F(Carts, AnOfflineDriverCountsAsNone) {
  rails({0, 1, 0}, {8, 1, 0});
  join("sam", {6, 1, 1});
  join("ann", {6, 1, -1});
  ObjectHandle cart = add_cart({6, 1, 0});
  seat("sam", cart);
  // The cart still holds the name "sam", but no such player is in the world now, so the next
  // right-click finds the seat free.
  ASSERT_TRUE(client("sam").leave());
  // Another player may sit now.
  seat("ann", cart);
  EXPECT_EQ(quibbet::test::Rails::cart(cart).driver, "ann");
  cart.right_click(w().player("ann"));  // the driver gets off
  EXPECT_FALSE(w().player("ann").get_attach());
  // Nobody sits in the cart any more, so the idle time runs its full course.
  tw.run_for(10.2);
  EXPECT_FALSE(cart.valid());
  EXPECT_EQ(cart_items(), 1);
}

TEST_F(Carts, ADriverSeatedElsewhereCountsAsNone) {
  rails({0, 1, 0}, {8, 1, 0});
  join("sam", {6, 1, 1});
  ObjectHandle a = add_cart({2, 1, 0}), b = add_cart({6, 1, 0});
  seat("sam", a);
  // Moves the player directly, without a click on either cart, so the first still names him as its
  // driver while his attachment points to the second. The attachment decides.
  quibbet::manage_attachment(w(), w().player("sam"), true, b);
  tw.run_for(10.2);
  EXPECT_FALSE(a.valid()) << "the first cart has nobody in it";
}

TEST_F(Carts, SneakPickUpOfADrivenCart) {
  rails({0, 1, 0}, {30, 1, 0});
  join("sam", {2, 1, 1});
  join("bob", {3, 1, -1});
  ObjectHandle cart = add_cart({2, 1, 0});
  seat("sam", cart);
  nudge(cart);
  tw.step(10);
  const quibbet::Cart& c = quibbet::test::Rails::cart(cart);
  // Runs on until the cart is at least 0.2 past the point where it last acted; otherwise the two
  // places would be too close to tell which one the driver is put at. The limit of ten steps ends
  // the loop if that never comes.
  for (int i = 0; i < 10 && c.old_pos && cart.get_pos().x < c.old_pos->x + 0.2; ++i) tw.step();
  ASSERT_TRUE(c.old_pos);
  // Copied, because the cart that owns the value is gone after the pick-up.
  const Vec3 old_pos = *c.old_pos;
  ASSERT_GT(cart.get_pos().x, old_pos.x + 0.2);
  engine::PlayerControls sneak;
  sneak.sneak = true;
  controls("bob", sneak);
  punch_by("bob", cart, 270);
  EXPECT_FALSE(cart.valid());
  ObjectHandle sam = w().player("sam");
  EXPECT_FALSE(sam.get_attach());
  EXPECT_FALSE(grundel::player_attached(w())["sam"]);
  EXPECT_NEAR(sam.get_pos().x, old_pos.x, 1e-9) << "unseated where the cart last acted";
  EXPECT_EQ(carts_in("bob"), 1);
  tw.step();
  // The cart went into the inventory and must not also lie in the world.
  EXPECT_EQ(cart_items(), 0);
}

TEST_F(Carts, PickUpWithAFullInventoryThrowsTheItem) {
  rails({0, 1, 0}, {8, 1, 0});
  join("bob", {3, 1, -1});
  // Fills all 32 slots with other items, so add_item hands the whole cart back and pick_up throws
  // it.
  for (int i = 0; i < 32; ++i) give("bob", i, "grundel:cobble 99");
  ObjectHandle cart = add_cart({2, 1, 0});
  engine::PlayerControls sneak;
  sneak.sneak = true;
  controls("bob", sneak);
  punch_by("bob", cart, 270);
  EXPECT_FALSE(cart.valid());
  EXPECT_EQ(carts_in("bob"), 0);
  EXPECT_EQ(cart_items(), 1);
}

TEST_F(Carts, PickUpAndIdleDropInOneStepGiveOneItem) {
  rails({0, 1, 0}, {8, 1, 0});
  join("bob", {3, 1, -1});
  ObjectHandle cart = add_cart({2, 1, 0});
  // The next step would drop the cart as an item. The pick-up removes it first, so there is one
  // item in all and not two.
  quibbet::test::Rails::cart(cart).count = 10.5;  // due to turn into an item this step
  engine::PlayerControls sneak;
  sneak.sneak = true;
  controls("bob", sneak);
  punch_by("bob", cart, 270);
  tw.step(3);
  EXPECT_EQ(carts_in("bob"), 1);
  EXPECT_EQ(cart_items(), 0);
}

TEST_F(Carts, CollectsRestingItemsAndLeavesThemBehindWhenPickedUp) {
  rails({0, 1, 0}, {30, 1, 0});
  join("bob", {3, 1, -1});
  // About 0.36 from the cart and so within the reach of 1; the other item is about 7 away.
  ObjectHandle item = w().throw_item({2.3, 0.8, 0}, engine::ItemStack("grundel:cobble"));
  ObjectHandle far_item = w().throw_item({9, 0.8, 0}, engine::ItemStack("grundel:cobble"));
  ASSERT_TRUE(item.valid());
  // Only resting items are collected; one still moving would be passed over.
  item.entity_as<carrowby::ItemEntity>()->come_to_rest();
  far_item.entity_as<carrowby::ItemEntity>()->come_to_rest();
  ObjectHandle cart = add_cart({2, 1, 0});
  // Items are looked for only in the step that uses up a punch, so the cart has to be pushed here.
  nudge(cart);
  tw.step();
  ASSERT_TRUE(item.get_attach());
  EXPECT_EQ(item.get_attach()->parent, cart.id());
  EXPECT_FALSE(far_item.get_attach());
  // A second punch does not list it again.
  nudge(cart);
  tw.step();
  EXPECT_EQ(quibbet::test::Rails::cart(cart).attached_items.size(), 1u);
  tw.step(10);
  // The item lay at 2.3, so passing 3 shows that it travels with the cart.
  EXPECT_GT(item.get_pos().x, 3);
  // Collected items keep the cart from turning into an item.
  tw.run_for(11);
  ASSERT_TRUE(cart.valid());
  const Vec3 at = item.get_pos();
  engine::PlayerControls sneak;
  sneak.sneak = true;
  controls("bob", sneak);
  punch_by("bob", cart, 270);
  EXPECT_FALSE(cart.valid());
  EXPECT_FALSE(item.get_attach());
  // Detaching leaves the item where the cart was, not where it was first collected.
  EXPECT_EQ(item.get_pos(), at);
}

TEST_F(Carts, ACartThatLeftTheTrackIsPutBack) {
  rails({0, 1, 0}, {30, 1, 0});
  ObjectHandle cart = add_cart({2, 1, 0});
  nudge(cart);
  // At about 3 m/s eight steps cover some 1.2 nodes, so the cart has entered node 3 and acted
  // there once.
  tw.step(8);  // acted at 3
  const quibbet::Cart& c = quibbet::test::Rails::cart(cart);
  ASSERT_TRUE(c.old_pos);
  const Vec3 expected = *c.old_pos + Vec3(c.old_dir);
  // Three nodes to the side, where there is no rail. This also changes the node, so the next step
  // is sure to act.
  cart.set_pos({expected.x, 1, 3});
  tw.step();
  // The tolerance is the way covered in one step at 3 m/s.
  EXPECT_NEAR(cart.get_pos().x, expected.x, 3 * 0.05 + 1e-9);
  EXPECT_EQ(cart.get_pos().z, 0);
  tw.step(10);
  EXPECT_GT(cart.get_pos().x, expected.x + 0.5) << "it runs on";
}

TEST_F(Carts, RideSoundPlaysWhileADriverRidesFast) {
  rails({0, 1, 0}, {38, 1, 0});
  join("sam", {2, 1, 1});
  ObjectHandle cart = add_cart({2, 1, 0});
  seat("sam", cart);
  // Drops what was sent while joining and seating, so that the counts below see only the ride.
  w().outbox().clear();
  nudge(cart);
  // The first step checks the speed before it adds the push, so the sound can start in the second
  // step at the earliest.
  tw.step(3);
  const quibbet::Cart& c = quibbet::test::Rails::cart(cart);
  EXPECT_EQ(c.snd, 1);
  ASSERT_TRUE(c.handle);
  auto plays = w().outbox().of_kind(engine::OutboxEntry::Kind::sound_play);
  // One looping sound serves the whole ride; snd at 1 keeps later steps from starting another.
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]->a, "cart_ride");
  EXPECT_TRUE(plays[0]->loop);
  EXPECT_EQ(plays[0]->object, cart.id());
  cart.right_click(w().player("sam"));  // gets off
  // Getting off does not stop the sound by itself; the next step finds no driver and does.
  tw.step();
  EXPECT_EQ(c.snd, 0);
  EXPECT_FALSE(c.handle);
  EXPECT_EQ(w().outbox().of_kind(engine::OutboxEntry::Kind::sound_stop).size(), 1u);
}

TEST_F(Carts, PlacedOnThePointedRailOrTheRailInFront) {
  rails({0, 1, 0}, {8, 1, 0});
  join("sam", {2, 1, 2});
  struct Case {
    const char* what;
    Pos under, above;
    bool placed;
    Vec3 at;
  };
  // The second case points at stone and takes the rail in front of it. In the third neither node
  // is a rail, so nothing is placed and the stack stays whole.
  const Case cases[] = {
      {"pointing at a rail", {2, 1, 0}, {2, 2, 0}, true, {2, 1, 0}},
      {"pointing at the floor under a rail", {4, 0, 0}, {4, 1, 0}, true, {4, 1, 0}},
      {"pointing at bare floor", {2, 0, 3}, {2, 1, 3}, false, {}},
  };
  // Run in both modes because a placed cart is taken from the stack in creative mode too.
  for (const bool creative : {false, true}) {
    w().settings().set("creative_mode", creative ? "true" : "false");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (creative ? " (creative)" : ""));
      give("sam", 0, "trambol:cart 2");
      engine::PlaceReport rep;
      client("sam").place(c.under, c.above, {}, &rep);
      EXPECT_EQ(inv("sam").get_stack("main", 0).count(), c.placed ? 1 : 2);
      // Ends the test on a wrong number, so that the first entry can be read below.
      ASSERT_EQ(rep.added.size(), c.placed ? 1u : 0u);
      if (!c.placed) continue;
      ObjectHandle cart = w().object(rep.added[0]);
      EXPECT_EQ(cart.entity_name(), quibbet::CART);
      EXPECT_EQ(cart.get_pos(), c.at);
      // Keeps the carts of earlier cases from standing in the way of later ones.
      cart.remove();
      tw.step();
    }
  }
}

}  // namespace

namespace {

TEST_F(Carts, ClimbsASlopeAndRunsOnAtTheTop) {
  // Level from 0 to 4, up one node at 5 and 6, level again from 7 on at y 3.
  rails({0, 1, 0}, {4, 1, 0});
  tw.fill({5, 1, 0}, {5, 1, 0}, "grundel:stone");
  tw.set({5, 2, 0}, RAIL);
  tw.fill({6, 1, 0}, {20, 2, 0}, "grundel:stone");
  tw.set({6, 3, 0}, RAIL);
  tw.fill({6, 2, 0}, {20, 2, 0}, "grundel:stone");
  rails({7, 3, 0}, {20, 3, 0});
  ObjectHandle cart = add_cart({2, 1, 0});
  // With the push the cart starts at 8 m/s. Climbing takes 2.2 per second off each component,
  // which leaves plenty for the two raised nodes.
  cart.set_velocity({5, 0, 0});
  nudge(cart);
  for (int i = 0; i < 40 && cart.get_pos().x < 9; ++i) tw.step();
  EXPECT_GE(cart.get_pos().x, 9);
  // Exact, because the change from climbing to level rounds the position to the node.
  EXPECT_EQ(cart.get_pos().y, 3);
  // The level direction's y of 0 multiplies the speed, so no climb is left over at the top.
  EXPECT_EQ(cart.get_velocity().y, 0);
  EXPECT_GT(cart.get_velocity().x, 2);
}

}  // namespace
