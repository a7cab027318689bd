/*
 * Checks that node metadata survives saving, refuses damaged data and reports its changes. The
 * tests share sample(), which mixes binary keys, numbers, nested item metadata and partly empty
 * lists. The damage tests start from its saved form, and the change table applies one action to a
 * new sample with a mark attached and looks at the flag word afterwards.
 */
#include "engine/inventory/metadata.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace engine {
namespace {

// Later tests lean on these contents: "main" has 3 slots and width 8, with slot 0 empty, 7 bricks
// in slot 1 and a book in slot 2, and "fuel" is one empty slot. Changing them can turn a silent
// case of the change table into one that tells, or the reverse.
NodeMeta sample() {
  NodeMeta m;
  m.set_string("infotext", "Chest\nwith two lines");
  // The lengths are given because building from a plain literal would stop at the zero byte.
  m.set_string(std::string("bin\0ary", 7), std::string("v\0\n\r", 4));
  m.set_int("count", -42);
  m.set_float("time", 2.5);
  m.inventory().set_size("main", 3);
  m.inventory().set_width("main", 8);
  m.inventory().set_stack("main", 1, ItemStack::parse("pkg:brick 7"));
  ItemStack book("pkg:book");
  // Metadata inside metadata: the line break and quotes must be escaped in the item string, or the
  // slot would spill over its line.
  book.meta().set_string("text", "a \"book\"\nline 2");
  m.inventory().set_stack("main", 2, book);
  m.inventory().set_size("fuel", 1);
  return m;
}

TEST(NodeMeta, RoundTripsEveryField) {
  NodeMeta m = sample();
  NodeMeta back;
  ASSERT_TRUE(NodeMeta::parse(m.serialize(), back));
  // Equality covers fields and inventory together; the lines below read single values so that the
  // test does not rest on operator== alone.
  EXPECT_EQ(back, m);
  EXPECT_EQ(back.get_int("count"), -42);
  EXPECT_EQ(back.get_float("time"), 2.5);
  EXPECT_EQ(back.inventory().get_width("main"), 8);
  EXPECT_EQ(back.inventory().get_stack("main", 2).meta().get_string("text"), "a \"book\"\nline 2");
  EXPECT_EQ(back.inventory().get_size("fuel"), 1);
}

TEST(NodeMeta, MalformedDataIsRefused) {
  const std::string good = sample().serialize();
  // Each entry breaks one rule of the format, so a failing index points at the check that let it
  // through.
  std::vector<std::string> bad = {
      "",
      "garbage",
      good.substr(0, good.size() - 2),                      // cut before the end mark
      good + "extra",                                       // trailing bytes
      "nodemeta 1\nF 99 1\nab\nE\n",                        // length past the data
      "nodemeta 1\nF 1 1\nab\n",                            // no end mark
      "nodemeta 1\nF 0 1\nx\nE\n",                          // empty key
      "nodemeta 1\nL 4 0 99999999\nmain\nE\n",              // absurd list size
      "nodemeta 1\nL 4 0 2\nmain\npkg:a\nE\n",              // too few slots
      "nodemeta 1\nL 4 0 1\nmain\npkg:a 0 \"x\n\nE\n",      // slot that is not an item string
      "nodemeta 1\nL 4 0 1\nmain\n\nL 4 0 1\nmain\n\nE\n",  // the same list twice
      "nodemeta 1\nQ\nE\n",
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    NodeMeta m;
    // A value set beforehand shows that a refused parse leaves the target as it was.
    m.set_string("keep", "me");
    EXPECT_FALSE(NodeMeta::parse(bad[i], m));
    EXPECT_EQ(m.get_string("keep"), "me");
  }
}

// Accepting damaged data is fine, since a changed byte inside a value may still be well-formed;
// what is accepted must then save and load to an equal value.
TEST(NodeMeta, SeededCorruptionNeverCrashes) {
  const std::string good = sample().serialize();
  uint32_t x = 12345;
  for (int i = 0; i < 3000; ++i) {
    std::string d = good;
    // Up to three bytes change per round, as two picks can hit the same place or write the byte
    // already there.
    for (int k = 0; k < 3; ++k) {
      // A linear congruential step modulo 2^32, which unsigned wraparound gives for free; the
      // fixed start makes each run the same.
      x = x * 1664525u + 1013904223u;
      // Leaves out the lowest bits, which repeat after short periods in such a generator.
      d[(x >> 8) % d.size()] = char(x >> 24);
    }
    NodeMeta m;
    if (NodeMeta::parse(d, m)) {
      NodeMeta again;
      ASSERT_TRUE(NodeMeta::parse(m.serialize(), again));
      ASSERT_EQ(again, m);
    }
  }
}

TEST(NodeMeta, EmptinessAndClear) {
  NodeMeta m;
  EXPECT_TRUE(m.empty());
  m.inventory().set_size("main", 2);
  EXPECT_TRUE(m.empty()) << "empty lists alone are not worth saving";
  m.inventory().set_stack("main", 0, ItemStack("pkg:a"));
  EXPECT_FALSE(m.empty());
  m.clear();
  EXPECT_TRUE(m.empty());
  // clear() drops the lists themselves, not just their stacks.
  EXPECT_FALSE(m.inventory().has_list("main"));
  m.set_string("a", "b");
  EXPECT_FALSE(m.empty());
  m.set_string("a", "");
  EXPECT_TRUE(m.empty());
}

// Every change tells the owner; reads, changes to nothing and copies do not.
TEST(NodeMeta, ChangesAndOnlyChangesTellTheOwner) {
  // One action on a marked sample, and whether the owner should hear of it.
  struct Case {
    const char* what;
    std::function<void(NodeMeta&)> act;
    bool tells;
  };
  const std::vector<Case> cases = {
      {"set a field", [](NodeMeta& m) { m.set_string("owner", "ann"); }, true},
      {"the same value again", [](NodeMeta& m) { m.set_string("infotext", m.get_string("infotext")); },
       false},
      {"remove a field", [](NodeMeta& m) { m.set_string("infotext", ""); }, true},
      {"remove a missing field", [](NodeMeta& m) { m.set_string("nothing", ""); }, false},
      {"set a number", [](NodeMeta& m) { m.set_int("count", 1); }, true},
      {"set a real", [](NodeMeta& m) { m.set_float("time", 3.5); }, true},
      {"the stored window", [](NodeMeta& m) { m.set_string("formspec", "size[1,1]"); }, true},
      {"clear", [](NodeMeta& m) { m.clear(); }, true},
      {"assign", [](NodeMeta& m) { m = NodeMeta(); }, true},
      {"a stack", [](NodeMeta& m) { m.inventory().set_stack("main", 0, ItemStack("pkg:brick", 2)); },
       true},
      {"a list", [](NodeMeta& m) { m.inventory().set_list("main", {ItemStack("pkg:brick", 1)}); },
       true},
      {"a size", [](NodeMeta& m) { m.inventory().set_size("main", 5); }, true},
      {"the same size", [](NodeMeta& m) { m.inventory().set_size("main", 3); }, false},
      {"a new list", [](NodeMeta& m) { m.inventory().set_size("dst", 2); }, true},
      {"a list removed", [](NodeMeta& m) { m.inventory().set_size("fuel", 0); }, true},
      {"a width", [](NodeMeta& m) { m.inventory().set_width("main", 3); }, true},
      {"add an item", [](NodeMeta& m) { m.inventory().add_item("main", ItemStack("pkg:brick", 1)); },
       true},
      {"add to a missing list",
       [](NodeMeta& m) { m.inventory().add_item("none", ItemStack("pkg:brick", 1)); }, false},
      {"remove an item",
       [](NodeMeta& m) { m.inventory().remove_item("main", ItemStack("pkg:brick", 1)); }, true},
      {"remove what is not there",
       [](NodeMeta& m) { m.inventory().remove_item("main", ItemStack("pkg:stone", 1)); }, false},
      {"the inventory assigned", [](NodeMeta& m) { m.inventory() = Inventory(); }, true},
      {"reads",
       [](NodeMeta& m) {
         m.get_string("infotext");
         m.get_int("count");
         m.get_float("time");
         m.contains("x");
         m.serialize();
         // Through a const reference the calls below pick the const overloads, so they are tested
         // as reads.
         const Inventory& inv = m.inventory();
         inv.get_stack("main", 1);
         inv.get_list("main");
         inv.find_list("main");
         inv.room_for_item("main", ItemStack("pkg:brick", 1));
         inv.contains_item("main", ItemStack("pkg:brick", 1));
       },
       false},
      {"a copy changed",
       [](NodeMeta& m) {
         // The copy starts with no mark, so changes to it or to a copied inventory must not reach
         // the flags of the original.
         NodeMeta copy = m;
         copy.set_string("owner", "bob");
         copy.inventory().set_size("main", 9);
         Inventory inv = m.inventory();
         inv.set_stack("main", 0, ItemStack("pkg:brick", 1));
       },
       false},
  };
  for (const Case& c : cases) {
    uint32_t flags = 0;
    NodeMeta m = sample();
    // Attached after sample() has finished, so that filling it is not counted. The 4 is the bit
    // expected in flags.
    m.set_change_mark(ChangeMark{&flags, 4});
    c.act(m);
    // Compares the whole word, so a stray extra bit fails as well as a missing one.
    EXPECT_EQ(flags, c.tells ? 4u : 0u) << c.what;
  }
}

}  // namespace
}  // namespace engine
