/*
 * Pins down how form strings are split: plain elements with escaped and missing arguments,
 * malformed text that has to stay visible as an element without a type, and lookup by type and
 * argument text.
 */
#include "engine/testing/form.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

TEST(FormParser, SplitsElementsAndArguments) {
  auto els = parse_form(
      "size[8,9]list[current_player;main;0,4.25;8,1;]label[0,0;Hello\\, world\\; \\[x\\]]");
  ASSERT_EQ(els.size(), 3u);
  EXPECT_EQ(els[0].type, "size");
  EXPECT_EQ(els[0].numbers(0), (std::vector<double>{8, 9}));
  EXPECT_EQ(els[1].type, "list");
  ASSERT_EQ(els[1].arg_count(), 5u);
  EXPECT_EQ(els[1].text(0), "current_player");
  EXPECT_EQ(els[1].text(1), "main");
  EXPECT_EQ(els[1].numbers(2), (std::vector<double>{0, 4.25}));
  // The ';' before the bracket opens a fifth, empty argument.
  EXPECT_EQ(els[1].text(4), "");
  EXPECT_EQ(els[2].text(1), "Hello, world; [x]");
  // An escaped comma does not split the values.
  EXPECT_EQ(els[2].values(1), (std::vector<std::string>{"Hello, world; [x]"}));
  EXPECT_EQ(els[2].values(0), (std::vector<std::string>{"0", "0"}));
  // Index 7 is past the end: text() gives an empty string and values() an empty list.
  EXPECT_EQ(els[2].text(7), "");
  EXPECT_TRUE(els[2].values(7).empty());
}

TEST(FormParser, KeepsMalformedTextVisible) {
  struct Case {
    const char* form;
    std::vector<std::string> types;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"size[1,1]", {"size"}},
      {"  size[1,1]\n  label[0,0;a]", {"size", "label"}},
      {"junk size[1,1]", {"", "size"}},
      {"size[1,1]label[0,0;unterminated", {"size", ""}},
      {"size[1,1]]", {"size", ""}},
      {"[1,1]", {""}},
  };
  // Only the types are compared, so a case shows where stray text lands, not what it holds.
  for (auto& c : cases) {
    SCOPED_TRACE(c.form);
    std::vector<std::string> types;
    for (auto& e : parse_form(c.form)) types.push_back(e.type);
    EXPECT_EQ(types, c.types);
  }
}

TEST(FormParser, FindsElementsByTypeAndArgument) {
  // The field shares the name "two" with a button that comes earlier, so the last lookup would
  // return the button if the type were ignored.
  std::string form = "button[0,0;2,1;one;One]button[2,0;2,1;two;Two]field[0,2;3,1;two;;]";
  auto buttons = form_elements(form, "button");
  ASSERT_EQ(buttons.size(), 2u);
  const FormElement* two = find_form_element(buttons, "button", 2, "two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->text(3), "Two");
  EXPECT_EQ(find_form_element(buttons, "button", 2, "three"), nullptr);
  auto all = parse_form(form);
  const FormElement* f = find_form_element(all, "field", 2, "two");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->arg_count(), 5u);
  EXPECT_EQ(form_unescape("a\\\\b\\]"), "a\\b]");
}

}  // namespace
}  // namespace engine::test
