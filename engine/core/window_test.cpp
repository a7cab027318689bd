/*
 * Checks the exact text the window builder writes. Two tables hold a label, a function that makes
 * the calls and the wanted string; each row gets a fresh builder and the whole result is compared.
 * The first table covers the layout of the elements with ordinary input, the second feeds special
 * characters into texts, names, colours and textures. A last test chains several calls to check
 * order and composing.
 */
#include "engine/core/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace engine {
namespace {

TEST(WindowBuilder, EachElementInTheWindowLanguage) {
  struct Case {
    const char* what;
    // Takes the builder by reference, so a row can call whichever element it needs and the loop
    // reads the result afterwards.
    std::function<void(Window&)> build;
    const char* want;
  };
  // Captured by reference in a row below, so it has to outlive the loop that runs the rows.
  const WindowInv ctx = WindowInv::context();
  const std::vector<Case> cases = {
      {"size",
       [](Window& w) {
         // One whole and one fractional number: 8 must come out without a decimal point.
         w.size({8, 8.5});
       },
       "size[8,8.5]"},
      {"bgcolor", [](Window& w) { w.bgcolor("#0C0C0CB4", true); }, "bgcolor[#0C0C0CB4;true]"},
      {"background",
       [](Window& w) {
         w.background({5, 5}, {1, 1}, "gui_formbg.png", false);
       },
       "background[5,5;1,1;gui_formbg.png;false]"},
      {"listcolors, three", [](Window& w) { w.listcolors("#000", "#111", "#222"); },
       "listcolors[#000;#111;#222]"},
      {"listcolors, five", [](Window& w) { w.listcolors("#000", "#111", "#222", "#333", "#444"); },
       "listcolors[#000;#111;#222;#333;#444]"},
      {"list from the start",
       [&](Window& w) {
         // No start is given, so the default 0 applies and the last argument is empty.
         w.list(ctx, "src", {2.75, 0.5}, {1, 1});
       },
       "list[context;src;2.75,0.5;1,1;]"},
      {"list from slot 8",
       [](Window& w) {
         // A start other than 0 is written out as the last argument.
         w.list(WindowInv::current_player(), "main", {0, 5.5}, {8, 3}, 8);
       },
       "list[current_player;main;0,5.5;8,3;8]"},
      {"list of a node",
       [](Window& w) {
         // Negative coordinates, and commas that must stay without a backslash inside the
         // location.
         w.list(WindowInv::node({-3, 12, -30000}), "main", {0, 0.3}, {8, 4});
       },
       "list[nodemeta:-3,12,-30000;main;0,0.3;8,4;]"},
      {"list of a player",
       [](Window& w) {
         w.list(WindowInv::player("sam"), "craft", {-1.5, 0}, {3, 3});
       },
       "list[player:sam;craft;-1.5,0;3,3;]"},
      {"listring", [](Window& w) { w.listring(WindowInv::detached("trash"), "main"); },
       "listring[detached:trash;main]"},
      {"image with modifiers",
       [](Window& w) {
         // Brackets, carets and colons of texture modifiers must pass through unchanged.
         w.image({4.75, 1.5}, {1, 1}, "a.png^[lowpart:50:b.png^[transformR270");
       },
       "image[4.75,1.5;1,1;a.png^[lowpart:50:b.png^[transformR270]"},
      {"item image",
       [](Window& w) {
         w.item_image({0, 0}, {1, 1}, "grundel:dirt");
       },
       "item_image[0,0;1,1;grundel:dirt]"},
      {"label",
       [](Window& w) {
         w.label({0.5, 0}, "Trash:");
       },
       "label[0.5,0;Trash:]"},
      {"field without a place", [](Window& w) { w.field("text", "", "hi"); }, "field[text;;hi]"},
      {"field",
       [](Window& w) {
         w.field({0.5, 1}, {7.5, 0}, "title", "Title:", "x");
       },
       "field[0.5,1;7.5,0;title;Title:;x]"},
      {"read-only text area",
       [](Window& w) {
         // The empty name and label keep their places, which gives three ';' in a row before the
         // text.
         w.textarea({0.5, 1.5}, {7.5, 7}, "", "", "t");
       },
       "textarea[0.5,1.5;7.5,7;;;t]"},
      {"button",
       [](Window& w) {
         w.button({1, 2}, {3, 1}, "search", "?");
       },
       "button[1,2;3,1;search;?]"},
      {"button closing the window",
       [](Window& w) {
         w.button_exit({2.5, 7.5}, {3, 1}, "save", "Save");
       },
       "button_exit[2.5,7.5;3,1;save;Save]"},
      {"image button",
       [](Window& w) {
         // The label is left to its empty default, and its ';' is still expected before the "]".
         w.image_button({0, 0}, {0.8, 0.8}, "i.png", "go");
       },
       "image_button[0,0;0.8,0.8;i.png;go;]"},
      {"image button closing the window",
       [](Window& w) {
         w.image_button_exit({0, 0}, {1, 1}, "i.png", "go", "Go");
       },
       "image_button_exit[0,0;1,1;i.png;go;Go]"},
      {"item image button",
       [](Window& w) {
         // A line break is not special in the window language and is kept as it is.
         w.item_image_button({1, 1}, {1, 1}, "grundel:dirt", "item_1", "\n.");
       },
       "item_image_button[1,1;1,1;grundel:dirt;item_1;\n.]"},
      {"tooltip", [](Window& w) { w.tooltip("go", "First page"); }, "tooltip[go;First page]"},
  };
  for (const Case& c : cases) {
    // A new builder for each row, as text from an earlier row would otherwise stand in front of
    // the result.
    Window w;
    c.build(w);
    EXPECT_EQ(w.str(), c.want) << c.what;
  }
}

// A player's text can neither end its element nor add one, wherever it goes.
TEST(WindowBuilder, EscapesEveryTextItIsGiven) {
  // Holds all five characters that escape_form treats: ] [ ; , and the backslash, written twice
  // here because of C++ string rules.
  const std::string bad = "a]b[c;d,e\\f";
  // The same text with one backslash put before each of those five characters.
  const std::string esc = "a\\]b\\[c\\;d\\,e\\\\f";
  struct Case {
    const char* what;
    std::function<void(Window&)> build;
    // A std::string, since the wanted texts are joined at run time from esc. A const char* would
    // point into a temporary that is gone by the time the loop runs.
    std::string want;
  };
  const std::vector<Case> cases = {
      {"label",
       [&](Window& w) {
         w.label({0, 0}, bad);
       },
       "label[0,0;" + esc + "]"},
      {"field name, label and value",
       [&](Window& w) {
         // The same text in three arguments in a row: each one must be escaped, while the ';'
         // between them stay bare.
         w.field({0, 0}, {1, 1}, bad, bad, bad);
       },
       "field[0,0;1,1;" + esc + ";" + esc + ";" + esc + "]"},
      {"text area",
       [&](Window& w) {
         w.textarea({0, 0}, {1, 1}, "t", "", bad);
       },
       "textarea[0,0;1,1;t;;" + esc + "]"},
      {"button",
       [&](Window& w) {
         w.button({0, 0}, {1, 1}, bad, bad);
       },
       "button[0,0;1,1;" + esc + ";" + esc + "]"},
      {"tooltip", [&](Window& w) { w.tooltip(bad, bad); }, "tooltip[" + esc + ";" + esc + "]"},
      {"item",
       [&](Window& w) {
         // Item names are escaped as plain text, so their "[" gets a backslash, unlike that of a
         // texture.
         w.item_image({0, 0}, {1, 1}, bad);
       },
       "item_image[0,0;1,1;" + esc + "]"},
      {"list name", [&](Window& w) { w.listring(WindowInv::context(), bad); },
       "listring[context;" + esc + "]"},
      {"player name", [&](Window& w) { w.listring(WindowInv::player(bad), "main"); },
       "listring[player:" + esc + ";main]"},
      {"detached name", [&](Window& w) { w.listring(WindowInv::detached(bad), "main"); },
       "listring[detached:" + esc + ";main]"},
      {"colour", [&](Window& w) { w.bgcolor(bad, false); }, "bgcolor[" + esc + ";false]"},
      // A texture keeps "[" (its modifiers) and escapes the rest.
      {"texture",
       [&](Window& w) {
         // The wanted text differs from esc in one place only: the "[" after b has no backslash.
         w.image({0, 0}, {1, 1}, bad);
       },
       "image[0,0;1,1;a\\]b[c\\;d\\,e\\\\f]"},
      {"image button texture",
       [&](Window& w) {
         // The comma inside the modifier is escaped, so "0,0" becomes "0\,0", while the "[" before
         // "combine" stays.
         w.image_button({0, 0}, {1, 1}, "x.png^[combine:2x2:0,0=y.png", "n");
       },
       "image_button[0,0;1,1;x.png^[combine:2x2:0\\,0=y.png;n;]"},
  };
  for (const Case& c : cases) {
    Window w;
    c.build(w);
    EXPECT_EQ(w.str(), c.want) << c.what;
  }
}

TEST(WindowBuilder, ElementsFollowInCallOrderAndCompose) {
  Window style;
  style.bgcolor("#000", true);
  Window w;
  EXPECT_TRUE(w.empty());
  // The brackets and semicolons given to add_built() must arrive without backslashes, and label()
  // after it must start a proper element with no ';' before "0,0".
  w.size({8, 9}).add(style).add_built("listcolors[#1;#2;#3]").label({0, 0}, "x");
  EXPECT_EQ(w.str(), "size[8,9]bgcolor[#000;true]listcolors[#1;#2;#3]label[0,0;x]");
  EXPECT_FALSE(w.empty());
}

}  // namespace
}  // namespace engine
