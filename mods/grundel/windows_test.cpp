// Today's windows, byte for byte: each is compared with the text the hand-built windows gave
// before they moved to the window builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/server/client.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/items/books.h"
#include "mods/grundel/nodes/chests.h"
#include "mods/grundel/nodes/furnace.h"
#include "mods/grundel/play_test_util.h"

namespace {

// One window under a label. The test pairs built and expected entries by index and uses the label
// to show which one differs.
struct Built {
  std::string what, form;
};

// Builds the windows in the same order as the expected list, so a new entry goes at the same place
// in both. Some texts come straight from a window function, others from a node's metadata, and the
// sign and book texts only after a player has submitted something, so the steps depend on each
// other.
std::vector<Built> todays_windows() {
  std::vector<Built> out;
  grundel::test::Play play;
  play.join("sam");
  // kim matters only at the end, as the name of someone reading a book that sam wrote.
  play.join("kim", {0, 1, 1});
  engine::World& w = play.w();
  out.push_back({"survival", w.inventory_window("sam")});
  out.push_back({"furnace idle", grundel::furnace_inactive_window()});
  // The first number appears reversed in the fire image and the second unchanged in the arrow: 37
  // gives 100 - 37 = 63, and 62 stays 62.
  out.push_back({"furnace 37 62", grundel::furnace_active_window(37, 62)});
  // The lower edge: the fire shows 100 - 0 = 100 and the arrow 0.
  out.push_back({"furnace 0 0", grundel::furnace_active_window(0, 0)});
  // Values out of range are held to 0 and 100. The fire shows 100 and not 105, the arrow 100 and
  // not 150.
  out.push_back({"furnace -5 150", grundel::furnace_active_window(-5, 150)});
  out.push_back({"chest", grundel::chest_window()});
  // Unlike the plain chest, which uses the "context" inventory, this window names the node by
  // position. The negative coordinates must appear as nodemeta:-3,12,-30000 in both the list and
  // the listring.
  out.push_back({"locked chest", grundel::locked_chest_window({-3, 12, -30000})});
  play.tw.set({2, 1, 2}, "grundel:bookshelf");
  // The text is read from the node's metadata, so placing the shelf must already have stored it.
  // No player opens it.
  out.push_back({"bookshelf", play.meta({2, 1, 2}).get_string("formspec")});
  const engine::Pos sign{1, 1, 1};
  play.tw.set(sign, "grundel:sign_wall", 1);
  // Taken before any text is submitted, so the field has no content: field[text;;].
  out.push_back({"sign empty", play.meta(sign).get_string("formspec")});
  engine::Client sam = play.client("sam");
  play.give("sam", 0, "");
  // The click comes before the submission, so that the answer is given to a window the player has
  // opened.
  EXPECT_TRUE(sam.right_click_node(sign, sign + engine::Pos{0, 1, 0}));
  // The text holds the characters with a meaning in window strings: semicolon, brackets, comma and
  // backslash. Each must come back with a backslash before it, so the trailing size[1,1] stays
  // part of the text and does not become a window element.
  EXPECT_TRUE(
      sam.submit_window(engine::node_window_name(sign), {{"text", "a;b]c[d,e\\f]size[1,1]"}}));
  // Read again from the same metadata key: submitting must have rebuilt the stored window.
  out.push_back({"sign text", play.meta(sign).get_string("formspec")});
  // Made from a new stack that no player holds, so title and contents are blank.
  out.push_back({"book blank", grundel::book_window(engine::ItemStack("grundel:book"), "sam")});
  play.give("sam", 0, "grundel:book");
  EXPECT_TRUE(sam.use(engine::PointedThing{}));  // the book's window opens
  // Title and text again contain special characters, and the text also a line break. The break
  // stays as it is in the window, while brackets, semicolons and the backslash are escaped. The
  // "save" field stands for the button press.
  EXPECT_TRUE(sam.submit_window(
      "grundel:book",
      {{"title", "My [diary]; one, two"}, {"text", "Line\\1\nfield[x;y;z]"}, {"save", "Save"}}));
  // Read after the submission, because saving replaces the blank book in slot 0 with a written
  // one. The two windows below are built from this stack.
  const engine::ItemStack written = play.inv("sam").get_stack("main", 0);
  EXPECT_EQ(written.name(), "grundel:book_written");
  // The same stack for two names. The owner gets editable fields and a Save button; the reader
  // gets the title as a label, "by sam" under it, and a text area without a field name or a
  // button.
  out.push_back({"book owner", grundel::book_window(written, "sam")});
  out.push_back({"book reader", grundel::book_window(written, "kim")});
  return out;
}

// Compares whole strings, so a change in the order of elements, in a number's format or in a
// single separator fails. A window changed on purpose needs its text changed here as well.
TEST(GrundelWindows, ByteForByteWhatTheyWere) {
  // The literals of one entry are joined by the language into one string, so the places where they
  // are split mean nothing. In ordinary literals a doubled backslash stands for one in the window
  // text, so an escaped backslash is written as four.
  const std::vector<Built> want = {
      {"survival",
       "size[8,8.5]bgcolor[#0C0C0CB4;true]background[5,5;1,1;gui_formbg.png;true]"
       "listcolors[#00000066;#5C5C5C;#141414;#2E3F4A;#F2F2F2]"
       "list[current_player;main;0,4.25;8,1;]list[current_player;main;0,5.5;8,3;8]"
       "list[current_player;craft;1.75,0.5;3,3;]list[current_player;craftpreview;5.75,1.5;1,1;]"
       "image[4.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]listring[current_player;main]"
       "listring[current_player;craft]image[0,4.25;1,1;gui_hb_bg.png]"
       "image[1,4.25;1,1;gui_hb_bg.png]image[2,4.25;1,1;gui_hb_bg.png]"
       "image[3,4.25;1,1;gui_hb_bg.png]image[4,4.25;1,1;gui_hb_bg.png]"
       "image[5,4.25;1,1;gui_hb_bg.png]image[6,4.25;1,1;gui_hb_bg.png]"
       "image[7,4.25;1,1;gui_hb_bg.png]"},
      {"furnace idle",
       "size[8,8.5]bgcolor[#0C0C0CB4;true]background[5,5;1,1;gui_formbg.png;true]"
       "listcolors[#00000066;#5C5C5C;#141414;#2E3F4A;#F2F2F2]list[context;src;2.75,0.5;1,1;]"
       "image[2.75,1.5;1,1;grundel_furnace_fire_bg.png]list[context;fuel;2.75,2.5;1,1;]"
       "image[3.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]"
       "list[context;dst;4.75,0.96;2,2;]list[current_player;main;0,4.25;8,1;]"
       "list[current_player;main;0,5.5;8,3;8]listring[context;dst]listring[current_player;main]"
       "listring[context;src]listring[current_player;main]image[0,4.25;1,1;gui_hb_bg.png]"
       "image[1,4.25;1,1;gui_hb_bg.png]image[2,4.25;1,1;gui_hb_bg.png]"
       "image[3,4.25;1,1;gui_hb_bg.png]image[4,4.25;1,1;gui_hb_bg.png]"
       "image[5,4.25;1,1;gui_hb_bg.png]image[6,4.25;1,1;gui_hb_bg.png]"
       "image[7,4.25;1,1;gui_hb_bg.png]"},
      {"furnace 37 62",
       "size[8,8.5]bgcolor[#0C0C0CB4;true]background[5,5;1,1;gui_formbg.png;true]"
       "listcolors[#00000066;#5C5C5C;#141414;#2E3F4A;#F2F2F2]list[context;src;2.75,0.5;1,1;]"
       "image[2.75,1.5;1,1;grundel_furnace_fire_bg.png^[lowpart:63:grundel_furnace_fire_fg.png]"
       "list[context;fuel;2.75,2.5;1,1;]"
       "image[3.75,1.5;1,1;gui_furnace_arrow_bg.png^[lowpart:62:gui_furnace_arrow_fg.png^["
       "transformR270]"
       "list[context;dst;4.75,0.96;2,2;]list[current_player;main;0,4.25;8,1;]"
       "list[current_player;main;0,5.5;8,3;8]listring[context;dst]listring[current_player;main]"
       "listring[context;src]listring[current_player;main]image[0,4.25;1,1;gui_hb_bg.png]"
       "image[1,4.25;1,1;gui_hb_bg.png]image[2,4.25;1,1;gui_hb_bg.png]"
       "image[3,4.25;1,1;gui_hb_bg.png]image[4,4.25;1,1;gui_hb_bg.png]"
       "image[5,4.25;1,1;gui_hb_bg.png]image[6,4.25;1,1;gui_hb_bg.png]"
       "image[7,4.25;1,1;gui_hb_bg.png]"},
      {"furnace 0 0",
       "size[8,8.5]bgcolor[#0C0C0CB4;true]background[5,5;1,1;gui_formbg.png;true]"
       "listcolors[#00000066;#5C5C5C;#141414;#2E3F4A;#F2F2F2]list[context;src;2.75,0.5;1,1;]"
       "image[2.75,1.5;1,1;grundel_furnace_fire_bg.png^[lowpart:100:grundel_furnace_fire_fg.png]"
       "list[context;fuel;2.75,2.5;1,1;]"
       "image[3.75,1.5;1,1;gui_furnace_arrow_bg.png^[lowpart:0:gui_furnace_arrow_fg.png^["
       "transformR270]"
       "list[context;dst;4.75,0.96;2,2;]list[current_player;main;0,4.25;8,1;]"
       "list[current_player;main;0,5.5;8,3;8]listring[context;dst]listring[current_player;main]"
       "listring[context;src]listring[current_player;main]image[0,4.25;1,1;gui_hb_bg.png]"
       "image[1,4.25;1,1;gui_hb_bg.png]image[2,4.25;1,1;gui_hb_bg.png]"
       "image[3,4.25;1,1;gui_hb_bg.png]image[4,4.25;1,1;gui_hb_bg.png]"
       "image[5,4.25;1,1;gui_hb_bg.png]image[6,4.25;1,1;gui_hb_bg.png]"
       "image[7,4.25;1,1;gui_hb_bg.png]"},
      {"furnace -5 150",
       "size[8,8.5]bgcolor[#0C0C0CB4;true]background[5,5;1,1;gui_formbg.png;true]"
       "listcolors[#00000066;#5C5C5C;#141414;#2E3F4A;#F2F2F2]list[context;src;2.75,0.5;1,1;]"
       "image[2.75,1.5;1,1;grundel_furnace_fire_bg.png^[lowpart:100:grundel_furnace_fire_fg.png]"
       "list[context;fuel;2.75,2.5;1,1;]"
       "image[3.75,1.5;1,1;gui_furnace_arrow_bg.png^[lowpart:100:gui_furnace_arrow_fg.png^["
       "transformR270]"
       "list[context;dst;4.75,0.96;2,2;]list[current_player;main;0,4.25;8,1;]"
       "list[current_player;main;0,5.5;8,3;8]listring[context;dst]listring[current_player;main]"
       "listring[context;src]listring[current_player;main]image[0,4.25;1,1;gui_hb_bg.png]"
       "image[1,4.25;1,1;gui_hb_bg.png]image[2,4.25;1,1;gui_hb_bg.png]"
       "image[3,4.25;1,1;gui_hb_bg.png]image[4,4.25;1,1;gui_hb_bg.png]"
       "image[5,4.25;1,1;gui_hb_bg.png]image[6,4.25;1,1;gui_hb_bg.png]"
       "image[7,4.25;1,1;gui_hb_bg.png]"},
      {"chest",
       "size[8,9]bgcolor[#0C0C0CB4;true]background[5,5;1,1;gui_formbg.png;true]"
       "listcolors[#00000066;#5C5C5C;#141414;#2E3F4A;#F2F2F2]list[context;main;0,0.3;8,4;]"
       "list[current_player;main;0,4.85;8,1;]list[current_player;main;0,6.08;8,3;8]"
       "listring[context;main]listring[current_player;main]image[0,4.85;1,1;gui_hb_bg.png]"
       "image[1,4.85;1,1;gui_hb_bg.png]image[2,4.85;1,1;gui_hb_bg.png]"
       "image[3,4.85;1,1;gui_hb_bg.png]image[4,4.85;1,1;gui_hb_bg.png]"
       "image[5,4.85;1,1;gui_hb_bg.png]image[6,4.85;1,1;gui_hb_bg.png]"
       "image[7,4.85;1,1;gui_hb_bg.png]"},
      {"locked chest",
       "size[8,9]bgcolor[#0C0C0CB4;true]background[5,5;1,1;gui_formbg.png;true]"
       "listcolors[#00000066;#5C5C5C;#141414;#2E3F4A;#F2F2F2]"
       "list[nodemeta:-3,12,-30000;main;0,0.3;8,4;]list[current_player;main;0,4.85;8,1;]"
       "list[current_player;main;0,6.08;8,3;8]listring[nodemeta:-3,12,-30000;main]"
       "listring[current_player;main]image[0,4.85;1,1;gui_hb_bg.png]"
       "image[1,4.85;1,1;gui_hb_bg.png]image[2,4.85;1,1;gui_hb_bg.png]"
       "image[3,4.85;1,1;gui_hb_bg.png]image[4,4.85;1,1;gui_hb_bg.png]"
       "image[5,4.85;1,1;gui_hb_bg.png]image[6,4.85;1,1;gui_hb_bg.png]"
       "image[7,4.85;1,1;gui_hb_bg.png]"},
      {"bookshelf",
       "size[8,7]bgcolor[#0C0C0CB4;true]background[5,5;1,1;gui_formbg.png;true]"
       "listcolors[#00000066;#5C5C5C;#141414;#2E3F4A;#F2F2F2]list[context;books;0,0.3;8,2;]"
       "list[current_player;main;0,2.85;8,1;]list[current_player;main;0,4.08;8,3;8]"
       "listring[context;books]listring[current_player;main]image[0,2.85;1,1;gui_hb_bg.png]"
       "image[1,2.85;1,1;gui_hb_bg.png]image[2,2.85;1,1;gui_hb_bg.png]"
       "image[3,2.85;1,1;gui_hb_bg.png]image[4,2.85;1,1;gui_hb_bg.png]"
       "image[5,2.85;1,1;gui_hb_bg.png]image[6,2.85;1,1;gui_hb_bg.png]"
       "image[7,2.85;1,1;gui_hb_bg.png]"},
      {"sign empty", "field[text;;]"},
      {"sign text", "field[text;;a\\;b\\]c\\[d\\,e\\\\f\\]size\\[1\\,1\\]]"},
      {"book blank",
       "size[8,8]bgcolor[#0C0C0CB4;true]field[0.5,1;7.5,0;title;Title:;]"
       "textarea[0.5,1.5;7.5,7;text;Contents:;]button_exit[2.5,7.5;3,1;save;Save]"},
      {"book owner",
       "size[8,8]bgcolor[#0C0C0CB4;true]field[0.5,1;7.5,0;title;Title:;My \\[diary\\]"
       "\\; one\\, two]textarea[0.5,1.5;7.5,7;text;Contents:;Line\\\\1\nfield\\[x\\;y\\;z\\]]"
       "button_exit[2.5,7.5;3,1;save;Save]"},
      {"book reader",
       "size[8,8]bgcolor[#0C0C0CB4;true]label[0.5,0;My \\[diary\\]\\; one\\, two]"
       "label[0.5,0.5;by sam]textarea[0.5,1.5;7.5,7;;;Line\\\\1\nfield\\[x\\;y\\;z\\]]"},
  };
  const std::vector<Built> got = todays_windows();
  // Stops the test on a different length, because the loop indexes both lists by the same i and
  // would read past the end of a shorter one.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // Labels are compared first, so a missing or swapped entry shows as a wrong label and not just
    // as two long texts that differ.
    EXPECT_EQ(got[i].what, want[i].what);
    EXPECT_EQ(got[i].form, want[i].form) << want[i].what;
  }
}

}  // namespace
