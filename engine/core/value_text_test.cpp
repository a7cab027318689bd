/*
 * Checks the text form of values from both sides: exact output of the writer, accepted and refused
 * input of the reader, and the limits on size and depth. Fixed tables of cases pin down the
 * grammar, while random values and damaged texts search for differences between writer and reader.
 * The usual path is value to text to value, compared by content, by text or both. The last tests
 * read lists of assignments and check their order, line numbers and error messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/core/value.h"

namespace engine {
namespace {

TEST(ValueText, WritesTheEngineForm) {
  Value item = Value::table();
  item.set("itemstring", "grundel:dirt 5");
  item.set("age", 12.5);
  // age comes first although it was set last, because string keys are written in sorted order.
  EXPECT_EQ(serialize(item), R"(return {["age"] = 12.5, ["itemstring"] = "grundel:dirt 5"})");

  Value mixed = Value::list({1, "two", true});
  mixed.set("k", Value::table());
  mixed.set(7, false);
  // Key 7 does not follow on from the three list items, so it is written in brackets, before the
  // string key.
  EXPECT_EQ(serialize(mixed), R"(return {1, "two", true, [7] = false, ["k"] = {}})");

  EXPECT_EQ(serialize(Value()), "return nil");
  EXPECT_EQ(serialize(Value(0.1)), "return 0.1");
  EXPECT_EQ(serialize_inline(Value::list({HUGE_VAL, -HUGE_VAL, std::nan("")})), "{1/0, -1/0, 0/0}");
  // The literal is split because a hex escape would otherwise swallow the 9 after \x01. The length
  // of 10 counts the bytes after escapes are resolved.
  EXPECT_EQ(serialize(Value(std::string("a\"b\\c\nd\x01"
                                        "9\x7f",
                                        10))),
            R"(return "a\"b\\c\nd\0019\127")");
}

TEST(ValueText, ReadsHandWrittenForms) {
  struct Case {
    const char* text;
    const char* want;  // serialized form of the result
  };
  // Results are compared in serialized form, so a row covers normalizing as well: hex becomes
  // decimal, bare names become bracketed strings and keys are sorted. In \0677 the escape stops
  // after three digits and leaves 7 as text.
  const Case cases[] = {
      {"return 5", "return 5"},
      {"5", "return 5"},
      {"  return  -2.5e3 ; ", "return -2500"},
      {"return", "return nil"},
      {"return nil", "return nil"},
      {"return true", "return true"},
      {"return 0x1F", "return 31"},
      {"return -0x10", "return -16"},
      {"return .5", "return 0.5"},
      {"return 5.", "return 5"},
      {"return 'single \"q\"'", R"(return "single \"q\"")"},
      {R"(return "\65\066\0677\x41\u{e9}\z   x")", "return \"ABC7A\xc3\xa9x\""},
      {R"(return "tab\tbell\abs\b")", R"(return "tab\009bell\007bs\008")"},
      {"return \"line\\\ncont\"", R"(return "line\ncont")"},
      {"return {a = 1; b = 2,}", R"(return {["a"] = 1, ["b"] = 2})"},
      {"return {[1] = 'x', [2] = 'y', [4] = 'z'}", R"(return {"x", "y", [4] = "z"})"},
      {"return {'p', [1] = 'k'}", R"(return {"p"})"},
      {"return {nil, 2}", R"(return {[2] = 2})"},
      {"return {[true] = 1, [-1/0] = 2}", "return {[-1/0] = 2, [true] = 1}"},
      {"-- comment\nreturn { -- inner\n x = 1 }", R"(return {["x"] = 1})"},
      {"{name = \"n\", author = \"a\"}", R"(return {["author"] = "a", ["name"] = "n"})"},
      {"return {{}, {{}}}", "return {{}, {{}}}"},
      {"return {[\"a\"] = nil}", "return {}"},
      {"return 1/0", "return 1/0"},
      {"return -1/0", "return -1/0"},
      {"return {_under = 1, x2 = 2}", R"(return {["_under"] = 1, ["x2"] = 2})"},
  };
  for (const Case& c : cases) {
    auto v = deserialize(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(serialize(*v), c.want) << c.text;
  }
  auto nan = deserialize("return 0/0");
  ASSERT_TRUE(nan);
  // NaN differs from itself under ==, so it is tested with isnan instead of a row in the table.
  EXPECT_TRUE(std::isnan(nan->as_number()));
}

TEST(ValueText, RefusesEverythingElse) {
  // Most rows are close to a valid form, such as spaces around the slash in 1 / 0 or a second
  // closing semicolon, so loosening a rule in the reader should fail one of them.
  const char* bad[] = {
      "",
      "   ",
      "return 1 2",
      "return x",
      "return os.exit()",
      "return (1)",
      "return 1+1",
      "return 2/0",
      "return 1/0.0",
      "return 1 / 0",
      "return -0/0",
      "return 1/00",
      "return - 1",
      "return 1e999",
      "return 12abc",
      "return 1..2",
      "return 0x",
      "return 0x12345678901234567",
      "return \"unterminated",
      "return 'mixed\"",
      "return \"raw\nnewline\"",
      "return \"\\q\"",
      "return \"\\256\"",
      "return \"\\x4\"",
      "return \"\\u{110000}\"",
      "return [[long]]",
      "return {[[long]] = 1}",
      "--[[ long comment ]] return 1",
      "return {",
      "return {1,,2}",
      "return {1 2}",
      "return {[nil] = 1}",
      "return {[0/0] = 1}",
      "return {[{}] = 1}",
      "return {a == 1}",
      "return {end = 1}",
      "return {a = }",
      "return {[1] 2}",
      "return {} }",
      "return function() end",
      "return {x = y}",
      "return return 1",
      "return 1;;",
      "returnx",
  };
  // Compared with nullopt, since an accepted nil would be an optional that holds a value.
  for (const char* text : bad) EXPECT_EQ(deserialize(text), std::nullopt) << text;
}

TEST(ValueText, Limits) {
  std::string deep;
  // 64 open tables pass under the default limits, and the extra pair of braces below makes 65.
  for (int i = 0; i < 64; ++i) deep += '{';
  deep += std::string(64, '}');
  EXPECT_TRUE(deserialize(deep));
  EXPECT_FALSE(deserialize("{" + deep + "}"));
  ParseLimits shallow;
  shallow.max_depth = 2;
  EXPECT_TRUE(deserialize("{{}}", shallow));
  EXPECT_FALSE(deserialize("{{{}}}", shallow));
  // Depth is refused before the stack is at risk.
  EXPECT_FALSE(deserialize(std::string(100000, '{')));

  ParseLimits small;
  small.max_size = 10;
  // "return 123" is exactly 10 bytes long; the next text has 11.
  EXPECT_TRUE(deserialize("return 123", small));
  EXPECT_FALSE(deserialize("return 1234", small));
}

TEST(ValueText, EveryByteStringRoundTrips) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // The tail is a real backslash followed by digits, both quotes and a line break pair. It must
  // come back as those characters and not be taken for an escape.
  all += "\\0017\"'\r\n";
  auto back = deserialize(serialize(Value(all)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->as_string(), all);
}

TEST(ValueText, NumbersRoundTripExactly) {
  // Edge cases of double: 1e-320 and -5e-324 are subnormal, 1.7976931348623157e308 is the largest
  // finite value, and 9007199254740993 is 2^53 + 1, which is already rounded to 2^53 in the
  // literal.
  const double values[] = {0.1,
                           -0.0,
                           1.0 / 3,
                           1e-320,
                           1.7976931348623157e308,
                           9007199254740993.0,
                           123456789.123456789,
                           -5e-324};
  for (double d : values) {
    auto back = deserialize(serialize(Value(d)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->as_number(), d);
    // -0.0 == 0.0 holds, so a lost sign would pass the check above.
    EXPECT_EQ(std::signbit(back->as_number()), std::signbit(d));
  }
}

// Random tables of every kind of key and value.
Value random_value(std::mt19937_64& rng, int depth) {
  // Gives 0 to n - 1, so n must be above zero.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  auto random_string = [&]() {
    std::string s(static_cast<size_t>(pick(12)), '\0');
    // The cast keeps the low byte, so strings can hold zero bytes, quotes, control characters and
    // invalid UTF-8.
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  };
  auto random_number = [&]() -> double {
    switch (pick(5)) {
      case 0:
        return static_cast<double>(pick(2000) - 1000);
      case 1:
        // The shift leaves 53 bits, which a double holds exactly, and ldexp then changes the
        // exponent alone, here by -150 to 49.
        return std::ldexp(static_cast<double>(rng() >> 11), pick(200) - 150);
      case 2:
        return -std::ldexp(static_cast<double>(rng() >> 11), pick(60) - 30);
      case 3:
        return HUGE_VAL * (pick(2) ? 1 : -1);
      default:
        return static_cast<double>(rng()) / 7.0;
    }
  };
  // From depth 4 on, the kinds stop at 3, so no further table is made and the recursion ends.
  // Above that, two of the six kinds are tables.
  int kind = pick(depth < 4 ? 6 : 4);
  switch (kind) {
    case 0:
      return Value(pick(2) == 1);
    case 1:
      return Value(random_number());
    case 2:
    case 3:
      return Value(random_string());
    default: {
      Value t = Value::table();
      int n = pick(8);
      // random_value() never returns nil, so each push adds an item and the list has no holes.
      for (int i = 0; i < n; ++i) t.push_back(random_value(rng, depth + 1));
      int m = pick(8);
      for (int i = 0; i < m; ++i) {
        Value key;
        switch (pick(3)) {
          case 0:
            key = Value(random_number());
            break;
          case 1:
            key = Value(random_string());
            break;
          default:
            key = Value(pick(2) == 1);
        }
        // A key drawn twice, or a number that hits a list index, replaces the earlier value; the
        // table may therefore hold fewer than n + m entries.
        t.set(key, random_value(rng, depth + 1));
      }
      return t;
    }
  }
}

TEST(ValueText, RandomTablesRoundTrip) {
  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(20240601);
  for (int i = 0; i < 400; ++i) {
    Value v = random_value(rng, 0);
    std::string text = serialize(v);
    auto back = deserialize(text);
    ASSERT_TRUE(back) << text;
    // Comparing with the original value catches data the writer dropped, which comparing the two
    // texts alone would miss.
    EXPECT_TRUE(back->equals(v)) << text;
    EXPECT_EQ(serialize(*back), text);
  }
}

TEST(ValueText, RandomInputNeverCrashes) {
  std::mt19937_64 rng(77);
  const std::string alphabet = "{}[]=,;'\"\\0123456789.-xeE/ \nreturntruefalsenilabc_z";
  int parsed = 0;
  // Pure noise, noise from the grammar's alphabet, and valid texts with bytes changed.
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    size_t len = rng() % 64;
    if (i % 3 == 0) {
      for (size_t k = 0; k < len; ++k) s += static_cast<char>(rng());
    } else if (i % 3 == 1) {
      for (size_t k = 0; k < len; ++k) s += alphabet[rng() % alphabet.size()];
    } else {
      s = serialize(random_value(rng, 0));
      // The text starts with "return ", so it is never empty and the modulus is not zero. One byte
      // is replaced, possibly by the same character.
      s[rng() % s.size()] = alphabet[rng() % alphabet.size()];
    }
    auto v = deserialize(s);
    // Refusal is a fine outcome for damaged input; what is accepted has to be written and read
    // back to the same text.
    if (!v) continue;
    ++parsed;
    std::string again = serialize(*v);
    auto back = deserialize(again);
    ASSERT_TRUE(back) << s;
    EXPECT_EQ(serialize(*back), again) << s;
  }
  // The mutated valid texts make sure the accepting paths were exercised too.
  EXPECT_GT(parsed, 200);
}

TEST(Assignments, ReadsStatementsInOrder) {
  const std::string text =
      "-- a comment line\n"
      "ARMOR_INIT_DELAY = 2 -- trailing comment\n"
      "ARMOR_DROP = false;\n"
      "ARMOR_MATERIALS = {\n"
      "  wood = \"group:wood\",\n"
      "  steel = 'grundel:steel_ingot',\n"
      "}\n"
      "name_2 = \"text\" ARMOR_INIT_DELAY = -1.5\n";
  AssignmentList r = parse_assignments(text);
  // ASSERT stops the test here, before the indexing below could go past the end of pairs.
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.pairs.size(), 5u);
  EXPECT_EQ(r.pairs[0].name, "ARMOR_INIT_DELAY");
  EXPECT_EQ(r.pairs[0].value, Value(2));
  EXPECT_EQ(r.pairs[0].line, 2);
  EXPECT_EQ(r.pairs[1].value, Value(false));
  EXPECT_EQ(r.pairs[2].line, 4);
  EXPECT_EQ(r.pairs[2].value["steel"], Value("grundel:steel_ingot"));
  EXPECT_EQ(r.pairs[2].value.count(), 2u);
  EXPECT_EQ(r.pairs[3].name, "name_2");
  EXPECT_EQ(r.pairs[3].line, 8);
  // This statement follows the text value on the same line without a separator, and it repeats the
  // first name without replacing that pair.
  EXPECT_EQ(r.pairs[4].value, Value(-1.5));
  EXPECT_TRUE(parse_assignments("").ok());
  EXPECT_TRUE(parse_assignments("  -- nothing\n\n").ok());
}

TEST(Assignments, FirstErrorWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The whole message is compared, line included. In "A = 1 + 2" the 1 is already a complete
  // value, so the error is about the + where the next name should start.
  const Case cases[] = {
      {"A = os.exit()", "line 1: malformed value of A"},
      {"A = 1\nB 2", "line 2: expected '=' after B"},
      {"A = 1\n\nfunction f() end", "line 3: expected a setting name"},
      {"A == 1", "line 1: expected '=' after A"},
      {"A =", "line 1: missing value of A"},
      {"A = {1, 2", "line 1: malformed value of A"},
      {"A = 1 + 2", "line 1: expected a setting name"},
      {"A = 1\n--[[ long ]]", "line 2: long comments are not read"},
      {"A.b = 1", "line 1: expected '=' after A"},
      {"local A = 1", "line 1: expected a setting name"},
      {"A = \"open", "line 1: malformed value of A"},
  };
  for (const Case& c : cases) {
    AssignmentList r = parse_assignments(c.text);
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_TRUE(r.pairs.empty()) << c.text;
  }
  ParseLimits small;
  small.max_size = 4;
  EXPECT_FALSE(parse_assignments("A = 10", small).ok());
  // Back to the defaults, so that the size limit of 4 cannot be what refuses the next text.
  small = {};
  small.max_depth = 1;
  // The inner table would be the second one open, over the limit of 1.
  EXPECT_FALSE(parse_assignments("A = {{1}}", small).ok());
  EXPECT_TRUE(parse_assignments("A = {1}", small).ok());
}

}  // namespace
}  // namespace engine
