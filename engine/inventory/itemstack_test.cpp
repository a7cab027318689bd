/*
 * Pins down how item stacks and their metadata behave as text and as values. The text cases feed
 * ItemStack::parse and compare name, count and wear, then send stacks through to_string and back,
 * because saved inventories hold stacks in that form. The value cases cover clamping, taking,
 * adding and wear. Cases that depend on item definitions share a fixture that fills a new Registry
 * before each test, and they hand that registry to the calls that look up a maximum, a description
 * or capabilities.
 */
#include "engine/inventory/itemstack.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/content/registry.h"

namespace engine {
namespace {

struct ParseCase {
  const char* text;
  const char* name;  // "" for the empty stack
  int count;
  int wear;
};

// Numbers out of range and text out of form end differently. A count of 70000 is cut to 65535 and
// a wear of -5 is raised to 0, but a count of 0 or less gives the empty stack. Malformed text
// gives the empty stack as well, so a caller that must tell bad data from an empty slot has to
// look at the text too.
TEST(ItemString, Parse) {
  const std::vector<ParseCase> cases = {
      {"pkg:stone", "pkg:stone", 1, 0},
      {"pkg:stone 5", "pkg:stone", 5, 0},
      {"  pkg:stone   5  ", "pkg:stone", 5, 0},
      {"pkg:pick 1 30000", "pkg:pick", 1, 30000},
      {"bucket", "bucket", 1, 0},
      {"pkg:stone 70000", "pkg:stone", 65535, 0},
      {"pkg:stone 99999999999999999999", "pkg:stone", 65535, 0},
      {"pkg:pick 1 70000", "pkg:pick", 1, 65535},
      {"pkg:pick 1 -5", "pkg:pick", 1, 0},
      {"pkg:stone 0", "", 0, 0},
      {"pkg:stone -3", "", 0, 0},
      {"", "", 0, 0},
      {"   ", "", 0, 0},
      {"pkg:stone five", "", 0, 0},
      {"pkg:stone 5x", "", 0, 0},
      {"pkg:stone 5 1 2", "", 0, 0},
      {"pkg:st\"one", "", 0, 0},
      {"pkg:stone 1 0 \"unterminated", "", 0, 0},
      {"pkg:stone 1 0 \"a=1\" trailing", "", 0, 0},
      {"pkg:stone 1 0 \"no equals\"", "", 0, 0},
      {"pkg:stone 1 0 \"bad\\escape\"", "", 0, 0},
      {"pkg:stone 1 \"a=1\"", "", 0, 0},
      {"pkg:stone\x01", "", 0, 0},
      {"-", "-", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ItemStack s = ItemStack::parse(c.text);
    EXPECT_EQ(s.name(), c.name);
    EXPECT_EQ(s.count(), c.count);
    EXPECT_EQ(s.wear(), c.wear);
    EXPECT_EQ(s.empty(), std::string(c.name).empty());
  }
}

// The values hold the characters that the item string itself uses for quoting, escaping and
// separating, so an escape missed on either side shows up as a difference.
TEST(ItemString, MetadataRoundTrips) {
  ItemStack s("pkg:book", 1);
  s.meta().set_string("title", "A \"quoted\" title");
  s.meta().set_string("text", "line one\nline two; with = signs and \\ backslashes");
  s.meta().set_int("pages", 12);
  const std::string text = s.to_string();
  // NodeMeta saves one item string per line and reads a slot up to the next line break, so a raw
  // line break here would split a slot in two.
  EXPECT_EQ(text.find('\n'), std::string::npos) << "item strings stay on one line";
  ItemStack back = ItemStack::parse(text);
  EXPECT_EQ(back, s);
  EXPECT_EQ(back.meta().get_string("text"), s.meta().get_string("text"));
  EXPECT_EQ(back.meta().get_int("pages"), 12);
}

TEST(ItemString, ToStringIsShortest) {
  EXPECT_EQ(ItemStack("pkg:a").to_string(), "pkg:a");
  EXPECT_EQ(ItemStack("pkg:a", 7).to_string(), "pkg:a 7");
  // The parts are read by position, so a count of 1 has to be written out once a wear follows it.
  EXPECT_EQ(ItemStack("pkg:a", 1, 100).to_string(), "pkg:a 1 100");
  EXPECT_EQ(ItemStack().to_string(), "");
}

TEST(ItemString, SeededRandomInputNeverBreaks) {
  // A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
  std::mt19937 rng(20240527);
  // Mostly characters with a meaning in the format, so that short random texts often reach the
  // number, quote and escape handling.
  const std::string alphabet = "ab:_ 0123456789-\"\\=;\n\txZ.";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> len(0, 40);
  int non_empty = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = len(rng); n > 0; --n) text += alphabet[pick(rng)];
    // Every third text, 6667 of the 20000, starts with a valid name.
    if (i % 3 == 0) text = "pkg:x " + text;  // more inputs that get past the name
    ItemStack s = ItemStack::parse(text);
    ASSERT_LE(s.count(), 65535) << text;
    ASSERT_LE(s.wear(), 65535) << text;
    ASSERT_GE(s.count(), 0) << text;
    if (s.empty()) {
      ASSERT_EQ(s.to_string(), "");
      continue;
    }
    ++non_empty;
    // The stacks are compared and not the texts, since parsing drops extra spaces and clamps
    // numbers: "pkg:x 70000" comes back as "pkg:x 65535".
    ASSERT_EQ(ItemStack::parse(s.to_string()), s) << text;
  }
  EXPECT_GT(non_empty, 100) << "the generator must reach the valid paths too";
}

TEST(ItemMeta, ParseRejectsMalformed) {
  // A separator with nothing after it, a second bare equals sign, a missing key and an unknown or
  // cut-off escape each refuse the whole text.
  for (const char* bad : {"=v", "k", "k=v;", "k=v=w", "k\\", "k\\x=v", ";"}) {
    SCOPED_TRACE(bad);
    ItemMeta m;
    m.set_string("keep", "me");
    EXPECT_FALSE(ItemMeta::parse(bad, m));
    EXPECT_EQ(m.get_string("keep"), "me") << "a failed parse leaves the target alone";
  }
  ItemMeta m;
  // Empty text is valid and means no entries, unlike a lone ";".
  EXPECT_TRUE(ItemMeta::parse("", m));
  EXPECT_TRUE(m.empty());
}

TEST(ItemMeta, NumbersAndEmptyValues) {
  ItemMeta m;
  m.set_string("s", "x");
  // Storing an empty value removes the key, so contains() is false afterwards.
  m.set_string("s", "");
  EXPECT_FALSE(m.contains("s"));
  m.set_float("f", 0.1);
  // Exact comparison is meant: the stored text must carry enough digits to give back the same
  // double.
  EXPECT_EQ(m.get_float("f"), 0.1);
  m.set_string("bad", "12abc");
  // A number must fill the whole text; "12abc" reads as 0, not 12.
  EXPECT_EQ(m.get_int("bad"), 0);
  EXPECT_EQ(m.get_float("bad"), 0);
  EXPECT_EQ(m.get_int("missing"), 0);
}

TEST(ItemStackOps, ConstructionClampsAndNormalizes) {
  EXPECT_EQ(ItemStack("pkg:a", 100000).count(), 65535);
  EXPECT_EQ(ItemStack("pkg:a", 1, -4).wear(), 0);
  // A count of 0 drops the name as well, so there is one empty stack and equality needs no special
  // case.
  EXPECT_EQ(ItemStack("pkg:a", 0), ItemStack());
  EXPECT_EQ(ItemStack("", 5), ItemStack());
  ItemStack s;
  s.set_name("pkg:a");
  EXPECT_TRUE(s.empty()) << "renaming keeps an empty stack empty";
  s = ItemStack("pkg:a", 3);
  s.set_count(0);
  EXPECT_EQ(s, ItemStack());
}

TEST(ItemStackOps, TakePeekAddWear) {
  ItemStack s("pkg:a", 5);
  EXPECT_EQ(s.peek(2), ItemStack("pkg:a", 2));
  EXPECT_EQ(s.count(), 5);
  // Asking for more than is there hands over what there is: 7 wanted of 5 gives 5.
  EXPECT_EQ(s.take(7), ItemStack("pkg:a", 5));
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.take(1).empty());

  ItemStack tool("pkg:pick", 1, 65000);
  // 65000 + 535 is exactly 65535, the highest wear a tool survives; one more point empties the
  // stack.
  EXPECT_TRUE(tool.add_wear(535));
  EXPECT_EQ(tool.wear(), 65535);
  EXPECT_FALSE(tool.add_wear(1));
  EXPECT_TRUE(tool.empty()) << "wear past 65535 breaks the tool";

  ItemStack t2("pkg:pick", 1, 0);
  EXPECT_TRUE(t2.add_wear_by_uses(0));
  EXPECT_EQ(t2.wear(), 0);
  // 4 uses cost 16384 each, and 4 * 16384 = 65536 lies just past the limit, so four steps are
  // enough to break a new tool.
  EXPECT_TRUE(t2.add_wear_by_uses(4));
  EXPECT_EQ(t2.wear(), 16384);
}

// Each test gets its own fixture object, so definitions registered in one cannot leak into
// another.
class StackWithRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemDef brick;
    brick.type = ItemType::craft;
    brick.stack_max = 10;
    brick.description = "Brick";
    reg.register_item("pkg:brick", brick);
    // Leaves stack_max alone so that the rule for tools decides; the bundle below sets it and
    // overrides that rule.
    ItemDef pick;
    pick.type = ItemType::tool;
    pick.tool_capabilities = ToolCapabilities{};
    pick.tool_capabilities->full_punch_interval = 0.5;
    reg.register_item("pkg:pick", pick);
    ItemDef bundle;
    bundle.type = ItemType::tool;
    bundle.stack_max = 16;
    reg.register_item("pkg:bundle", bundle);
    ItemDef hand;
    hand.tool_capabilities = ToolCapabilities{};
    hand.tool_capabilities->full_punch_interval = 0.9;
    // The empty name stands for the hand, whose capabilities serve items that define none.
    reg.register_item("", hand);
  }
  Registry reg;
};

TEST_F(StackWithRegistry, StackMaxima) {
  EXPECT_EQ(ItemStack("pkg:brick").stack_max(reg), 10);
  EXPECT_EQ(ItemStack("pkg:pick").stack_max(reg), 1) << "tools stack alone";
  EXPECT_EQ(ItemStack("pkg:bundle").stack_max(reg), 16) << "unless their def says otherwise";
  EXPECT_EQ(ItemStack("pkg:nothing").stack_max(reg), 99);
}

TEST_F(StackWithRegistry, AddRespectsMaximumAndIdentity) {
  ItemStack s("pkg:brick", 7);
  // add() returns what did not fit: 7 + 5 = 12 against a maximum of 10 leaves 2.
  EXPECT_EQ(s.add(ItemStack("pkg:brick", 5), reg), ItemStack("pkg:brick", 2));
  EXPECT_EQ(s.count(), 10);
  ItemStack e;
  EXPECT_EQ(e.add(ItemStack("pkg:brick", 25), reg), ItemStack("pkg:brick", 15));
  EXPECT_EQ(e, ItemStack("pkg:brick", 10));
  ItemStack worn("pkg:brick", 1, 5);
  EXPECT_EQ(worn.add(ItemStack("pkg:brick", 1), reg), ItemStack("pkg:brick", 1))
      << "different wear does not merge";
  // A tool's maximum is 1, so one pick already fills its stack, while an empty stack takes on the
  // identity of what is added.
  EXPECT_FALSE(ItemStack("pkg:pick").fits(ItemStack("pkg:pick"), reg));
  EXPECT_TRUE(ItemStack().fits(ItemStack("pkg:pick"), reg));
}

TEST_F(StackWithRegistry, DescriptionAndCapabilities) {
  EXPECT_EQ(ItemStack("pkg:brick").description(reg), "Brick");
  EXPECT_EQ(ItemStack("pkg:nothing").description(reg), "pkg:nothing");
  EXPECT_TRUE(ItemStack("pkg:brick").is_known(reg));
  EXPECT_FALSE(ItemStack("pkg:nothing").is_known(reg));
  EXPECT_EQ(ItemStack("pkg:pick").tool_capabilities(reg).full_punch_interval, 0.5);
  EXPECT_EQ(ItemStack("pkg:brick").tool_capabilities(reg).full_punch_interval, 0.9)
      << "an item without capabilities uses the hand's";
}

}  // namespace
}  // namespace engine
