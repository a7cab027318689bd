/*
 * Tests the armor bar from the stored value up to the HUD elements a player gets. Each test builds
 * its own world with the bar package, with or without the armor package, puts armor on through a
 * helper that also recomputes the record, and lets time run so that the bar's periodic step picks
 * the change up. Results are read from the bar's state, the player's HUD, the captured log and the
 * outgoing chat.
 */
#include "mods/bluvent/bluvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "mods/ferrovel/test_util.h"
#include "mods/sprock/sprock.h"

namespace {

using armor::test::ArmorWorld;

// A package between the armor package and the bar that takes a joining player's armor record
// away, as if the armor join had not run.
void record_thief(engine::Loader& l) {
  // Only "ghost" loses the record; other players keep theirs, so the same world serves the
  // ordinary tests.
  l.register_on_joinplayer([](engine::World& w, engine::ObjectHandle p) {
    if (p.player_name() == "ghost") armor::state(w).def.erase("ghost");
  });
}

struct HudWorld {
  explicit HudWorld(std::vector<std::pair<std::string, std::string>> settings = {},
                    bool with_armor = true)
      : tw(options(std::move(settings), with_armor)) {
    // Capture starts after the world is built, so log lines written while packages load are not
    // counted by errors().
    tw.w().log().start_capture();
  }
  static engine::test::TestWorldOptions options(
      std::vector<std::pair<std::string, std::string>> settings, bool with_armor) {
    engine::test::TestWorldOptions o;
    if (with_armor) {
      o.packages = armor::test::packages();
      o.packages.push_back({"thief", record_thief, {"ferrovel"}, {}, ""});
    } else {
      o.packages.push_back({"grundel", grundel::load, {}, {}, "mods/grundel"});
    }
    o.packages.push_back({"sprock", sprock::load, {}, {}, "mods/sprock"});
    // The optional dependencies on ferrovel and thief put the bar after both in load order, so its
    // join callback runs once the record has been made and, for "ghost", taken away again.
    o.packages.push_back(
        {"bluvent", bluvent::load, {"sprock"}, {"ferrovel", "thief"}, "mods/bluvent"});
    o.settings = std::move(settings);
    return o;
  }
  engine::World& w() { return tw.w(); }
  // The texts of the player's HUD text elements.
  std::vector<std::string> texts(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& [id, d] : w().player_record(name)->hud)
      if (d.type == "text") out.push_back(d.text);
    return out;
  }
  size_t elements(const std::string& name) { return w().player_record(name)->hud.size(); }
  // Writes the six armor slots to the player's inventory and to its detached mirror alike, then
  // recomputes the record. Slots past the given items are emptied, so an empty list takes
  // everything off. The player must have joined, as the record is used unchecked.
  void wear(const std::string& name, const std::vector<std::string>& items) {
    engine::Inventory& inv = w().player_record(name)->inventory;
    engine::Inventory* mirror =
        w().inventory(engine::InvLocation::of_detached(armor::mirror_name(name)));
    for (int i = 0; i < 6; ++i) {
      engine::ItemStack s =
          i < int(items.size()) ? engine::ItemStack::parse(items[i]) : engine::ItemStack();
      inv.set_stack("armor", i, s);
      mirror->set_stack("armor", i, s);
    }
    armor::set_player_armor(w(), w().player(name));
  }
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (const auto& e : w().log().captured())
      if (e.level == engine::LogLevel::error) out.push_back(e.text);
    return out;
  }
  engine::test::TestWorld tw;
};

TEST(ArmorBar, WorkedValues) {
  HudWorld h;
  struct Case {
    double wear, count;
    double value;
    int shown;
  };
  // Wear, count, stored value, shown value. For {65534, 1}: (262140 - 65534) / 262140 is about
  // 0.75, times 25 for one piece of four gives 18.7501, shown as 19. Five pieces are measured
  // against five, so {0, 5} is 100, while {0, 6} works out at 150 and is cut to 100.
  const std::vector<Case> cases = {
      {0, 4, 100, 100},        {0, 2, 50, 50},          {0, 3, 75, 75},   {131070, 4, 50, 50},
      {1000, 4, 99.6185, 100}, {65534, 1, 18.7501, 19}, {0, 5, 100, 100}, {0, 0, 0, 0},
      {0, 6, 100, 100},  // non-armor items fill the slots: kept at the bar's maximum
  };
  for (const auto& c : cases) {
    // No player needs to join here, since the value is stored by name alone.
    bluvent::set_armor(h.w(), "sam", c.wear, c.count);
    const double v = bluvent::state(h.w()).armor["sam"];
    EXPECT_NEAR(v, c.value, 1e-3) << c.wear << " " << c.count;
    EXPECT_EQ(bluvent::shown_value(v), c.shown) << c.wear << " " << c.count;
  }
}

TEST(ArmorBar, HiddenWhileNothingIsWornShownAt25WithOnePiece) {
  HudWorld h;
  h.tw.add_player("sam");
  EXPECT_EQ(h.elements("sam"), 0u);
  // 1.2 s is longer than the bar's 1 s tick, so at least one update falls inside the wait.
  h.tw.run_for(1.2);
  EXPECT_EQ(h.elements("sam"), 0u);
  h.wear("sam", {"ferrovel:helmet_steel"});
  h.tw.run_for(1.2);
  EXPECT_EQ(h.texts("sam"), std::vector<std::string>{"Armor: 25%"});
  EXPECT_EQ(h.elements("sam"), 3u);
  // Wear lowers it at the next update: 4 pieces with a summed wear of 131070.
  h.wear("sam", {"ferrovel:helmet_steel 1 65535", "ferrovel:chestplate_steel 1 65535",
                 "ferrovel:leggings_steel", "ferrovel:boots_steel"});
  h.tw.run_for(1.2);
  EXPECT_EQ(h.texts("sam"), std::vector<std::string>{"Armor: 50%"});
  h.wear("sam", {});
  h.tw.run_for(1.2);
  EXPECT_EQ(h.elements("sam"), 0u);
  EXPECT_TRUE(h.errors().empty());
}

TEST(ArmorBar, NoBarWithDamageOff) {
  HudWorld h(std::vector<std::pair<std::string, std::string>>{{"enable_damage", "false"}});
  h.tw.add_player("sam");
  h.wear("sam", {"ferrovel:helmet_steel"});
  h.tw.run_for(2.5);
  EXPECT_EQ(h.elements("sam"), 0u);
  // With damage off the join never sets up a bar, yet it still marks the player active, as that
  // step lies outside the damage check.
  EXPECT_TRUE(sprock::state(h.w()).players.empty());
  EXPECT_TRUE(bluvent::state(h.w()).player_active["sam"]);
}

TEST(ArmorBar, ErrorLineAtAJoinWithoutRecordNoneAfterLeaving) {
  HudWorld h;
  h.tw.add_player("ghost");
  EXPECT_EQ(h.errors(),
            std::vector<std::string>{
                "[bluvent] Call to bluvent.get_armor in custom_hud returned with false!"});
  h.tw.run_for(1.2);
  // The armor package's recompute made the record by now; take it away once more.
  armor::state(h.w()).def.erase("ghost");
  // Exactly one failing update may fall in this wait, as a second would add a third line.
  h.tw.run_for(1.2);
  ASSERT_EQ(h.errors().size(), 2u);
  EXPECT_EQ(h.errors()[1],
            "[bluvent] Call to bluvent.get_armor in globalstep returned with false!");
  h.w().players().leave("ghost");
  // Clears the two earlier lines, so any error found below was logged after the leave.
  h.w().log().clear_capture();
  h.tw.run_for(2.5);
  EXPECT_TRUE(h.errors().empty());
  EXPECT_FALSE(bluvent::state(h.w()).player_active["ghost"]);
}

TEST(ArmorBar, VersionCheckWithoutTheArmorPackage) {
  HudWorld h({}, false);
  h.tw.add_player("sam");
  const uint64_t mark = h.w().outbox().mark();
  // Long enough for the check one step after load and the message 2 s after that.
  h.tw.run_for(2.5);
  std::vector<std::string> chat;
  for (const auto* e : h.w().outbox().entries_since(mark))
    if (e->kind == engine::OutboxEntry::Kind::chat) chat.push_back(e->a);
  EXPECT_EQ(chat, std::vector<std::string>{"#Lantivar: Please update your version of ferrovel"});
  EXPECT_FALSE(bluvent::state(h.w()).HUD_SHOW_ARMOR);
  HudWorld with;
  with.tw.run_for(2.5);
  EXPECT_TRUE(bluvent::state(with.w()).HUD_SHOW_ARMOR);
}

}  // namespace
