/*
 * Checks Value through its public calls: typed reads, table writes and removals, the split between
 * the array part and keyed entries, key order, copying, equality and containment. Each test builds
 * its own values and shares no state with the others. Expected results are mostly compared through
 * Value's own equality, so a fault there can show up in tests about something else. The equality
 * test prints both sides with serialize(), which makes a failing row readable.
 */
#include "engine/core/value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

TEST(Value, ScalarsAndAccessors) {
  EXPECT_TRUE(Value().is_nil());
  EXPECT_EQ(Value(true).type(), ValueType::boolean);
  EXPECT_EQ(Value(3).type(), ValueType::number);
  EXPECT_EQ(Value(3).as_number(), 3.0);
  EXPECT_EQ(Value(int64_t{-7}).as_number(), -7.0);
  // 2.5 is exact in binary, so widening the float loses nothing; 0.1f would not equal 0.1 here.
  EXPECT_EQ(Value(2.5f).as_number(), 2.5);
  EXPECT_EQ(Value("abc").type(), ValueType::string);
  // The explicit length keeps the zero byte inside the string; built from the bare literal it
  // would end after x.
  EXPECT_EQ(Value(std::string("x\0y", 3)).as_string().size(), 3u);
  // Wrong-type reads give the empty answer, optional reads tell.
  EXPECT_EQ(Value("5").as_number(), 0.0);
  EXPECT_EQ(Value(5).as_string(), "");
  EXPECT_FALSE(Value(1).as_bool());
  EXPECT_EQ(Value("5").to_number(), std::nullopt);
  EXPECT_EQ(Value(false).to_bool(), false);
  // Truthiness follows Lua: zero and the empty string count as true, while false and nil do not.
  EXPECT_TRUE(Value(0).truthy());
  EXPECT_TRUE(Value("").truthy());
  EXPECT_FALSE(Value(false).truthy());
  EXPECT_FALSE(Value().truthy());
}

TEST(Value, TableGetSet) {
  Value t = Value::table();
  EXPECT_TRUE(t.set("name", "dirt"));
  EXPECT_TRUE(t.set(2.5, true));
  EXPECT_TRUE(t.set(false, 1));
  EXPECT_EQ(t["name"].as_string(), "dirt");
  EXPECT_EQ(t.get(2.5), Value(true));
  EXPECT_EQ(t.get(false), Value(1));
  EXPECT_TRUE(t.get("missing").is_nil());
  EXPECT_EQ(t.count(), 3u);
  // Nil and NaN keys are refused.
  EXPECT_FALSE(t.set(Value(), 1));
  EXPECT_FALSE(t.set(std::nan(""), 1));
  EXPECT_FALSE(t.set(Value::table(), 1));
  // Setting nil removes.
  EXPECT_TRUE(t.set("name", Value()));
  EXPECT_FALSE(t.has("name"));
  // The entries left are those keyed 2.5 and false.
  EXPECT_EQ(t.count(), 2u);
  // -0 and 0 are one key.
  t.set(0.0, "zero");
  EXPECT_EQ(t.get(-0.0).as_string(), "zero");
}

TEST(Value, SetOnNonTables) {
  Value nil;
  // Writing a field to a nil turns it into a table in place; other non-tables refuse the write and
  // keep their value.
  EXPECT_TRUE(nil.set("a", 1));
  EXPECT_TRUE(nil.is_table());
  Value s("text");
  EXPECT_FALSE(s.set("a", 1));
  EXPECT_EQ(s, Value("text"));
  s.push_back(1);
  EXPECT_EQ(s, Value("text"));
  EXPECT_TRUE(Value(5).get("a").is_nil());
  EXPECT_EQ(Value(5).size(), 0u);
}

TEST(Value, SubscriptInsertsOnlyVisibleValues) {
  Value t = Value::table();
  t["a"] = Value(1);
  Value& slot = t["unused"];  // creates a nil entry
  EXPECT_TRUE(slot.is_nil());
  EXPECT_EQ(t.count(), 1u);
  EXPECT_EQ(t.keys(), std::vector<Value>{Value("a")});
  Value u = Value::table();
  u.set("a", 1);
  // The nil slot made above is still inside t, yet u never had one, so comparison has to pass over
  // nil entries.
  EXPECT_EQ(t, u);
  // The first subscript creates a nil entry and the second turns that entry into a table, so
  // nested paths need no setup.
  t["b"]["c"] = Value("deep");
  EXPECT_EQ(t["b"]["c"].as_string(), "deep");
  // Fields of a non-table read nil and cannot be written; the value stays what it was.
  Value s("text");
  EXPECT_TRUE(s["x"].is_nil());
  s["x"] = Value(1);
  EXPECT_EQ(s, Value("text"));
  EXPECT_TRUE(s["x"].is_nil());
}

TEST(Value, ArrayPartGrowsAndSplitsAtHoles) {
  Value t = Value::table();
  t.set(3, "c");
  t.set(2, "b");
  // size() counts the unbroken run from key 1, so 2 and 3 without 1 give 0, while count() includes
  // keyed entries too.
  EXPECT_EQ(t.size(), 0u);
  t.set(1, "a");  // joins 2 and 3 into the array part
  EXPECT_EQ(t.size(), 3u);
  t.push_back("d");
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t.get(4).as_string(), "d");
  t.set(2, Value());  // a hole: 3 and 4 stay, keyed
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t.count(), 3u);
  EXPECT_EQ(t.get(3).as_string(), "c");
  EXPECT_EQ(t.get(4).as_string(), "d");
  t.set(2, "B");
  EXPECT_EQ(t.size(), 4u);
  // array() is indexed from zero, so key 2 sits at index 1.
  EXPECT_EQ(t.array()[1].as_string(), "B");
  t.push_back(Value());  // nil is not appended
  EXPECT_EQ(t.size(), 4u);
  // Non-integer number keys never join the array part.
  t.set(5.5, 1);
  EXPECT_EQ(t.size(), 4u);
}

TEST(Value, IterationOrderIsFixed) {
  Value t = Value::table();
  t.set("b", 1);
  t.set(true, 2);
  t.set("a", 3);
  t.set(10, 4);
  t.set(-1, 5);
  t.set(false, 6);
  t.push_back("first");
  // The array part comes first, then other numbers ascending, strings in order, false and true.
  // The pushed value gets key 1 because the array part was still empty, despite the key 10.
  std::vector<Value> want = {Value(1),   Value(-1),    Value(10),  Value("a"),
                             Value("b"), Value(false), Value(true)};
  EXPECT_EQ(t.keys(), want);
  auto entries = t.entries();
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0].second, Value("first"));
  EXPECT_EQ(entries[6].second, Value(2));
}

TEST(Value, CopiesAreIndependent) {
  Value a = Value::table();
  a.set("k", 1);
  a["inner"] = Value::list({1, 2});
  Value b = a;
  b.set("k", 2);
  b["inner"].push_back(3);
  EXPECT_EQ(a["k"], Value(1));
  EXPECT_EQ(a["inner"].size(), 2u);
  EXPECT_EQ(b["inner"].size(), 3u);
  Value c = a.deep_copy();
  EXPECT_EQ(c, a);
  // The write goes to the nested table, since a copy that shared inner tables would still pass the
  // equality check above.
  c["inner"].set(1, "x");
  EXPECT_EQ(a["inner"].get(1), Value(1));
}

TEST(Value, ForEachSurvivesChangesFromTheCallback) {
  Value t = Value::list({1, 2, 3});
  int seen = 0;
  t.for_each([&](const Value&, const Value&) {
    ++seen;
    t.push_back(9);
  });
  // The walk covers the three entries present at its start; each visit appends one, giving 3 + 3 =
  // 6 afterwards.
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(t.size(), 6u);
}

TEST(Value, EqualityByContent) {
  struct Case {
    Value a, b;
    bool equal;
  };
  Value t1 = Value::table(), t2 = Value::table();
  t1.set("x", Value::list({1, "two"}));
  t2.set("x", Value::list({1, "two"}));
  // t3 is a copy, so changing its list leaves t2 equal to t1 for the rows below.
  Value t3 = t2.deep_copy();
  t3["x"].set(2, "three");
  // NaN equals NaN here, unlike with == on doubles; without that a value holding 0/0 could not
  // compare equal to its reread form.
  const std::vector<Case> cases = {
      {Value(), Value(), true},
      {Value(1), Value(1.0), true},
      {Value(1), Value("1"), false},
      {Value(true), Value(1), false},
      {Value(std::nan("")), Value(std::nan("")), true},
      {Value("a"), Value("a"), true},
      {t1, t2, true},
      {t1, t3, false},
      {Value::table(), Value(), false},
      {Value::list({1, 2}), Value::list({1, 2, 3}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.equals(c.b), c.equal) << serialize(c.a) << " vs " << serialize(c.b);
    // Both directions are tried because equality has to be symmetric, also where the types or
    // lengths differ.
    EXPECT_EQ(c.b.equals(c.a), c.equal) << serialize(c.b) << " vs " << serialize(c.a);
  }
}

TEST(Value, Contains) {
  Value big = Value::table();
  big.set("a", 1);
  big["sub"] = Value::table();
  big["sub"].set("x", "y");
  big["sub"].set("z", true);
  Value small = Value::table();
  small["sub"] = Value::table();
  small["sub"].set("x", "y");
  // Containment goes down into nested tables: small's sub lacks z, which is allowed, while a
  // differing x is not.
  EXPECT_TRUE(big.contains(small));
  EXPECT_FALSE(small.contains(big));
  EXPECT_TRUE(big.contains(Value::table()));
  small["sub"].set("x", "other");
  EXPECT_FALSE(big.contains(small));
  EXPECT_TRUE(Value(3).contains(Value(3)));
  EXPECT_FALSE(Value(3).contains(Value::table()));
  EXPECT_FALSE(Value::table().contains(Value(3)));
}

}  // namespace
}  // namespace engine
