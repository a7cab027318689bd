/*
 * Runs the HUD bars in a test world with two registered types and compares the elements in the
 * player's record after each call. The cases cover drawing, hiding, calls that must be ignored,
 * and the text format on its own.
 */
#include "mods/sprock/sprock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/server/players.h"
#include "engine/testing/fixture.h"

namespace {

void bars(engine::Loader& l) {
  sprock::register_hudbar(l, "health", 0xFF0000, "Health", {"h_icon.png", "h_bar.png"}, 20, 20,
                          false, "%s: %d/20");
  // "%x" is no placeholder, so it must come through as plain text.
  sprock::register_hudbar(l, "armor", 0xFFFFFF, "Armor", {"a_icon.png", "a_bar.png"}, 0, 100, true,
                          "%s: %d%% %x");
}

struct BarWorld {
  BarWorld() : tw(options()) {}
  static engine::test::TestWorldOptions options() {
    engine::test::TestWorldOptions o;
    o.packages = {{"sprock", sprock::load, {}, {}, "mods/sprock"},
                  {"bars", bars, {"sprock"}, {}, ""}};
    return o;
  }
  // The texts come in the order of the record's HUD elements, which the expected lists rely on.
  std::vector<std::string> texts(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& [id, d] : tw.w().player_record(name)->hud)
      if (d.type == "text") out.push_back(d.text);
    return out;
  }
  engine::test::TestWorld tw;
};

TEST(HudBars, FiveFunctionsDrawHudElements) {
  BarWorld b;
  engine::World& w = b.tw.w();
  engine::ObjectHandle sam = b.tw.add_player("sam");
  sprock::init_hudbar(w, sam, "health", 17, std::nullopt, false);
  sprock::init_hudbar(w, sam, "armor", 25.4, std::nullopt, false);
  EXPECT_EQ(b.texts("sam"), (std::vector<std::string>{"Health: 17/20", "Armor: 25% %x"}));
  // Two bars of three elements each.
  EXPECT_EQ(w.player_record("sam")->hud.size(), 6u);
  // Rounds up to 100 in the text.
  sprock::change_hudbar(w, sam, "armor", 99.6);
  EXPECT_EQ(b.texts("sam"), (std::vector<std::string>{"Health: 17/20", "Armor: 100% %x"}));
  sprock::hide_hudbar(w, sam, "armor");
  EXPECT_EQ(b.texts("sam"), std::vector<std::string>{"Health: 17/20"});
  sprock::change_hudbar(w, sam, "armor", 50);  // remembered while hidden
  sprock::unhide_hudbar(w, sam, "armor");
  EXPECT_EQ(b.texts("sam"), (std::vector<std::string>{"Health: 17/20", "Armor: 50% %x"}));
  sprock::unhide_hudbar(w, sam, "armor");  // shown once only
  EXPECT_EQ(w.player_record("sam")->hud.size(), 6u);
  // The bar element's number follows the value against the maximum.
  int bar_number = -1;
  for (const auto& [id, d] : w.player_record("sam")->hud)
    if (d.type == "statbar" && d.text == "a_bar.png") bar_number = d.number;
  // 50 of 100 fills 10 of the 20 half-images.
  EXPECT_EQ(bar_number, 10);
}

TEST(HudBars, UnknownPlayersAndBarsAreIgnored) {
  BarWorld b;
  engine::World& w = b.tw.w();
  engine::ObjectHandle sam = b.tw.add_player("sam");
  sprock::change_hudbar(w, sam, "armor", 5);  // not set up yet
  sprock::unhide_hudbar(w, sam, "armor");
  sprock::init_hudbar(w, sam, "mana", 5, std::nullopt, false);  // no such type
  sprock::init_hudbar(w, {}, "armor", 5, std::nullopt, false);
  sprock::hide_hudbar(w, {}, "armor");
  EXPECT_TRUE(w.player_record("sam")->hud.empty());
  // The given maximum replaces the registered 100, and a hidden bar is stored without adding
  // elements.
  sprock::init_hudbar(w, sam, "armor", std::nullopt, 50, true);
  EXPECT_TRUE(w.player_record("sam")->hud.empty());
  EXPECT_EQ(sprock::state(w).players["sam"]["armor"].max, 50);
  // Leaving erases sam's entry; the unhide after it must not create a new one.
  b.tw.w().players().leave("sam");
  sprock::unhide_hudbar(w, sam, "armor");
  EXPECT_TRUE(sprock::state(w).players.empty());
}

TEST(HudBars, TextTakesOnlyLabelAndWholeValue) {
  sprock::BarType t;
  t.label = "Armor";
  t.format = "%s: %d%%";
  // 18.75 + 0.5 is floored to 19.
  EXPECT_EQ(sprock::bar_text(t, 18.75), "Armor: 19%");
  // "%n" is unknown and stays, "%s" becomes the label, and the last "%" has nothing after it, so
  // it stays too.
  t.format = "%n%s%";
  EXPECT_EQ(sprock::bar_text(t, 1), "%nArmor%");
}

}  // namespace
