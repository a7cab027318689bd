#include "engine/inventory/metadata.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

NodeMeta sample() {
  NodeMeta m;
  m.set_string("infotext", "Chest\nwith two lines");
  m.set_string(std::string("bin\0ary", 7), std::string("v\0\n\r", 4));
  m.set_int("count", -42);
  m.set_float("time", 2.5);
  m.inventory().set_size("main", 3);
  m.inventory().set_width("main", 8);
  m.inventory().set_stack("main", 1, ItemStack::parse("pkg:brick 7"));
  ItemStack book("pkg:book");
  book.meta().set_string("text", "a \"book\"\nline 2");
  m.inventory().set_stack("main", 2, book);
  m.inventory().set_size("fuel", 1);
  return m;
}

TEST(NodeMeta, RoundTripsEveryField) {
  NodeMeta m = sample();
  NodeMeta back;
  ASSERT_TRUE(NodeMeta::parse(m.serialize(), back));
  EXPECT_EQ(back, m);
  EXPECT_EQ(back.get_int("count"), -42);
  EXPECT_EQ(back.get_float("time"), 2.5);
  EXPECT_EQ(back.inventory().get_width("main"), 8);
  EXPECT_EQ(back.inventory().get_stack("main", 2).meta().get_string("text"), "a \"book\"\nline 2");
  EXPECT_EQ(back.inventory().get_size("fuel"), 1);
}

TEST(NodeMeta, MalformedDataIsRefused) {
  const std::string good = sample().serialize();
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
    m.set_string("keep", "me");
    EXPECT_FALSE(NodeMeta::parse(bad[i], m));
    EXPECT_EQ(m.get_string("keep"), "me");
  }
}

TEST(NodeMeta, SeededCorruptionNeverCrashes) {
  const std::string good = sample().serialize();
  uint32_t x = 12345;
  for (int i = 0; i < 3000; ++i) {
    std::string d = good;
    for (int k = 0; k < 3; ++k) {
      x = x * 1664525u + 1013904223u;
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
  EXPECT_FALSE(m.inventory().has_list("main"));
  m.set_string("a", "b");
  EXPECT_FALSE(m.empty());
  m.set_string("a", "");
  EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace engine
