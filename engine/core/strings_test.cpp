/*
 * Pins down the text helpers of strings.h, mostly with tables of inputs and expected results.
 * Where two functions undo each other, values are also sent there and back, up to all 256 byte
 * values for the field names. The locale test changes a setting of the whole process and puts the
 * old LC_NUMERIC back at its end.
 */
#include "engine/core/strings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace engine {
namespace {

TEST(NumberText, ShortestForm) {
  struct Case {
    double v;
    const char* want;
  };
  const Case cases[] = {
      {1.0, "1"},
      {-3.0, "-3"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {12.5, "12.5"},
      {1e21, "1e+21"},
      {-0.0, "-0"},
      {1.0 / 3, "0.3333333333333333"},
      {HUGE_VAL, "inf"},
      {-HUGE_VAL, "-inf"},
      {std::nan(""), "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_string(c.v), c.want);
}

TEST(NumberText, RoundTripsAndIgnoresLocale) {
  // A locale with a decimal comma must not change the text.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale() call may overwrite the string the pointer refers to.
  std::string saved = old ? old : "C";
  // Where this locale is not installed the call changes nothing, and the loop still checks the
  // round trip.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // Among them are the largest double, two subnormal ones (1e-310 and 5e-324, the smallest above
  // zero) and 9007199254740993, which no double can hold and which is stored as 9007199254740992.
  const double values[] = {
      0.1,   2.0 / 3, 1e-310, std::numeric_limits<double>::max(), -123.456, 9007199254740993.0,
      5e-324};
  for (double v : values) {
    std::string s = number_to_string(v);
    EXPECT_EQ(s.find(','), std::string::npos) << s;
    auto back = parse_number(s);
    ASSERT_TRUE(back) << s;
    EXPECT_EQ(*back, v) << s;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberText, ParseIsStrict) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // The refused texts fail at different steps: "0x10" and " 1" at the allowed bytes, "e5" and "-"
  // for want of a digit, "1e" because a byte is left over, "1e999" by overflow.
  const Case cases[] = {
      {"1", 1.0},
      {"-2.5", -2.5},
      {"+3", 3.0},
      {"1e3", 1000.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1E-2", 0.01},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1x", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"infinity", std::nullopt},
      {"0x10", std::nullopt},
      {"1e999", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"e5", std::nullopt},
      {"1,5", std::nullopt},
      {"--1", std::nullopt},
      {"1e", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_number(c.text), c.want) << '"' << c.text << '"';
}

TEST(FormEscape, EscapesEachSpecialByte) {
  EXPECT_EQ(escape_form("a[b]c;d,e\\f"), "a\\[b\\]c\\;d\\,e\\\\f");
  EXPECT_EQ(escape_form("plain text"), "plain text");
  EXPECT_EQ(escape_form(""), "");
  // Textures keep the "[" of their modifiers.
  EXPECT_EQ(escape_form_texture("a[b]c;d,e\\f"), "a[b\\]c\\;d\\,e\\\\f");
  EXPECT_EQ(escape_form_texture("a.png^[transformR270"), "a.png^[transformR270");
}

TEST(FieldName, EncodesAndDecodes) {
  struct Case {
    std::string raw, encoded;
  };
  // The length of 2 is given since a plain literal would end at the zero byte. Two encoded bytes
  // in a row put two underscores side by side, which decodes, unlike "__" alone.
  const std::vector<Case> cases = {
      {"abcXYZ09", "abcXYZ09"},
      {"a_b", "a_95_b"},
      {"grundel:dirt", "grundel_58_dirt"},
      {"x y", "x_32_y"},
      {std::string("\0\xff", 2), "_0__255_"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_field_name(c.raw), c.encoded);
    EXPECT_EQ(decode_field_name(c.encoded), c.raw) << c.encoded;
  }
}

TEST(FieldName, DecodeRejectsMalformed) {
  // In order: no closing underscore (twice), a value above 255, letters for a number, an empty
  // number, a leading zero, the code of "A", a raw space, and four digits.
  for (const char* bad : {"_", "_95", "a_256_", "_abc_", "__", "_07_", "_65_", "a b", "_1000_"}) {
    EXPECT_EQ(decode_field_name(bad), std::nullopt) << bad;
  }
}

TEST(FieldName, EveryByteRoundTrips) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string enc = encode_field_name(all);
  for (char c : enc) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << int(c);
  }
  EXPECT_EQ(decode_field_name(enc), all);
}

TEST(NumberText, SignificantDigits) {
  struct Case {
    double v;
    int digits;
    const char* text;
  };
  // An exponent is written when that of the rounded value is at least `digits` or below -4: 123456
  // with 3 digits has exponent 5, and 99.62 with 2 digits rounds to 100, exponent 2. 0.000125 has
  // exponent -4 and stays plain.
  const Case cases[] = {
      {49.5, 14, "49.5"},
      {45, 14, "45"},
      {0.1 + 0.2, 14, "0.3"},
      {0, 14, "0"},
      {-0.0, 14, "0"},
      {-2.25, 14, "-2.25"},
      {100, 14, "100"},
      {123456, 3, "1.23e+05"},
      {99.62, 2, "1e+02"},
      {2.0 / 3, 4, "0.6667"},
      {1e20, 14, "1e+20"},
      {0.000125, 14, "0.000125"},
      {HUGE_VAL, 14, "inf"},
      {-HUGE_VAL, 14, "-inf"},
      {std::nan(""), 14, "nan"},
      {1.0 / 3, 0, "0.3"},                     // below 1 counts as 1
      {0.1 + 0.2, 40, "0.30000000000000004"},  // above 17 counts as 17
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_text(c.v, c.digits), c.text) << c.v;
  EXPECT_EQ(number_to_string(0.1 + 0.2), "0.30000000000000004");
}

TEST(Text, TrimSplitJoin) {
  EXPECT_EQ(trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(trim(" \t "), "");
  EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(split(",x,", ','), (std::vector<std::string>{"", "x", ""}));
  EXPECT_EQ(split("a, b, c", ", "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
  // The trailing separator survives because split() keeps the empty last part.
  EXPECT_EQ(join(split("x::y::", "::"), "::"), "x::y::");
  EXPECT_TRUE(starts_with("grundel:dirt", "grundel:"));
  EXPECT_FALSE(starts_with("gr", "grundel:"));
  EXPECT_TRUE(ends_with("file.txt", ".txt"));
  EXPECT_FALSE(ends_with("txt", ".txt"));
  EXPECT_EQ(to_lower("MiXeD 1"), "mixed 1");
}

TEST(LogLine, EscapesControlBytes) {
  EXPECT_EQ(escape_log_line("one\ntwo\r\tthree"), "one\\ntwo\\r\\tthree");
  EXPECT_EQ(escape_log_line(std::string("a\0b\x1b\x7f", 5)), "a\\x00b\\x1b\\x7f");
  // Bytes c3 and a9 form one UTF-8 letter and must come through unchanged.
  EXPECT_EQ(escape_log_line("caf\xc3\xa9"), "caf\xc3\xa9");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string esc = escape_log_line(all);
  for (unsigned char c : esc) EXPECT_FALSE(c < 0x20 || c == 0x7f) << int(c);
}

}  // namespace
}  // namespace engine

TEST(InventoryCube, JoinsTopAndSides) {
  EXPECT_EQ(engine::inventory_cube("t.png", "l.png", "r.png"), "[inventorycube{t.png{l.png{r.png");
}
