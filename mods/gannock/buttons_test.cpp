/*
 * Presses the toolbar buttons as a client would, by submitting a form field with the button's
 * name, and compares the chat lines and sounds sent with the change in the world. The fixture
 * joins one player with a known position, inventory and time of day. A press reads just the outbox
 * entries made after its own mark, so earlier messages do not mix in. The later tests cover the
 * toolbar's order, the trash slot and who is given the registered privileges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/server/outbox.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"

namespace {

using engine::OutboxEntry;
using gannock::test::Kit;

void kit_items(engine::Loader& l) {
  gannock::test::item(l, "kit:a", "Item A");
}

class GannockButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three different coordinates, one of them fractional and one negative, so that a swapped or
    // rounded value would show in the home message.
    k.join("sam", {3, 4.5, -2});
    k.inv("sam").set_stack("main", 0, engine::ItemStack("kit:a", 5));
    // The last of the 32 slots, so that clearing is seen to reach the end of the list.
    k.inv("sam").set_stack("main", 31, engine::ItemStack("kit:a", 1));
    // Noon differs from both button times, 0.25 and 0.875, so either press is visible.
    k.w().set_time_of_day(0.5);
  }
  // What pressing the button sent the player: chat lines and sounds.
  struct Sent {
    std::vector<std::string> chats, sounds;
  };
  // Sends the button as a field and sorts the resulting outbox entries into chats and sounds. Chat
  // to other players is skipped, but a sound addressed to anyone except sam fails the test.
  Sent press(const std::string& button) {
    // Taken before the submit, so that the join and earlier presses are left out.
    uint64_t mark = k.w().outbox().mark();
    k.submit("sam", {{button, "1"}});
    Sent s;
    for (const OutboxEntry* e : k.w().outbox().entries_since(mark)) {
      if (e->kind == OutboxEntry::Kind::chat && e->player == "sam") s.chats.push_back(e->a);
      if (e->kind == OutboxEntry::Kind::sound_play) {
        EXPECT_EQ(e->player, "sam");
        EXPECT_DOUBLE_EQ(e->gain, 1.0);
        s.sounds.push_back(e->a);
      }
    }
    return s;
  }
  Kit k{kit_items};
};

TEST_F(GannockButtons, EachButtonNeedsItsPrivilege) {
  using V = std::vector<std::string>;
  const std::string no_home = "You don't have the \"home\" privilege!";
  const std::string no_time = "You don't have the settime privilege!";
  const std::string no_clear =
      "This button has been disabled outside of creative mode to prevent accidental inventory "
      "trashing.\nUse the trash slot instead.";
  struct Case {
    const char* button;
    const char* priv;
    V refused, done, done_sounds;
  };
  // Each row holds the button, the privilege it needs, the chat when refused, and the chat and
  // sounds when it works.
  const std::vector<Case> cases{
      {"home_gui_set", "home", {no_home}, {"Home position set to: (3,4.5,-2)"}, {"dingdong"}},
      {"home_gui_go", "home", {no_home}, {}, {"teleport"}},
      {"misc_set_day", "settime", {no_time}, {"Time of day set to 6am"}, {"birds"}},
      {"misc_set_night", "settime", {no_time}, {"Time of day set to 9pm"}, {"owl"}},
      {"clear_inv", "creative", {no_clear}, {"Inventory Cleared!"}, {"trash_all"}},
  };
  // Presses each button without and then with its privilege. The end of the loop puts everything
  // back, so each row starts from the state of SetUp and its checks for "nothing happened" mean
  // something.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Sent refused = press(c.button);
    EXPECT_EQ(refused.chats, c.refused);
    EXPECT_TRUE(refused.sounds.empty());
    // Nothing happened.
    EXPECT_FALSE(k.ps("sam").home_pos);
    EXPECT_DOUBLE_EQ(k.w().time_of_day(), 0.5);
    EXPECT_EQ(k.inv("sam").get_stack("main", 0).to_string(), "kit:a 5");

    k.w().grant_privilege("sam", c.priv);
    Sent done = press(c.button);
    // For home_gui_go both expectations apply without a home: the one set by the first row has
    // been reset, so there is a sound, no chat line and no move.
    EXPECT_EQ(done.chats, c.done);
    EXPECT_EQ(done.sounds, c.done_sounds);
    // Taken away again so that the "home" from one row cannot let the next row's first press
    // through.
    k.w().revoke_privilege("sam", c.priv);
    k.ps("sam").home_pos.reset();
    k.w().set_time_of_day(0.5);
    k.inv("sam").set_stack("main", 0, engine::ItemStack("kit:a", 5));
  }
}

// Looks at the effects themselves, with the privileges held throughout. The order matters: home is
// set first, then the player is moved away, so going home has a distance to cover.
TEST_F(GannockButtons, ActionsDoWhatTheySay) {
  engine::ObjectHandle sam = k.w().player("sam");
  k.w().grant_privilege("sam", "home");
  k.w().grant_privilege("sam", "settime");
  press("home_gui_set");
  ASSERT_TRUE(k.ps("sam").home_pos);
  EXPECT_EQ(*k.ps("sam").home_pos, (engine::Vec3{3, 4.5, -2}));
  sam.set_pos({0, 1, 0});
  press("home_gui_go");
  EXPECT_EQ(sam.get_pos(), (engine::Vec3{3, 4.5, -2}));
  press("misc_set_day");
  EXPECT_DOUBLE_EQ(k.w().time_of_day(), 0.25);
  press("misc_set_night");
  EXPECT_DOUBLE_EQ(k.w().time_of_day(), 0.875);
  // Uses the setting in place of the privilege, the other way clear_inventory accepts a player as
  // creative.
  k.w().settings().set_bool("creative_mode", true);
  press("clear_inv");
  EXPECT_TRUE(k.inv("sam").is_empty("main"));
  // Emptying must not shrink the list.
  EXPECT_EQ(k.inv("sam").get_size("main"), 32);
}

// The seven standard buttons, then the waypoints page's.
TEST_F(GannockButtons, TheToolbarHoldsItsButtonsInOrder) {
  std::vector<std::string> names;
  // Name and image are joined so that one comparison checks both along with the order.
  for (const auto& b : gannock::state(k.w()).buttons) names.push_back(b.name + " " + b.image);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "craft qz_craft_icon.png", "craftguide qz_craftguide_icon.png",
                       "home_gui_set qz_strund_icon.png", "home_gui_go qz_gohome_icon.png",
                       "misc_set_day qz_sun_icon.png", "misc_set_night qz_moon_icon.png",
                       "clear_inv qz_trash_icon.png", "waypoints qz_waypoints_icon.png"}));
  // The lite window shows craft, craft guide and clear.
  Kit lite(kit_items, {{"gannock_lite", "true"}});
  lite.join("ann");
  std::vector<std::string> shown;
  for (const auto& e : engine::test::form_elements(lite.window("ann"), "tooltip"))
    shown.push_back(e.text(0) + ": " + e.text(1));
  // Compares the first three tooltips, which come from the toolbar; later ones in the window are
  // not looked at.
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
            (std::vector<std::string>{"craft: Crafting Grid", "craftguide: Crafting Guide",
                                      "clear_inv: Clear inventory"}));
  // Looks for the button element too, since a missing tooltip alone would not show that the button
  // is gone.
  EXPECT_FALSE(gannock::test::has_element(lite.window("ann"), "image_button", 3, "home_gui_set"));
}

// Uses a player without creative or any granted privilege, because the slot is open to everyone.
TEST_F(GannockButtons, TrashSwallowsWhatIsPutIn) {
  k.join("bob");
  k.inv("bob").set_stack("main", 2, engine::ItemStack("kit:a", 7));
  uint64_t mark = k.w().outbox().mark();
  engine::InvEnd from{engine::InvLocation::of_player(""), "main", 2};
  engine::InvEnd trash{engine::InvLocation::of_detached("trash"), "main", 0};
  EXPECT_TRUE(k.client("bob").move_item(from, trash));
  EXPECT_TRUE(k.inv("bob").get_stack("main", 2).empty());
  // The move succeeded and yet the slot is empty: on_put cleared it after the stack arrived.
  EXPECT_TRUE(k.w().inventory(trash.loc)->is_empty("main"));
  std::vector<std::string> sounds;
  for (const OutboxEntry* e : k.w().outbox().entries_since(mark))
    if (e->kind == OutboxEntry::Kind::sound_play) sounds.push_back(e->a);
  // One put makes exactly one sound.
  EXPECT_EQ(sounds, std::vector<std::string>{"trash"});
  // Nothing to take back out.
  EXPECT_FALSE(k.client("bob").move_item(trash, from));
}

// Both privileges are registered with give_to_singleplayer off, so solo has neither. The admin's
// list is the counter-check: without it the test would also pass if they had never been
// registered.
TEST(GannockPrivileges, RegisteredButNotGivenToSinglePlayers) {
  Kit k(kit_items, {{"singleplayer", "true"}, {"name", "admin"}});
  k.join("solo");
  const auto privs = k.w().privileges("solo");
  EXPECT_EQ(std::count(privs.begin(), privs.end(), "creative"), 0);
  EXPECT_EQ(std::count(privs.begin(), privs.end(), "qz_full"), 0);
  // The server admin holds every registered privilege: both are among them.
  const auto all = k.w().privileges("admin");
  EXPECT_EQ(std::count(all.begin(), all.end(), "creative"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "qz_full"), 1);
}

}  // namespace
