/*
 * Drives the waypoint page the way a player does and checks the results in three places: the
 * window's form, the entries in the player's storage and the markers on the HUD. Each test builds
 * its own world through a fixture that adds no items or recipes, has a player join and then
 * submits window fields. Some tests also write to the storage directly or let the player leave and
 * rejoin, to cover saved data and markers made at join.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/value.h"
#include "engine/server/hud.h"
#include "engine/testing/form.h"
#include "mods/gannock/test_util.h"
#include "mods/lirrow/lirrow.h"

namespace {

using engine::Value;
using gannock::test::has_element;
using gannock::test::labels;

struct Waypoints : gannock::test::Kit {
  explicit Waypoints(std::vector<std::pair<std::string, std::string>> settings = {})
      : Kit([](engine::Loader&) {}, std::move(settings)) {}

  // Reads the player's live record, so the player must be online. HUD elements of other types are
  // left out.
  std::vector<engine::HudDef> markers(const std::string& name) {
    std::vector<engine::HudDef> out;
    for (const auto& [id, def] : w().player_record(name)->hud)
      if (def.type == "waypoint") out.push_back(def);
    return out;
  }
  Value entry(const std::string& name, int i) {
    return lirrow::get(w(), name, {"waypoints"}).get(Value(i));
  }
  // Compares whole label texts, so "Name: Mine" is not found by "Mine".
  bool has_label(const std::string& name, const std::string& text) {
    for (const std::string& l : labels(window(name)))
      if (l == text) return true;
    return false;
  }
  // A failed ASSERT leaves only this helper: the test is marked as failed but carries on after the
  // call.
  void press(const std::string& name, const std::string& field) {
    ASSERT_TRUE(submit(name, {{field, "1"}}).ok) << field;
  }
};

TEST(Waypoints, FreshPage) {
  Waypoints k;
  k.join("sam");
  k.press("sam", "waypoints");
  const std::string form = k.window("sam");
  for (const char* line : {"Waypoints", "Waypoint inactive", "World position: (0,0,0)",
                           "Name: Waypoint 1", "HUD text color: Black"})
    EXPECT_TRUE(k.has_label("sam", line)) << line;
  // Waypoint 1 is shown only as the fallback; as nothing has been selected, no tab may be
  // highlighted.
  EXPECT_FALSE(has_element(form, "image", 2, "qz_blue_icon_background.png"));
  for (int j = 1; j <= 5; ++j) {
    const std::string tab = "select_waypoint" + std::to_string(j);
    EXPECT_TRUE(has_element(form, "image_button", 3, tab)) << tab;
    EXPECT_TRUE(has_element(form, "tooltip", 1, "Select Waypoint #" + std::to_string(j)));
  }
  for (const char* b : {"set_waypoint1", "toggle_waypoint1", "toggle_display_pos1", "toggle_color1",
                        "rename_waypoint1"})
    EXPECT_TRUE(has_element(form, "image_button", 3, b)) << b;
  EXPECT_TRUE(has_element(form, "image_button", 2, "qz_off_icon.png"));
  EXPECT_TRUE(has_element(form, "image", 2, "qz_red_icon_background.png"));
  EXPECT_TRUE(has_element(form, "image", 2, "qz_main_inventory.png"));
  // The name field appears only after the rename button is pressed.
  EXPECT_FALSE(has_element(form, "field", 2, "rename_box1"));
  // The page leaves the main list to the window.
  EXPECT_TRUE(has_element(form, "list", 1, "main"));
  // Looking at the page stores nothing.
  EXPECT_EQ(lirrow::get(k.w(), "sam", {"waypoints"}).count(), 0u);
}

TEST(Waypoints, SetFloorsThePositionAndLeavesItOff) {
  Waypoints k;
  // The negative height tells flooring from cutting off the fraction: -3.2 has to become -4, not
  // -3.
  k.join("sam", {10.7, -3.2, 5.5});
  k.press("sam", "set_waypoint2");
  const Value e = k.entry("sam", 2);
  EXPECT_EQ(e["world_pos"]["x"].as_number(), 10);
  EXPECT_EQ(e["world_pos"]["y"].as_number(), -4);
  EXPECT_EQ(e["world_pos"]["z"].as_number(), 5);
  // Setting a place makes the entry but does not switch it on, so there is no marker yet.
  EXPECT_FALSE(e["active"].truthy());
  EXPECT_TRUE(k.markers("sam").empty());
  // The page still shows waypoint 1 until another is selected, so the position of waypoint 2 can
  // be read only after this.
  k.press("sam", "select_waypoint2");
  EXPECT_TRUE(k.has_label("sam", "World position: (10,-4,5)"));
  EXPECT_TRUE(has_element(k.window("sam"), "image", 2, "qz_blue_icon_background.png"));
}

TEST(Waypoints, ColourCycle) {
  Waypoints k;
  k.join("sam");
  // Starts at "Yellow" because the first press moves on from the default, colour 1.
  const char* labels[] = {"Yellow", "Red", "Green", "Blue", "Black"};
  for (int n = 0; n < 5; ++n) {
    k.press("sam", "toggle_color1");
    // For n = 0 this gives 2, and for n = 4 it gives 5 % 5 + 1 = 1, the wrap back to the first
    // colour.
    EXPECT_EQ(k.entry("sam", 1)["color"].as_number(), (n + 1) % 5 + 1);
    EXPECT_TRUE(k.has_label("sam", std::string("HUD text color: ") + labels[n])) << n;
  }
}

TEST(Waypoints, MarkerLabelAndColour) {
  struct Case {
    bool display_pos;
    const char* name;  // nullptr: none set
    const char* label;
  };
  // The four pairings of coordinates on or off with a name set or not, which are all the branches
  // of `label_of`.
  const std::vector<Case> cases = {
      {true, "Mine", "(3,9,-2), Mine"},
      {true, nullptr, "(3,9,-2)"},
      {false, "Mine", "Mine"},
      {false, nullptr, "Waypoint 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Waypoints k;
    // Floors to (3,9,-2), the position expected in the labels and in the marker.
    k.join("sam", {3.5, 9, -1.5});
    k.press("sam", "set_waypoint4");
    k.press("sam", "toggle_color4");
    if (c.display_pos) k.press("sam", "toggle_display_pos4");
    if (c.name) {
      // Confirming works without opening the name field first, since the handler does not ask
      // whether it was open.
      ASSERT_TRUE(k.submit("sam", {{"confirm_rename4", "1"}, {"rename_box4", c.name}}).ok);
    }
    // Switched on last, so the marker has to pick up the place, colour and name saved before it
    // existed.
    k.press("sam", "toggle_waypoint4");
    const auto m = k.markers("sam");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].name, c.label);
    EXPECT_EQ(m[0].text, "m");
    // One press of the colour button moves from colour 1 to colour 2, whose value this is.
    EXPECT_EQ(m[0].number, 0xF1D32C);
    EXPECT_EQ(m[0].world_pos, (engine::Vec3{3, 9, -2}));
  }
}

TEST(Waypoints, ToggleOffRemovesTheMarkerAndRejoinBringsActiveOnesBack) {
  Waypoints k;
  k.join("sam");
  // No position is ever set in this test, so the markers stand at the default (0,0,0).
  k.press("sam", "toggle_waypoint3");
  k.press("sam", "toggle_waypoint5");
  EXPECT_EQ(k.markers("sam").size(), 2u);
  k.press("sam", "toggle_waypoint5");
  ASSERT_EQ(k.markers("sam").size(), 1u);
  EXPECT_EQ(k.markers("sam")[0].name, "Waypoint 3");
  EXPECT_EQ(k.markers("sam")[0].world_pos, (engine::Vec3{0, 0, 0}));
  ASSERT_TRUE(k.client("sam").leave().ok);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(k.tw.dir()) / "lirrow" / "sam"));
  // Joining starts with blank handles, so the marker found next was made from the saved "active"
  // flag. Waypoint 5 was switched off before leaving and must not return.
  k.join("sam");
  ASSERT_EQ(k.markers("sam").size(), 1u);
  EXPECT_EQ(k.markers("sam")[0].name, "Waypoint 3");
  k.press("sam", "toggle_waypoint3");
  EXPECT_TRUE(k.markers("sam").empty());
}

TEST(Waypoints, NameIsShownAsTypedAndSurvivesReload) {
  // Brackets, semicolons, commas and backslashes have a meaning in the form's own syntax, so the
  // name reads back unchanged only if the window escapes it.
  const std::string typed = "a]b;c,d\\e[f";
  Waypoints k;
  k.join("sam");
  k.press("sam", "rename_waypoint1");
  EXPECT_TRUE(has_element(k.window("sam"), "field", 2, "rename_box1"));
  EXPECT_TRUE(has_element(k.window("sam"), "field", 4, "Waypoint 1"));
  EXPECT_TRUE(has_element(k.window("sam"), "image_button", 3, "confirm_rename1"));
  ASSERT_TRUE(k.submit("sam", {{"confirm_rename1", "1"}, {"rename_box1", typed}}).ok);
  auto check = [&] {
    const auto elems = engine::test::parse_form(k.window("sam"));
    // Text that broke out of its element would leave pieces that the parser returns without a
    // type.
    for (const auto& e : elems) ASSERT_FALSE(e.type.empty()) << "malformed window";
    EXPECT_TRUE(k.has_label("sam", "Name: " + typed));
    EXPECT_FALSE(has_element(k.window("sam"), "field", 2, "rename_box1"));
  };
  check();
  ASSERT_TRUE(k.client("sam").leave().ok);
  // Drops the values held in memory, so the name seen after the next join must come from what was
  // saved.
  lirrow::state(k.w()).data.clear();
  k.join("sam");
  // A new session does not open on this page by itself here, so it is opened before the labels are
  // read.
  k.press("sam", "waypoints");
  check();
  // A long name is kept short, cut at a whole character.
  std::string long_name = "a";
  // Gives 1 + 100 * 2 = 201 bytes. Each two-byte character starts at an odd offset, so byte 128 is
  // the second half of one and the cut falls back to 127, which is the "a" and 63 whole
  // characters.
  for (int i = 0; i < 100; ++i) long_name += "\xC3\xA9";  // two bytes each
  ASSERT_TRUE(k.submit("sam", {{"confirm_rename1", "1"}, {"rename_box1", long_name}}).ok);
  EXPECT_EQ(k.entry("sam", 1)["name"].as_string(), long_name.substr(0, 127));
  // An empty name counts as none: the default name shows again.
  ASSERT_TRUE(k.submit("sam", {{"confirm_rename1", "1"}, {"rename_box1", ""}}).ok);
  EXPECT_TRUE(k.has_label("sam", "Name: Waypoint 1"));
  // The key itself must be gone, not just hold an empty text.
  EXPECT_TRUE(k.entry("sam", 1)["name"].is_nil());
}

TEST(Waypoints, BadSavedValuesReadAsDefaults) {
  // Each value fails in its own way: above the range, not a number, not whole, below the range.
  for (const Value& colour : {Value(9), Value("x"), Value(2.5), Value(0)}) {
    Waypoints k;
    // Written before the player joins, so that the markers made at join meet the bad values as
    // well as the page does.
    Value& set = lirrow::get(k.w(), "sam", {"waypoints"});
    // Outside 1 to 5, so it counts as no selection: waypoint 1 is shown without a highlight.
    set["selected"] = 7;
    Value e = Value::table();
    e["active"] = "yes";
    e["color"] = colour;
    e["name"] = 5;
    // The other two coordinates are fine, which shows that one bad axis resets the whole position.
    e["world_pos"]["x"] = 1e300;
    e["world_pos"]["y"] = 1;
    e["world_pos"]["z"] = 1;
    set.set(Value(1), e);
    set.set(Value(2), "not a record");
    // The third entry differs from the first only in holding a real boolean, so it alone gets a
    // marker, with the default colour and name.
    e["active"] = true;
    set.set(Value(3), e);
    k.join("sam");
    k.press("sam", "waypoints");
    EXPECT_TRUE(k.has_label("sam", "HUD text color: Black"));
    EXPECT_TRUE(k.has_label("sam", "Waypoint inactive"));
    EXPECT_TRUE(k.has_label("sam", "Name: Waypoint 1"));
    EXPECT_TRUE(k.has_label("sam", "World position: (0,0,0)"));
    EXPECT_FALSE(has_element(k.window("sam"), "image", 2, "qz_blue_icon_background.png"));
    const auto m = k.markers("sam");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].number, 0xD0D0D0);
    EXPECT_EQ(m[0].name, "Waypoint 3");
    // A broken entry becomes a record again at its first action.
    k.press("sam", "toggle_color2");
    // The text saved in place of a record reads as no entry, so the colour starts from the default
    // 1 and one press gives 2.
    EXPECT_EQ(k.entry("sam", 2)["color"].as_number(), 2);
  }
}

TEST(Waypoints, OneIndexPerSubmission) {
  Waypoints k;
  k.join("sam");
  ASSERT_TRUE(
      k.submit("sam",
               {{"toggle_waypoint2", "1"}, {"toggle_waypoint1", "1"}, {"toggle_color2", "1"}})
          .ok);
  // Index 1 is tested first; the index after it is left alone.
  EXPECT_TRUE(k.entry("sam", 1)["active"].as_bool());
  // Both actions for waypoint 2 were in the same submission, yet neither may have left a trace.
  EXPECT_TRUE(k.entry("sam", 2).is_nil());
  // Two actions for the same waypoint both take effect in one submission.
  ASSERT_TRUE(k.submit("sam", {{"toggle_color2", "1"}, {"toggle_waypoint2", "1"}}).ok);
  EXPECT_TRUE(k.entry("sam", 2)["active"].as_bool());
  EXPECT_EQ(k.entry("sam", 2)["color"].as_number(), 2);
  // Selecting and opening the name field make no entry.
  k.press("sam", "select_waypoint4");
  k.press("sam", "rename_waypoint4");
  // The selection is kept beside the entries and the open field only in memory, so neither needs a
  // record.
  EXPECT_TRUE(k.entry("sam", 4).is_nil());
  EXPECT_EQ(lirrow::get(k.w(), "sam", {"waypoints"})["selected"].as_number(), 4);
  // Another window's fields are not the page's.
  ASSERT_TRUE(k.submit("sam", {{"toggle_waypoint4", "1"}}, "other").ok);
  // The handler ignores submissions that carry a window name, even when a field name matches.
  EXPECT_TRUE(k.entry("sam", 4).is_nil());
}

TEST(Waypoints, ButtonHiddenInLite) {
  Waypoints full;
  full.join("sam");
  EXPECT_TRUE(has_element(full.window("sam"), "image_button", 3, "waypoints"));
  // Same steps with the lite setting on; only the button is checked, not whether the page can
  // still be opened.
  Waypoints lite(std::vector<std::pair<std::string, std::string>>{{"gannock_lite", "true"}});
  lite.join("sam");
  EXPECT_FALSE(has_element(lite.window("sam"), "image_button", 3, "waypoints"));
}

}  // namespace
