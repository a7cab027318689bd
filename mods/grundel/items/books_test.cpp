/*
 * Checks writable books end to end, from using a held book to the items left in the inventory. A
 * test puts a book in slot 0 of a player's main list, uses it, parses the window form that was
 * sent and submits fields as that player. The player sam writes and kim stands for anyone else.
 * The fixture holds its own Play, so books and open windows don't carry over between tests. Fields
 * count only while the book window is open, which is why the saving helpers open it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/value.h"
#include "engine/server/outbox.h"
#include "engine/testing/form.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/play_test_util.h"

namespace {

using engine::test::FormElement;

class Books : public ::testing::Test {
 protected:
  // carrowby is loaded as well because the test with a full inventory looks for the dropped book
  // as a carrowby::ItemEntity.
  Books()
      : play(grundel::test::play_options({{"carrowby", carrowby::load, {}, {}, "mods/carrowby"}})) {
    play.join("sam");
    play.join("kim", {0, 1, 1});
  }
  // Returns a copy, so a stack taken before a save can be compared with the slot afterwards.
  engine::ItemStack hand(const char* who) { return play.inv(who).get_stack("main", 0); }
  // The window the player gets from using what it holds.
  std::string open(const char* who) {
    // The default PointedThing stands for using the item without aiming at a node or object.
    auto r = play.client(who).use(engine::PointedThing{});
    EXPECT_TRUE(r) << r.message;
    const engine::OutboxEntry* shown = play.w().outbox().last_window(who);
    if (!shown) return "";
    EXPECT_EQ(shown->a, "grundel:book");
    return shown->b;
  }
  // Opens the book window with what the player holds, then sends the fields.
  engine::ActionResult submit(const char* who, engine::Fields fields) {
    // Each submit reopens the window, since a submit that closes it would make the next one fail
    // with "window not open".
    open(who);
    return play.client(who).submit_window("grundel:book", std::move(fields));
  }
  engine::ActionResult save(const char* who, std::string title, std::string text) {
    return submit(who, {{"title", std::move(title)}, {"text", std::move(text)}, {"save", "Save"}});
  }
  // A written book as sam saved it.
  engine::ItemStack sams_book(const std::string& title, const std::string& text) {
    // A single blank book matters here: the written book then takes its place in slot 0, where
    // hand() finds it. With a larger stack the hand would still hold blanks.
    play.give("sam", 0, "grundel:book");
    EXPECT_TRUE(save("sam", title, text));
    return hand("sam");
  }

  grundel::test::Play play;
};

TEST_F(Books, ABlankBookOpensAnEmptyEditor) {
  play.give("sam", 0, "grundel:book");
  const std::string form = open("sam");
  const auto elems = engine::test::parse_form(form);
  ASSERT_GE(elems.size(), 2u);
  EXPECT_EQ(elems[0].type, "size");
  // Position 0 means the form begins with the size and the background, in that order.
  EXPECT_EQ(form.find("size[8,8]" + grundel::gui_bg), 0u);
  EXPECT_EQ(form.find(grundel::gui_bg_img), std::string::npos);
  const FormElement* title = engine::test::find_form_element(elems, "field", 2, "title");
  const FormElement* text = engine::test::find_form_element(elems, "textarea", 2, "text");
  const FormElement* button = engine::test::find_form_element(elems, "button_exit", 2, "save");
  // Stops the test before the null pointers of missing elements are used below.
  ASSERT_TRUE(title && text && button);
  EXPECT_EQ(title->text(3), "Title:");
  EXPECT_EQ(title->text(4), "");
  EXPECT_EQ(text->text(3), "Contents:");
  EXPECT_EQ(text->text(4), "");
  EXPECT_EQ(button->text(3), "Save");
}

TEST_F(Books, WritingIntoAStackOfThreeSplitsOneOff) {
  play.give("sam", 0, "grundel:book 3");
  ASSERT_TRUE(save("sam", "Diary", "Day one"));
  EXPECT_EQ(hand("sam").to_string(), "grundel:book 2");
  // Slot 1 is the first free slot after the two blanks left in slot 0, so the split book lands
  // there.
  const engine::ItemStack written = play.inv("sam").get_stack("main", 1);
  ASSERT_EQ(written.name(), "grundel:book_written");
  const grundel::BookData data = grundel::read_book_data(written);
  ASSERT_EQ(data.state, grundel::BookData::State::readable);
  EXPECT_EQ(data.title, "Diary");
  EXPECT_EQ(data.text, "Day one");
  EXPECT_EQ(data.owner, "sam");
}

TEST_F(Books, WritingIntoASingleBlankBookTurnsItIntoTheWrittenBook) {
  const engine::ItemStack b = sams_book("Notes", "Line");
  EXPECT_EQ(b.name(), "grundel:book_written");
  EXPECT_EQ(b.count(), 1);
  EXPECT_EQ(grundel::read_book_data(b).text, "Line");
  // Nothing may appear in the next slot: the blank is replaced, not kept beside a written copy.
  EXPECT_TRUE(play.inv("sam").get_stack("main", 1).empty());
}

TEST_F(Books, ANewBookWithoutRoomLandsAtTheWritersFeet) {
  // Full dirt stacks take slots 1 to 31, and one of the two blank books stays in slot 0, so the
  // written book finds no slot. A single blank would free its own slot and nothing would drop.
  for (int i = 1; i < 32; ++i) play.give("sam", i, "grundel:dirt 99");
  play.give("sam", 0, "grundel:book 2");
  ASSERT_TRUE(save("sam", "Lost", "Found"));
  EXPECT_EQ(hand("sam").to_string(), "grundel:book");
  int found = 0;
  // Objects that are not dropped items give a null entity here and are skipped.
  for (engine::ObjectHandle h : play.w().objects_within({0, 1, 0}, 1.5))
    if (auto* e = h.entity_as<carrowby::ItemEntity>())
      if (engine::ItemStack::parse(e->itemstring).name() == "grundel:book_written") ++found;
  EXPECT_EQ(found, 1);
}

TEST_F(Books, OwnerGetsTheEditorOthersTheReader) {
  // The brackets, semicolon, comma and backslash have a meaning in the form syntax, so the texts
  // come back whole only if the window escapes them.
  const engine::ItemStack b = sams_book("A [title]; with, marks", "Body\\ and ] more");
  const auto editor = engine::test::parse_form(open("sam"));
  const FormElement* title = engine::test::find_form_element(editor, "field", 2, "title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(4), "A [title]; with, marks");

  // Kim gets the very stack sam wrote; only the user differs, so the owner text alone decides
  // between editor and reader.
  play.inv("kim").set_stack("main", 0, b);
  const auto reader = engine::test::parse_form(open("kim"));
  EXPECT_EQ(engine::test::find_form_element(reader, "field", 2, "title"), nullptr);
  EXPECT_EQ(engine::test::find_form_element(reader, "button_exit", 2, "save"), nullptr);
  const auto labels = engine::test::form_elements(open("kim"), "label");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text(1), "A [title]; with, marks");
  EXPECT_EQ(labels[1].text(1), "by sam");
  const auto boxes = engine::test::form_elements(open("kim"), "textarea");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text(2), "");  // no name: read only
  EXPECT_EQ(boxes[0].text(4), "Body\\ and ] more");
}

TEST_F(Books, SavesThatChangeNothing) {
  struct Case {
    const char* what;
    const char* who;
    engine::Fields fields;
  };
  // Each case departs from a valid save in one respect. The last one sends complete fields, and
  // only the player who sends them is wrong.
  const std::vector<Case> cases{
      {"empty title", "sam", {{"title", ""}, {"text", "x"}, {"save", "Save"}}},
      {"empty text", "sam", {{"title", "x"}, {"text", ""}, {"save", "Save"}}},
      {"no save button", "sam", {{"title", "x"}, {"text", "y"}, {"quit", "true"}}},
      {"another owner", "kim", {{"title", "x"}, {"text", "y"}, {"save", "Save"}}},
  };
  const engine::ItemStack b = sams_book("Mine", "Keep out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both slots are reset for each case, so a book written by mistake in one case can't fail the
    // next.
    play.inv(c.who).set_stack("main", 0, b);
    play.inv(c.who).set_stack("main", 1, {});
    // The submit itself succeeds even though nothing is saved; only the unchanged slots show that
    // the save was ignored.
    ASSERT_TRUE(submit(c.who, c.fields));
    EXPECT_EQ(hand(c.who), b);
    EXPECT_TRUE(play.inv(c.who).get_stack("main", 1).empty());
  }
  // Holding anything else by the time the window is saved.
  open("sam");
  // The swap comes after open() and the client is called directly, because submit() would use the
  // paper instead of a book.
  play.give("sam", 0, "grundel:paper 3");
  ASSERT_TRUE(play.client("sam").submit_window("grundel:book",
                                               {{"title", "x"}, {"text", "y"}, {"save", "Save"}}));
  EXPECT_EQ(hand("sam").to_string(), "grundel:paper 3");
}

TEST_F(Books, NothingIsWrittenThroughAWindowThatIsNotOpen) {
  const engine::Fields fields = {{"title", "t"}, {"text", "x"}, {"save", "1"}};
  play.give("sam", 0, "grundel:book");
  EXPECT_EQ(play.client("sam").submit_window("grundel:book", fields).message, "window not open")
      << "never shown";
  open("sam");
  // Sending quit closes the window without writing, so the same fields are refused right after.
  ASSERT_TRUE(play.client("sam").submit_window("grundel:book", {{"quit", "true"}}));
  EXPECT_EQ(play.client("sam").submit_window("grundel:book", fields).message, "window not open")
      << "closed";
  open("sam");
  // Showing another window to the same player ends the book window too, with no quit from the
  // client.
  play.w().show_window("sam", "other:menu", "size[2,2]");
  EXPECT_EQ(play.client("sam").submit_window("grundel:book", fields).message, "window not open")
      << "replaced";
  EXPECT_EQ(hand("sam").to_string(), "grundel:book");
  EXPECT_EQ(play.client("kim").submit_window("grundel:book", fields).message, "window not open")
      << "shown to another player";
}

TEST_F(Books, ResavingKeepsOtherKeysOfTheBookData) {
  engine::Value data = engine::Value::table();
  data.set("title", "Old");
  data.set("text", "Old text");
  data.set("owner", "sam");
  // A key the book window knows nothing about; it must survive because a save changes the table it
  // read instead of building a new one.
  data.set("pages", 3);
  engine::ItemStack b("grundel:book_written");
  b.meta().set_string(std::string(grundel::BOOK_DATA_KEY), engine::serialize(data));
  play.inv("sam").set_stack("main", 0, b);
  ASSERT_TRUE(save("sam", "New", "New text"));
  const grundel::BookData now = grundel::read_book_data(hand("sam"));
  EXPECT_EQ(now.title, "New");
  EXPECT_EQ(now.text, "New text");
  EXPECT_EQ(now.table["pages"].as_number(), 3);
}

TEST_F(Books, UnreadableBookDataIsKeptAndNotEditable) {
  engine::ItemStack b("grundel:book_written");
  // The function call makes this more than plain data, so the state must be unreadable, not
  // missing, and the raw string must stay as it is.
  b.meta().set_string(std::string(grundel::BOOK_DATA_KEY), "return {title = os.exit()}");
  play.inv("sam").set_stack("main", 0, b);
  EXPECT_EQ(grundel::read_book_data(b).state, grundel::BookData::State::unreadable);
  EXPECT_TRUE(engine::test::form_elements(open("sam"), "field").empty());
  // The window still opens for such a book, as open() inside save() expects, but the forced fields
  // must not replace the data.
  ASSERT_TRUE(save("sam", "x", "y"));
  EXPECT_EQ(hand("sam"), b);
}

TEST_F(Books, CopyingKeepsTheSourceInTheGridAndItsOwner) {
  const engine::ItemStack source = sams_book("Tales", "Once upon a time");
  engine::Inventory& inv = play.inv("kim");
  inv.set_stack("craft", 2, engine::ItemStack("grundel:book"));
  // The source book sits in the grid as an ingredient, yet crafting must use up only the blank one
  // in slot 2.
  inv.set_stack("craft", 7, source);
  auto r = play.client("kim").craft(1);
  ASSERT_TRUE(r) << r.message;
  const engine::ItemStack copy = inv.get_stack("craftresult", 0);
  EXPECT_EQ(copy.name(), "grundel:book_written");
  EXPECT_EQ(copy.meta(), source.meta());
  EXPECT_EQ(inv.get_stack("craft", 7), source);
  EXPECT_TRUE(inv.get_stack("craft", 2).empty());
  // The copy still belongs to the writer: its new holder reads it.
  inv.set_stack("main", 0, copy);
  EXPECT_EQ(engine::test::form_elements(open("kim"), "label")[1].text(1), "by sam");
}

TEST_F(Books, BothBooksAreShelvedAndBurn) {
  for (const char* name : {"grundel:book", "grundel:book_written"}) {
    EXPECT_EQ(play.w().item_group(name, "book"), 1) << name;
    EXPECT_EQ(play.w().item_group(name, "fuel"), 2) << name;
  }
  // Written books don't stack, as each carries its own texts; blank ones do, which is why writing
  // may have to split one off.
  EXPECT_EQ(engine::ItemStack("grundel:book_written").stack_max(play.w().registry()), 1);
  EXPECT_EQ(engine::ItemStack("grundel:book").stack_max(play.w().registry()), 99);
}

}  // namespace
