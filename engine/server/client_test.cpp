// The client stand-in: every action checked as a server checks what a client sends, then
// handed to the game; windows, chat and the player's own state.
#include "engine/server/client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/content/registry.h"
#include "engine/core/facing.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/entity.h"
#include "engine/server/callbacks.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "engine/server/players_test_util.h"
#include "engine/server/services.h"

namespace engine {
namespace {

using ptest::floor;

// Callbacks, hooks and entities append to one log, so comparing `lines` as a whole checks what
// ran, in which order, and that nothing else ran.
struct Seen {
  std::vector<std::string> lines;
};

// Keeps a reference to the log, not a copy, so the log has to outlive every world that holds a
// dummy.
class Dummy : public Entity {
 public:
  explicit Dummy(Seen& s) : seen(s) {}
  bool on_punch(const Punch& punch) override {
    // The line records damage, puncher and weapon as the game passed them in, so a test sees what
    // a client's punch turned into by the time it reached the entity.
    seen.lines.push_back("punched " + std::to_string(punch.damage) + " by " +
                         punch.puncher.player_name() + " with " + punch.weapon);
    return true;
  }
  void on_right_click(ObjectHandle clicker) override {
    seen.lines.push_back("clicked by " + clicker.player_name());
  }
  Seen& seen;
};

// Protected: every cell with x >= 3. A chest keeps a stored window; a button answers
// right-clicks; "t:wand" has an on_use; a punch pops "t:bubble".
std::function<void(Loader&)> game(Seen& seen) {
  // Builds the content as a function that runs later on a Loader. It captures `seen` by reference,
  // and so do the callbacks it registers. Names are registered bare here and looked up with the
  // "t:" prefix in the tests.
  return [&seen](Loader& l) {
    // The earlier rule is kept and called for cells with x below 3, so this adds to the protection
    // already there instead of replacing it. {3,0,0} is protected by the x test alone; {2,0,0} is
    // left to `prev`.
    auto prev = l.services().is_protected;
    l.services().is_protected = [prev](World& w, Pos p, std::string_view name) {
      return p.x >= 3 || prev(w, p, name);
    };
    l.register_on_protection_violation([&seen](World&, Pos p, const std::string& name) {
      seen.lines.push_back("violation " + name + " " + pos_to_string(p));
    });

    NodeDef chest;
    chest.groups = {{"choppy", 3}, {"oddly_breakable_by_hand", 1}};
    // The window text is written to the node's metadata when the chest is constructed. The chest
    // has no right-click callback of its own, so a right-click falls through to showing this
    // stored text.
    chest.on_construction = [](World& w, Pos p) {
      w.meta(p)->set_string("formspec", "size[8,9]list[context;main;0,0;8,4;]");
    };
    // Fields are written in the order received, without sorting, which lets a test notice if the
    // submission was reordered on the way.
    chest.on_window_submit = [&seen](World&, Pos p, const std::string& formname,
                                     const Fields& fields, ObjectHandle sender) {
      std::string line = "chest " + pos_to_string(p) + " " + formname + " " + sender.player_name();
      for (auto& [k, v] : fields) line += " " + k + "=" + v;
      seen.lines.push_back(line);
    };
    l.register_node("chest", chest);

    NodeDef button;
    // Logs the stack it was given and hands it back unchanged, so the click costs the player
    // nothing.
    button.on_right_click = [&seen](World&, Pos, Node, ObjectHandle clicker, ItemStack stack,
                                    const PointedThing&) {
      seen.lines.push_back("button " + clicker.player_name() + " " + stack.to_string());
      return stack;
    };
    l.register_node("button", button);

    NodeDef gong;
    // Only logs. No groups are set on this node, and digging it with the pick ends in "cannot
    // dig", which makes it useful for seeing the punch apart from the dig.
    gong.on_punch = [&seen](World&, Pos, Node, ObjectHandle puncher, const PointedThing&) {
      seen.lines.push_back("gong " + puncher.player_name());
    };
    l.register_node("gong", gong);

    // A punch pops it.
    NodeDef bubble;
    bubble.groups = {{"oddly_breakable_by_hand", 3}};
    // Replaces the node while a dig of it is still under way, so what the dig read before the
    // punch no longer matches the world.
    bubble.on_punch = [](World& w, Pos p, Node, ObjectHandle, const PointedThing&) {
      w.set_node(p, "air");
    };
    l.register_node("bubble", bubble);
    // Runs for punches of any node, after the node's own on_punch. A dig that gets as far as its
    // punch leaves a "punch hook" line even if it is refused later.
    l.register_on_punchnode([&seen](World& w, Pos, Node n, ObjectHandle, const PointedThing&) {
      seen.lines.push_back("punch hook " + w.node_name(n));
    });

    ItemDef wand;
    // The wear is added to the callback's own copy of the stack and takes effect through the
    // returned value: a fresh wand goes from 0 to 100 in the player's hand.
    wand.on_use = [&seen](World&, ItemStack s, ObjectHandle user, const PointedThing& pt) {
      seen.lines.push_back("wand " + user.player_name() + " " + pos_to_string(pt.under));
      s.set_wear(s.wear() + 100);
      return std::optional<ItemStack>(s);
    };
    // Logs whether the pointed thing really has type `nothing`, and returns an empty optional
    // where on_use returns a stack.
    wand.on_secondary_use = [&seen](World&, ItemStack, ObjectHandle, const PointedThing& pt) {
      seen.lines.push_back(pt.type == PointedThing::Type::nothing ? "wand air" : "wand ?");
      return std::optional<ItemStack>();
    };
    l.register_craftitem("wand", wand);

    EntityTypeDef dummy;
    dummy.factory = [&seen] { return std::make_unique<Dummy>(seen); };
    l.register_entity("dummy", dummy);

    // Returning true marks the submission as handled and stops the chain. Only the form "stop"
    // does so, and the second callback below then gets no call for it.
    l.register_on_player_receive_fields(
        [&seen](World&, ObjectHandle p, const std::string& form, const Fields& fields) {
          std::string line = "fields1 " + p.player_name() + " " + form;
          for (auto& [k, v] : fields) line += " " + k + "=" + v;
          seen.lines.push_back(line);
          return form == "stop";
        });
    // Registered second, so it runs second. It always returns false, which still leaves the
    // submission accepted.
    l.register_on_player_receive_fields(
        [&seen](World&, ObjectHandle, const std::string& form, const Fields&) {
          seen.lines.push_back("fields2 " + form);
          return false;
        });
  };
}

class ClientTest : public ::testing::Test {
 protected:
  // The floor is laid before the player is made. The assignment to `sam` replaces the client built
  // by the member initializer, which is there because Client has no default constructor.
  ClientTest() : tw(ptest::options(game(seen))) {
    floor(tw);
    sam = ptest::player(tw, "sam");
  }
  // Replaces whatever is in the selected slot, so each call starts from a known stack with no wear
  // or count left over from earlier steps.
  void wield(const std::string& item) { sam.object().set_wielded_item(ItemStack::parse(item)); }
  // Declaration order matters: `tw` is built from callbacks that refer to `seen`, and `sam` is
  // built from `tw`. Destruction runs in reverse, so the log is still alive while the world goes
  // away.
  Seen seen;
  test::TestWorld tw;
  Client sam = Client(tw.w(), "sam");
};

// ---- the refusals ----

TEST_F(ClientTest, EveryActionIsRefusedWhenTheServerMustRefuseIt) {
  // Two objects on either side of the reach limit: the one at z = 9 is refused for distance, while
  // the one at z = 2 is near enough for the privilege check to be what refuses it.
  ObjectHandle far = tw.w().spawn_entity({0, 1, 9}, "t:dummy");
  ObjectHandle near = tw.w().spawn_entity({0, 1, 2}, "t:dummy");
  ASSERT_TRUE(far.valid() && near.valid());
  using Act = std::function<ActionResult(Client&, Pos)>;
  // The claimed item is fixed in the action and the item really held comes from the table row.
  // "dig unwielded" claims test:pick while holding test:dirt, and that mismatch is what gets
  // refused.
  const Act dig = [](Client& c, Pos p) { return c.dig(p, "test:pick"); };
  const Act place = [](Client& c, Pos p) { return c.place(p, p + Pos{0, 1, 0}, "test:stone"); };
  const Act use = [](Client& c, Pos p) {
    return c.use(ptest::node_pointed(p, p + Pos{0, 1, 0}), "test:stone");
  };
  const Act punch = [](Client& c, Pos p) { return c.punch_node(p); };
  const Act click = [](Client& c, Pos p) { return c.right_click_node(p, p + Pos{0, 1, 0}); };
  // The object actions ignore the position they are given. Their rows still carry a target so that
  // the loop has cells to compare before and after.
  const Act hit_far = [&](Client& c, Pos) { return c.punch_object(far.id()); };
  const Act click_far = [&](Client& c, Pos) { return c.right_click_object(far.id()); };
  const Act hit_near = [&](Client& c, Pos) { return c.punch_object(near.id()); };
  // One row per refusal. `violation` and `punched` describe the side effects allowed despite the
  // refusal; a row with neither must leave the log empty.
  struct Case {
    const char* what;
    Act act;
    Pos target;
    const char* wielded;
    bool interact;
    const char* message;
    std::optional<Pos> violation;  // where the protection violation is reported
    const char* punched;           // the node a dig punched before it was refused
  };
  // `out` has x = 4 and so is protected as well as too far. Its rows expect "out of reach" and no
  // violation, which fixes the order: reach is checked before protection. `prot_above` is the cell
  // a node placed on top of `prot` would fill, so placing reports the violation there, while
  // digging reports `prot` itself.
  const Pos in{0, 0, 2}, out{4, 0, 4}, prot{3, 0, 0}, prot_above{3, 1, 0};
  const std::vector<Case> cases = {
      {"dig far", dig, out, "test:pick", true, "out of reach", {}, nullptr},
      {"dig unwielded", dig, in, "test:dirt", true, "not wielded", {}, nullptr},
      {"dig no interact", dig, in, "test:pick", false, "missing privilege: interact", {}, nullptr},
      {"dig protected", dig, prot, "test:pick", true, "protected", prot, "test:stone"},
      {"place far", place, out, "test:stone", true, "out of reach", {}, nullptr},
      {"place unwielded", place, in, "", true, "not wielded", {}, nullptr},
      {"place no interact",
       place,
       in,
       "test:stone",
       false,
       "missing privilege: interact",
       {},
       nullptr},
      {"place protected", place, prot, "test:stone", true, "protected", prot_above, nullptr},
      {"use far", use, out, "test:stone", true, "out of reach", {}, nullptr},
      {"use unwielded", use, in, "test:pick", true, "not wielded", {}, nullptr},
      {"use no interact", use, in, "test:stone", false, "missing privilege: interact", {}, nullptr},
      {"punch far", punch, out, "", true, "out of reach", {}, nullptr},
      {"punch no interact", punch, in, "", false, "missing privilege: interact", {}, nullptr},
      {"click far", click, out, "test:stone", true, "out of reach", {}, nullptr},
      {"click no interact", click, in, "", false, "missing privilege: interact", {}, nullptr},
      {"click protected", click, prot, "test:stone", true, "protected", prot_above, nullptr},
      {"hit far", hit_far, in, "", true, "out of reach", {}, nullptr},
      {"click object far", click_far, in, "", true, "out of reach", {}, nullptr},
      {"hit no interact", hit_near, in, "", false, "missing privilege: interact", {}, nullptr},
      {"dig air", dig, {0, 3, 1}, "test:pick", true, "not pointable", {}, nullptr},
      {"dig unloaded", dig, {0, 400, 0}, "test:pick", true, "not loaded", {}, nullptr},
  };
  // The rows share one world and one player, so each pass sets the log, the wielded item and the
  // privilege again. The grant is repeated because the row before may have revoked it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.lines.clear();
    wield(c.wielded);
    if (c.interact)
      tw.w().grant_privilege("sam", "interact");
    else
      tw.w().revoke_privilege("sam", "interact");
    // Both cells are remembered because the actions change different ones: a dig would empty the
    // target, a placement would fill the cell above it.
    std::string before = tw.name_at(c.target), above = tw.name_at(c.target + Pos{0, 1, 0});
    ActionResult r = c.act(sam, c.target);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(tw.name_at(c.target), before);
    EXPECT_EQ(tw.name_at(c.target + Pos{0, 1, 0}), above);
    // A refused action must cost nothing: no wear on the tool and no item taken from the stack.
    EXPECT_EQ(sam.object().get_wielded_item(), ItemStack::parse(c.wielded));
    // The punch comes before the violation. For "dig protected" the log must be "punch hook
    // test:stone" followed by the violation at {3,0,0}, since a dig punches first and asks about
    // protection afterwards.
    std::vector<std::string> expect;
    if (c.punched) expect.push_back(std::string("punch hook ") + c.punched);
    if (c.violation) expect.push_back("violation sam " + pos_to_string(*c.violation));
    EXPECT_EQ(seen.lines, expect);
  }
}

// The player check comes before the action's own checks: submitting to "x", which was never shown,
// answers "no such player" and not "window not open".
TEST_F(ClientTest, ActionsOfAPlayerThatLeftAreRefused) {
  Client gone = tw.client("nobody");
  EXPECT_EQ(gone.dig({0, 0, 1}).message, "no such player");
  EXPECT_EQ(gone.chat("hi").message, "no such player");
  EXPECT_EQ(gone.select_slot(0).message, "no such player");
  EXPECT_EQ(gone.submit_window("x", {}).message, "no such player");
}

// ---- acting ----

TEST_F(ClientTest, DigRemovesTheNodeGivesTheDropAndWearsTheTool) {
  wield("test:pick");
  ASSERT_TRUE(sam.dig({0, 0, 1}, "test:pick"));
  EXPECT_EQ(tw.name_at({0, 0, 1}), "air");
  Inventory* inv = sam.object().get_inventory();
  EXPECT_TRUE(inv->contains_item("main", ItemStack("test:stone")));
  // The pick's maximum level is one above the stone's: three times the uses.
  EXPECT_EQ(sam.object().get_wielded_item().wear(), 65536 / 90);
}

// Reach and wielding are fine here, so the refusal comes from the tool's groups. The wear stays 0
// because a failed dig is not charged.
TEST_F(ClientTest, ATheToolThatCannotDigTheNodeDoesNotDigIt) {
  wield("test:pick");
  tw.set({0, 0, 1}, "test:dirt");  // crumbly: the pick only digs cracky
  EXPECT_EQ(sam.dig({0, 0, 1}).message, "cannot dig");
  EXPECT_EQ(tw.name_at({0, 0, 1}), "test:dirt");
  EXPECT_EQ(sam.object().get_wielded_item().wear(), 0);
}

// The stored state comes from the direction above to under. For the side it is (0,1,2) - (0,1,1) =
// (0,0,1); on the floor it is (0,-1,0), giving 1; under the block it is (0,1,0), giving 0.
TEST_F(ClientTest, PlaceFacesTheWallItIsPlacedAgainst) {
  wield("test:torch 5");
  tw.set({0, 1, 2}, "test:stone");
  struct Case {
    Pos under, above;
    uint8_t state;
  };
  // Against the side of the block at (0,1,2), on the floor, and under the block.
  const std::vector<Case> cases = {
      {{0, 1, 2}, {0, 1, 1}, uint8_t(dir_to_wallmounted({0, 0, 1}))},
      {{1, 0, 1}, {1, 1, 1}, 1},
      {{0, 1, 2}, {0, 0, 2}, 0},
  };
  for (const Case& c : cases) {
    // Needed for the last row, whose `above` cell {0,0,2} is part of the floor and must be emptied
    // before a torch can go there.
    tw.set(c.above, "air");
    ASSERT_TRUE(sam.place(c.under, c.above, "test:torch")) << pos_to_string(c.above);
    EXPECT_EQ(tw.name_at(c.above), "test:torch");
    EXPECT_EQ(tw.w().get_node(c.above).state, c.state) << pos_to_string(c.above);
  }
  // Three torches were placed from a stack of five, leaving two.
  EXPECT_EQ(sam.object().get_wielded_item(), ItemStack("test:torch", 2));
  // The two cells are two apart, so `above` is not a neighbour of `under` and no face lies between
  // them.
  EXPECT_EQ(sam.place({0, 1, 2}, {0, 3, 2}).message, "bad face");
}

// The button takes the first click, so nothing is placed at {0,2,1}. With sneak held the callback
// is skipped and the stone goes there, leaving the log at its single line.
TEST_F(ClientTest, RightClickRunsTheNodeCallbackUnlessSneaking) {
  tw.set({0, 1, 1}, "t:button");
  wield("test:stone 3");
  ASSERT_TRUE(sam.right_click_node({0, 1, 1}, {0, 1, 0}));
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"button sam test:stone 3"}));
  EXPECT_EQ(tw.name_at({0, 2, 1}), "air");
  PlayerControls sneak;
  sneak.sneak = true;
  ASSERT_TRUE(sam.set_controls(sneak));
  ASSERT_TRUE(sam.place({0, 1, 1}, {0, 2, 1}));
  EXPECT_EQ(tw.name_at({0, 2, 1}), "test:stone");
  EXPECT_EQ(seen.lines.size(), 1u);
}

TEST_F(ClientTest, UseCallsTheItemOrPunchesWithoutOne) {
  wield("t:wand");
  ASSERT_TRUE(sam.use(ptest::node_pointed({0, 0, 1}, {0, 1, 1}), "t:wand"));
  EXPECT_EQ(sam.object().get_wielded_item().wear(), 100);
  // No target is passed; the action itself supplies a pointed thing of type `nothing`, which the
  // wand logs as "wand air".
  ASSERT_TRUE(sam.secondary_use("t:wand"));
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"wand sam " + pos_to_string(Pos{0, 0, 1}), "wand air"}));
  wield("");
  EXPECT_EQ(sam.secondary_use().message, "nothing to use");
}

// Punching an object does not run the node punch hook: the log holds just the two lines from the
// dummy. A player's own object is refused as a target, as is an id that no object has.
TEST_F(ClientTest, PunchingAndClickingObjects) {
  ObjectHandle d = tw.w().spawn_entity({0, 1, 2}, "t:dummy");
  wield("test:pick");
  ASSERT_TRUE(sam.punch_object(d.id()));
  ASSERT_TRUE(sam.right_click_object(d.id()));
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"punched 4 by sam with test:pick", "clicked by sam"}));
  EXPECT_EQ(sam.punch_object(sam.object().id()).message, "cannot point at yourself");
  EXPECT_EQ(sam.punch_object(9999).message, "no such object");
}

// The order inside a dig is the node's on_punch, then the global hook, then the check of the tool.
// The gong therefore logs both lines although its dig fails.
TEST_F(ClientTest, DigBeginsWithAPunchOfTheNode) {
  tw.set({0, 1, 1}, "t:gong");
  wield("test:pick");
  // The gong cannot be dug, but the dig's punch reached it.
  EXPECT_EQ(sam.dig({0, 1, 1}, "test:pick").message, "cannot dig");
  ASSERT_TRUE(sam.dig({0, 0, 1}, "test:pick"));
  EXPECT_EQ(tw.name_at({0, 0, 1}), "air");
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"gong sam", "punch hook t:gong", "punch hook test:stone"}));
}

// The first check passes on the bubble, the punch turns it into air, and the dig then looks at the
// cell again and finds nothing pointable. Working from the earlier reading could hand out a drop
// for a node that is already gone.
TEST_F(ClientTest, DigOfANodeItsPunchChangedDigsWhatIsThereNow) {
  tw.set({0, 1, 1}, "t:bubble");
  wield("test:pick");
  EXPECT_EQ(sam.dig({0, 1, 1}, "test:pick").message, "not pointable");
  EXPECT_EQ(tw.name_at({0, 1, 1}), "air");
  Inventory* inv = sam.object().get_inventory();
  EXPECT_FALSE(inv->contains_item("main", ItemStack("t:bubble")));
}

TEST_F(ClientTest, PunchNodeRunsTheNodeThenTheGlobalHooks) {
  tw.set({0, 1, 1}, "t:gong");
  ASSERT_TRUE(sam.punch_node({0, 1, 1}));
  ASSERT_TRUE(sam.punch_node({0, 0, 1}));
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"gong sam", "punch hook t:gong", "punch hook test:stone"}));
}

// ---- windows ----

TEST_F(ClientTest, StoredNodeWindowOpensOnRightClickAndOnlyItsOpenerSubmitsToIt) {
  tw.set({1, 1, 1}, "t:chest");
  tw.set({-1, 1, 1}, "t:chest");
  ASSERT_TRUE(sam.right_click_node({1, 1, 1}, {1, 2, 1}));
  const OutboxEntry* win = tw.w().outbox().last_window("sam");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->a, node_window_name({1, 1, 1}));
  EXPECT_EQ(win->b, "size[8,9]list[context;main;0,0;8,4;]");

  const Fields fields = {{"zeta", "1"}, {"alpha", "2"}, {"mid", "3"}};
  ASSERT_TRUE(sam.submit_window(node_window_name({1, 1, 1}), fields));
  EXPECT_EQ(sam.submit_window(node_window_name({-1, 1, 1}), fields).message, "window not open");
  Client kim = ptest::player(tw, "kim");
  EXPECT_EQ(kim.submit_window(node_window_name({1, 1, 1}), fields).message, "window not open");
  // A quit is delivered to the chest before the window closes, hence the "quit=true" line in the
  // log; the next submission finds the window closed.
  ASSERT_TRUE(sam.submit_window(node_window_name({1, 1, 1}), {{"quit", "true"}}));
  EXPECT_EQ(sam.submit_window(node_window_name({1, 1, 1}), fields).message, "window not open");
  std::string at = pos_to_string(Pos{1, 1, 1});
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"chest " + at + " nodemeta:1,1,1 sam zeta=1 alpha=2 mid=3",
                                      "chest " + at + " nodemeta:1,1,1 sam quit=true"}));
}

// "t:menu" reaches both callbacks in order of registration, while "stop" ends at the first one.
// Both submissions succeed, so nobody needs to handle a form for it to be accepted.
TEST_F(ClientTest, OtherSubmissionsGoToTheWindowCallbacksInOrderUntilHandled) {
  tw.w().show_window("sam", "t:menu", "size[2,2]");
  ASSERT_TRUE(sam.submit_window("t:menu", {{"b", "2"}, {"a", "1"}}));
  tw.w().show_window("sam", "stop", "size[2,2]");
  ASSERT_TRUE(sam.submit_window("stop", {}));
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"fields1 sam t:menu b=2 a=1", "fields2 t:menu",
                                                  "fields1 sam stop"}));
}

TEST_F(ClientTest, OnlyTheWindowShownLastAndStillOpenTakesSubmissions) {
  World& w = tw.w();
  Client kim = ptest::player(tw, "kim");
  // Unlike the refusal table, these steps build on each other: whatever `before` shows or closes
  // stays in force for later steps, so they cannot be reordered.
  struct Step {
    std::function<void()> before;
    std::string formname;
    bool taken;
  };
  const std::vector<Step> steps = {
      {[] {}, "t:menu", false},  // never shown
      {[] {}, "", true},         // the inventory window
      {[&] { w.show_window("sam", "t:menu", "size[2,2]"); }, "t:menu", true},
      {[] {}, "t:menu", true},                                                    // still open
      {[&] { w.show_window("kim", "t:other", "size[2,2]"); }, "t:other", false},  // not to sam
      {[&] { w.show_window("sam", "t:other", "size[2,2]"); }, "t:menu", false},   // replaced
      {[] {}, "t:other", true},
      {[&] { w.close_window("sam", "t:other"); }, "t:other", false},  // closed by the game
      {[&] { w.show_window("sam", "t:menu", "size[2,2]"); }, "t:menu", true},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].before();
    seen.lines.clear();
    ActionResult r = sam.submit_window(steps[i].formname, {{"k", "v"}});
    EXPECT_EQ(bool(r), steps[i].taken) << i << " " << r.message;
    // Checks that the answer and the effect agree: a refused submission reaches no callback, and
    // an accepted one reaches at least one.
    EXPECT_EQ(!seen.lines.empty(), steps[i].taken) << i;
  }
  // A quit closes it.
  ASSERT_TRUE(sam.submit_window("t:menu", {{"quit", "true"}}));
  EXPECT_EQ(sam.submit_window("t:menu", {{"k", "v"}}).message, "window not open");
  EXPECT_TRUE(sam.submit_window("", {{"quit", "true"}}));
  EXPECT_TRUE(sam.submit_window("", {{"k", "v"}})) << "the inventory window never closes";
}

// Reach is checked again at each submission, not just when the window is opened, so a player
// cannot keep using a chest after walking away.
TEST_F(ClientTest, ANodeWindowTakesSubmissionsOnlyWithinReach) {
  tw.set({1, 1, 1}, "t:chest");
  ASSERT_TRUE(sam.right_click_node({1, 1, 1}, {1, 2, 1}));
  const std::string name = node_window_name({1, 1, 1});
  ASSERT_TRUE(sam.submit_window(name, {{"near", "1"}}));
  ASSERT_TRUE(sam.move_to({30, 1, 30}));
  // Empties the outbox so that the close counted below can only come from the refused submission.
  tw.w().outbox().clear();
  EXPECT_EQ(sam.submit_window(name, {{"far", "1"}}).message, "out of reach");
  std::vector<const OutboxEntry*> closes = tw.w().outbox().of_kind(OutboxEntry::Kind::window_close);
  ASSERT_EQ(closes.size(), 1u) << "its window closes";
  EXPECT_EQ(closes[0]->player, "sam");
  EXPECT_EQ(closes[0]->a, name);
  // Coming back within reach does not reopen the window: the refusal closed it on the server too,
  // and the chest must be right-clicked again.
  ASSERT_TRUE(sam.move_to({1, 1, 0}));
  EXPECT_EQ(sam.submit_window(name, {{"back", "1"}}).message, "window not open");
  std::string at = pos_to_string(Pos{1, 1, 1});
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"chest " + at + " nodemeta:1,1,1 sam near=1"}));
}

// No window "f" is open during the loop, yet the answers are about size, so the bounds are checked
// before the open window. Each case is one past its limit, for example 4097 fields, while a value
// of exactly 65536 characters is accepted at the end.
TEST_F(ClientTest, OversizedSubmissionsAreRefused) {
  struct Case {
    std::string formname;
    Fields fields;
    const char* message;
  };
  const std::vector<Case> cases = {
      {std::string(WINDOW_FIELD_NAME_MAX + 1, 'f'), {}, "form name too long"},
      {"f", Fields(WINDOW_FIELDS_MAX + 1, {"k", "v"}), "too many fields"},
      {"f", {{std::string(WINDOW_FIELD_NAME_MAX + 1, 'k'), "v"}}, "field too long"},
      {"f", {{"k", std::string(WINDOW_FIELD_VALUE_MAX + 1, 'v')}}, "field too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(sam.submit_window(c.formname, c.fields).message, c.message);
  EXPECT_TRUE(seen.lines.empty());
  tw.w().show_window("sam", "f", "size[2,2]");
  EXPECT_TRUE(sam.submit_window("f", {{"k", std::string(WINDOW_FIELD_VALUE_MAX, 'v')}}));
}

TEST_F(ClientTest, ShowAndCloseWindowsAndTheInventoryWindow) {
  World& w = tw.w();
  w.show_window("sam", "t:menu", "size[2,2]");
  EXPECT_EQ(sam.record()->open_form, "t:menu");
  w.close_window("sam", "t:menu");
  EXPECT_EQ(sam.record()->open_form, "");
  w.set_inventory_window("sam", "size[8,7.5]list[current_player;main;0,3.5;8,4;]");
  EXPECT_EQ(w.inventory_window("sam"), "size[8,7.5]list[current_player;main;0,3.5;8,4;]");
  // Setting the inventory window stores its text and tells the client, without opening or closing
  // a form, so the one close is from "t:menu".
  EXPECT_EQ(w.outbox().of_kind(OutboxEntry::Kind::window_close).size(), 1u);
  EXPECT_EQ(w.outbox().of_kind(OutboxEntry::Kind::inventory_window).size(), 1u);
}

// ---- the player's own state ----

TEST_F(ClientTest, SlotLookAndControls) {
  EXPECT_TRUE(sam.select_slot(7));
  EXPECT_EQ(sam.object().get_wield_index(), 7);
  EXPECT_EQ(sam.select_slot(8).message, "no such slot");  // the hotbar holds 8
  EXPECT_EQ(sam.select_slot(-1).message, "no such slot");
  // A quarter turn of yaw faces -x. The comparison allows a small error because the cosine of a
  // rounded pi / 2 is not exactly zero.
  ASSERT_TRUE(sam.look(std::numbers::pi / 2, 0));
  Vec3 d = sam.object().get_look_dir();
  EXPECT_NEAR(d.x, -1, 1e-9);
  EXPECT_NEAR(d.z, 0, 1e-9);
  EXPECT_EQ(sam.look(std::nan(""), 0).message, "bad direction");
  PlayerControls c;
  c.jump = true;
  ASSERT_TRUE(sam.set_controls(c));
  EXPECT_TRUE(sam.object().get_player_control().jump);
  EXPECT_EQ(sam.move_to({1e9, 0, 0}).message, "bad position");
}

// ---- chat ----

TEST(ClientChat, CommandsCheckEveryPrivilegeAndAnswerTheCaller) {
  // Declared before the world because the callbacks below hold references to it.
  std::vector<std::string> calls;
  test::TestWorld tw(ptest::options([&](Loader& l) {
    ChatCommandDef give;
    give.params = "<item>";
    give.privs = {"give", "interact"};
    give.func = [&](World&, const std::string& name, const std::string& param) {
      calls.push_back(name + " gives " + param);
      return std::make_pair(true, std::string("Given: ") + param);
    };
    l.register_chatcommand("give", give);
    ChatCommandDef quiet;
    quiet.func = [&](World&, const std::string&, const std::string&) {
      calls.push_back("quiet");
      return std::make_pair(true, std::string());
    };
    l.register_chatcommand("quiet", quiet);
    // Returning true swallows the message. Commands do not pass through here: the final list has
    // no "chat" line for any "/give".
    l.register_on_chat_message([&](World&, const std::string& name, const std::string& msg) {
      calls.push_back("chat " + name + ": " + msg);
      return msg == "secret";
    });
  }));
  World& w = tw.w();
  Client sam = ptest::player(tw, "sam");
  Client kim = ptest::player(tw, "kim");

  ActionResult r = sam.chat("/give test:stone 5");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(w.outbox().last_chat_to("sam"),
            "You don't have permission to run this command (missing privileges: give)");
  w.revoke_privilege("sam", "interact");
  // With both privileges gone the answer names both, where the one before named only "give": just
  // the missing ones are listed.
  sam.chat("/give x");
  EXPECT_EQ(w.outbox().last_chat_to("sam"),
            "You don't have permission to run this command (missing privileges: give, interact)");
  w.grant_privilege("sam", "interact");
  w.grant_privilege("sam", "give");
  // Spaces around the parameter are trimmed and the one inside it is kept, so the command receives
  // "test:stone 5".
  ASSERT_TRUE(sam.chat("/give   test:stone 5  "));
  EXPECT_EQ(w.outbox().last_chat_to("sam"), "Given: test:stone 5");
  // The count is taken first to show that a command returning an empty message sends the caller no
  // chat line at all.
  size_t lines = w.outbox().chats_to("sam").size();
  ASSERT_TRUE(sam.chat("/quiet"));
  EXPECT_EQ(w.outbox().chats_to("sam").size(), lines);
  EXPECT_FALSE(sam.chat("/nothing").ok);

  ASSERT_TRUE(sam.chat("secret"));
  // The line break becomes a space before the chat hook runs, as the logged "hello all" shows, so
  // one message cannot pose as two lines.
  ASSERT_TRUE(sam.chat("hello\nall"));
  EXPECT_EQ(w.outbox().last_chat_to("kim"), "<sam> hello all");
  w.revoke_privilege("sam", "shout");
  // The hook runs before the "shout" check: "again" appears in `calls` although it is refused and
  // kim receives nothing new.
  EXPECT_EQ(sam.chat("again").message, "missing privilege: shout");
  EXPECT_EQ(w.outbox().last_chat_to("kim"), "<sam> hello all");
  EXPECT_EQ(calls, (std::vector<std::string>{"sam gives test:stone 5", "quiet", "chat sam: secret",
                                             "chat sam: hello all", "chat sam: again"}));

  w.chat_send("kim", "just you");
  EXPECT_EQ(w.outbox().last_chat_to("kim"), "just you");
  EXPECT_NE(w.outbox().last_chat_to("sam"), "just you");
}

}  // namespace
}  // namespace engine
