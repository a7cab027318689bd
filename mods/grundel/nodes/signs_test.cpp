/*
 * Tests the sign by playing it: a fixture sets up a world with one player and one sign, and its
 * submit opens the window by a right click before sending fields. Results are read back from the
 * sign's metadata, the captured log and a small extra package that records protection reports. The
 * cases cover a new sign, written text, closing the window, a protected sign and placement against
 * a wall.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/server/client.h"
#include "engine/server/outbox.h"
#include "engine/testing/form.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/play_test_util.h"

namespace {

struct Reports {
  std::vector<std::string> names;
};

// The callback keeps the raw pointer, so the Reports object has to outlive the world that loads
// this package.
engine::PackageInfo report_package(Reports* reports) {
  return {"signtest",
          [reports](engine::Loader& l) {
            l.register_on_protection_violation(
                [reports](engine::World&, engine::Pos, const std::string& name) {
                  reports->names.push_back(name);
                });
          },
          {"grundel"},
          {},
          ""};
}

const engine::Pos sign{1, 1, 1};

class Sign : public ::testing::Test {
 protected:
  // Log capture starts after the join and the sign's placement, so neither adds lines to what the
  // tests read.
  Sign() : play(grundel::test::play_options({report_package(&reports)})) {
    play.join("sam");
    play.tw.set(sign, "grundel:sign_wall", 1);
    play.w().log().start_capture();
  }
  // Opens the sign's window the way a player does, then sends the fields.
  engine::ActionResult submit(const engine::Fields& fields) {
    // Empties the hand first, so the click opens the sign's window instead of using a held item.
    play.give("sam", 0, "");
    engine::Client cl = play.client("sam");
    engine::ActionResult opened = cl.right_click_node(sign, sign + engine::Pos{0, 1, 0});
    // A failed opening is returned as the result, and the fields are then not sent.
    if (!opened) return opened;
    return cl.submit_window(engine::node_window_name(sign), fields);
  }
  std::string get(const char* key) { return play.meta(sign).get_string(key); }

  // Declared before play, because play's initializer takes its address; members are also destroyed
  // in reverse order, so reports goes last.
  Reports reports;
  grundel::test::Play play;
};

TEST_F(Sign, BuiltWithAnEmptyTextField) {
  EXPECT_EQ(get("infotext"), "\"\"");
  const auto fields = engine::test::form_elements(get("formspec"), "field");
  // Asserted rather than expected, since the lines below index the first element.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].text(0), "text");
  // Parts 1 and 2 are the label and the starting text, the second and third arguments that
  // sign_window passes to field.
  EXPECT_EQ(fields[0].text(1), "");
  EXPECT_EQ(fields[0].text(2), "");
}

TEST_F(Sign, SubmissionsWriteTheTextEscapedIntoTheWindow) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The third text holds brackets, semicolons, a comma and a backslash, which would end the field
  // and add a button if stored unescaped.
  const std::vector<Case> cases{
      {"plain", "Welcome home"},
      {"empty", ""},
      {"form syntax", "a];button[0,0;1,1;x;y]\\,;["},
      {"two lines", "first\nsecond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one sign and one log; clearing here lets each expect exactly one line.
    play.w().log().clear_capture();
    auto r = submit({{"text", c.text}});
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(get("text"), c.text);
    EXPECT_EQ(get("infotext"), "\"" + c.text + "\"");
    // The stored window shows the current text and nothing besides one field.
    const auto elems = engine::test::parse_form(get("formspec"));
    ASSERT_EQ(elems.size(), 1u);
    EXPECT_EQ(elems[0].type, "field");
    EXPECT_EQ(elems[0].text(2), c.text);
    // One log line, whatever the text holds.
    const auto& log = play.w().log().captured();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, engine::LogLevel::action);
    EXPECT_EQ(log[0].text.find('\n'), std::string::npos);
    // A result of 0 from rfind with start 0 means the line begins with this prefix.
    EXPECT_EQ(log[0].text.rfind("sam wrote \"", 0), 0u) << log[0].text;
    EXPECT_NE(log[0].text.find("\" to sign at (1,1,1)"), std::string::npos);
  }
  // Reopening shows the last text.
  submit({{"text", "again"}});
  play.client("sam").right_click_node(sign, sign + engine::Pos{0, 1, 0});
  const engine::OutboxEntry* shown = play.w().outbox().last_window("sam");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(engine::test::form_elements(shown->b, "field")[0].text(2), "again");
}

TEST_F(Sign, ClosingTheWindowDoesNothingEvenWhereProtected) {
  submit({{"text", "kept"}});
  // Protected after the first write, as the owner is not sam and the setup text would otherwise be
  // refused.
  play.protect(sign, "owner");
  play.w().log().clear_capture();
  ASSERT_TRUE(submit({{"quit", "true"}}));
  EXPECT_EQ(get("text"), "kept");
  EXPECT_TRUE(reports.names.empty());
  EXPECT_TRUE(play.w().log().captured().empty());
}

TEST_F(Sign, AProtectedSignKeepsItsTextAndReportsTheWriter) {
  submit({{"text", "mine"}});
  play.protect(sign, "owner");
  // The submission still counts as handled when the write is refused, so the refusal is seen
  // through the kept text and the report.
  ASSERT_TRUE(submit({{"text", "yours"}}));
  EXPECT_EQ(get("text"), "mine");
  EXPECT_EQ(get("infotext"), "\"mine\"");
  EXPECT_EQ(reports.names, std::vector<std::string>{"sam"});
}

TEST_F(Sign, HangsOnWhatHoldsIt) {
  const engine::NodeDef* d = play.w().node_def("grundel:sign_wall");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->paramtype2, engine::StateUse::wallmounted);
  EXPECT_FALSE(d->walkable);
  EXPECT_EQ(engine::group_of(d->groups, "attached_node"), 1);
  EXPECT_EQ(engine::group_of(d->groups, "fuel"), 2);
  EXPECT_EQ(d->node_sounds, grundel::node_sound_defaults());
  // Placed against a wall it faces that wall.
  play.tw.set({3, 1, 1}, "grundel:stone");
  play.give("sam", 0, "grundel:sign_wall");
  ASSERT_TRUE(play.client("sam").place({3, 1, 1}, {2, 1, 1}));
  EXPECT_EQ(play.tw.name_at({2, 1, 1}), "grundel:sign_wall");
  // The wall lies toward +x, from {2,1,1} to {3,1,1}, and that direction is stored as state 2.
  EXPECT_EQ(play.w().get_node({2, 1, 1}).state, 2);
}

}  // namespace
