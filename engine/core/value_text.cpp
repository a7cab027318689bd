// The text form of values: writer and data-only reader.
#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "engine/core/value.h"

namespace engine {

namespace {

// Non-finite numbers are written as the divisions that Reader::number() accepts by exact spelling,
// so the two must change together. The sign of a NaN is not kept.
void write_number(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "0/0";
  } else if (std::isinf(d)) {
    out += d > 0 ? "1/0" : "-1/0";
  } else {
    // Without a precision, to_chars writes the shortest text that reads back to the same double,
    // at most 24 characters, so the buffer has room to spare.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, end);
  }
}

void write_string(std::string& out, const std::string& s) {
  out += '"';
  // Reading the bytes as unsigned keeps those from 0x80 up out of the control range below; they
  // are copied unchanged, so UTF-8 text stays readable.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      // Always three digits, so a following digit cannot join the escape.
      out += '\\';
      // Byte 1 before the character 9 gives \0019, which reads back as byte 1 and then 9; a short
      // \19 would read as byte 19.
      out += static_cast<char>('0' + c / 100);
      out += static_cast<char>('0' + c / 10 % 10);
      out += static_cast<char>('0' + c % 10);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void write_value(std::string& out, const Value& v) {
  switch (v.type()) {
    case ValueType::nil:
      out += "nil";
      return;
    case ValueType::boolean:
      out += v.as_bool() ? "true" : "false";
      return;
    case ValueType::number:
      write_number(out, v.as_number());
      return;
    case ValueType::string:
      write_string(out, v.as_string());
      return;
    case ValueType::table:
      break;
  }
  out += '{';
  bool first = true;
  size_t n = v.size();
  size_t i = 0;
  v.for_each([&](const Value& k, const Value& item) {
    if (!first) out += ", ";
    first = false;
    // This relies on for_each visiting the array part first: those n items need no key, as their
    // place gives it. With three array items and a key 7, n is 3 and the fourth visit is the first
    // to write brackets.
    if (i++ >= n) {
      out += '[';
      write_value(out, k);
      out += "] = ";
    }
    write_value(out, item);
  });
  out += '}';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ident(char c) {
  return is_ident_start(c) || is_digit(c);
}
// Gives -1 for a non-hex character, including the '\0' that peek() returns at the end, which is
// what stops the digit loops.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// These words cannot be bare table keys or setting names, as in Lua. A bracketed string such as
// ["end"] = 1 is still accepted.
bool is_reserved(std::string_view w) {
  static constexpr std::string_view words[] = {
      "and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
      "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
      "repeat",   "return", "then", "true", "until",  "while"};
  for (std::string_view r : words) {
    if (r == w) return true;
  }
  return false;
}

// Recursive descent over one text with a single cursor, pos_. Each parsing method expects the
// cursor on the first character of its item and leaves it just after the last. On failure the
// cursor stays where reading stopped, which assignments() uses for the line number, and nothing is
// rewound. Use a fresh Reader for each text.
class Reader {
 public:
  Reader(std::string_view text, const ParseLimits& limits) : s_(text), limits_(limits) {}

  std::optional<Value> document() {
    if (!skip_space()) return std::nullopt;
    // The whole word is compared, so returnx does not pass as return followed by x.
    if (peek_word() == "return") {
      pos_ += 6;
      if (!skip_space()) return std::nullopt;
      // A lone return means nil: in_place makes an optional that holds a nil Value, whereas
      // nullopt means the text was refused.
      if (at_end()) return std::optional<Value>(std::in_place);
    }
    Value v;
    if (!value(v, 0)) return std::nullopt;
    if (!skip_space()) return std::nullopt;
    // One closing semicolon is allowed; a second one is left over and fails the end check.
    if (!at_end() && s_[pos_] == ';') {
      ++pos_;
      if (!skip_space()) return std::nullopt;
    }
    if (!at_end()) return std::nullopt;
    return v;
  }

  // Reads name = value statements until the text ends. A value shows its own end, so neither a
  // line break nor a semicolon is needed between statements, and repeated names are kept as
  // separate pairs in order.
  AssignmentList assignments() {
    AssignmentList out;
    // Pairs already read are dropped, so a caller gets all statements or none. The line is where
    // the cursor stopped, which inside a table spanning several lines can be later than the line
    // of its name.
    auto fail = [&](std::string what) {
      out.pairs.clear();
      out.error = "line " + std::to_string(line_at(pos_)) + ": " + what;
      return out;
    };
    while (true) {
      if (!skip_space()) return fail("long comments are not read");
      if (at_end()) return out;
      std::string_view w = peek_word();
      if (w.empty() || is_reserved(w)) return fail("expected a setting name");
      Assignment a;
      a.name = std::string(w);
      // Taken while the cursor is still on the name, so a value that spans lines does not shift
      // it.
      a.line = line_at(pos_);
      pos_ += w.size();
      if (!skip_space()) return fail("long comments are not read");
      // A second '=' would make this a comparison, which is not a statement.
      if (peek() != '=' || peek(1) == '=') return fail("expected '=' after " + a.name);
      ++pos_;
      if (!skip_space()) return fail("long comments are not read");
      if (at_end()) return fail("missing value of " + a.name);
      if (!value(a.value, 0)) return fail("malformed value of " + a.name);
      if (!skip_space()) return fail("long comments are not read");
      if (peek() == ';') ++pos_;
      out.pairs.push_back(std::move(a));
    }
  }

 private:
  // Counted on from the last answer, so that a long file is walked once.
  int line_at(size_t pos) {
    if (pos < line_pos_) line_pos_ = 0, line_ = 1;
    for (; line_pos_ < pos && line_pos_ < s_.size(); ++line_pos_) line_ += s_[line_pos_] == '\n';
    return line_;
  }
  bool at_end() const { return pos_ >= s_.size(); }
  // Past the end this gives '\0', so callers can look ahead without checking bounds. A zero byte
  // in the text looks the same, so at_end() has to decide whether the text is over.
  char peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  std::string_view peek_word() const {
    // Does not move the cursor; the view is empty when no name starts here.
    size_t e = pos_;
    if (e < s_.size() && is_ident_start(s_[e])) {
      while (e < s_.size() && is_ident(s_[e])) ++e;
    }
    return s_.substr(pos_, e - pos_);
  }

  // Spaces and "--" line comments; a long comment ("--[[", "--[=[") is refused.
  bool skip_space() {
    while (!at_end()) {
      char c = s_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '-' && peek(1) == '-') {
        // The test needs the second character too: "--[x" is still an ordinary line comment.
        if (peek(2) == '[' && (peek(3) == '[' || peek(3) == '=')) return false;
        while (!at_end() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
    return true;
  }

  // The first character picks the kind of value, so space must be skipped beforehand. depth is the
  // number of tables already open, and opening another adds one. At the end of the text the word
  // is empty and the read fails.
  bool value(Value& out, int depth) {
    char c = peek();
    if (c == '{') return table(out, depth + 1);
    if (c == '"' || c == '\'') {
      std::string str;
      if (!string(str)) return false;
      out = Value(std::move(str));
      return true;
    }
    if (c == '-' || c == '.' || is_digit(c)) return number(out);
    std::string_view w = peek_word();
    if (w == "nil") {
      out = Value();
    } else if (w == "true") {
      out = Value(true);
    } else if (w == "false") {
      out = Value(false);
    } else {
      return false;
    }
    pos_ += w.size();
    return true;
  }

  bool number(Value& out) {
    size_t start = pos_;
    bool negative = peek() == '-';
    if (negative) ++pos_;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      pos_ += 2;
      uint64_t v = 0;
      int digits = 0;
      while (hex_digit(peek()) >= 0) {
        // Sixteen hex digits fill 64 bits, so the shift below cannot push any out; leading zeros
        // count towards the limit.
        if (++digits > 16) return false;
        v = v << 4 | static_cast<uint64_t>(hex_digit(peek()));
        ++pos_;
      }
      if (digits == 0 || is_ident(peek()) || peek() == '.') return false;
      double d = static_cast<double>(v);
      out = Value(negative ? -d : d);
      return true;
    }
    // Digits on both sides of the point are counted together: "5." and ".5" pass, while "." or a
    // lone "-" has none and fails.
    size_t mantissa = 0;
    while (is_digit(peek())) ++pos_, ++mantissa;
    if (peek() == '.') {
      ++pos_;
      while (is_digit(peek())) ++pos_, ++mantissa;
    }
    if (mantissa == 0) return false;
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!is_digit(peek())) return false;
      while (is_digit(peek())) ++pos_;
    }
    std::string_view token = s_.substr(start, pos_ - start);
    if (peek() == '/') {
      // Only the exact forms of the non-finite numbers.
      if (peek(1) != '0' || is_ident(peek(2)) || peek(2) == '.') return false;
      pos_ += 2;
      // The spelling is compared, not the number, so "1.0/0" and "-0/0" are refused although their
      // left sides are valid numbers.
      if (token == "1") {
        out = Value(HUGE_VAL);
      } else if (token == "-1") {
        out = Value(-HUGE_VAL);
      } else if (token == "0") {
        out = Value(std::nan(""));
      } else {
        return false;
      }
      return true;
    }
    // A number must not run into a name or a second point, which refuses "12abc" and "1..2".
    if (is_ident(peek()) || peek() == '.') return false;
    double d = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    // The whole token has to be used and the result finite; 1e999 is refused rather than turned
    // into infinity.
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(d)) {
      return false;
    }
    out = Value(d);
    return true;
  }

  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Starts on the opening quote, which also sets the closing one; the other kind of quote is plain
  // text inside. Bytes are copied as they are, with no check that they form UTF-8.
  bool string(std::string& out) {
    char quote = s_[pos_++];
    while (true) {
      if (at_end()) return false;
      char c = s_[pos_++];
      if (c == quote) return true;
      if (c == '\n' || c == '\r') return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return false;
      char e = s_[pos_++];
      switch (e) {
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'v':
          out += '\v';
          break;
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case '\'':
          out += '\'';
          break;
        case '\n':
        case '\r':
          // An escaped line break stands for one newline ("\r\n" and "\n\r" count once).
          if ((peek() == '\n' || peek() == '\r') && peek() != e) ++pos_;
          out += '\n';
          break;
        case 'x': {
          // Exactly two hex digits are needed; at the end of the text peek() gives '\0', so this
          // fails without reading beyond it.
          int h = hex_digit(peek()), l = hex_digit(peek(1));
          if (h < 0 || l < 0) return false;
          pos_ += 2;
          out += static_cast<char>(h * 16 + l);
          break;
        }
        case 'z':
          while (!at_end() && is_space(s_[pos_])) ++pos_;
          break;
        case 'u': {
          if (peek() != '{') return false;
          ++pos_;
          uint32_t cp = 0;
          int digits = 0;
          while (hex_digit(peek()) >= 0) {
            cp = cp * 16 + static_cast<uint32_t>(hex_digit(peek()));
            ++pos_;
            // Checked after each digit, so cp is at most 0x10FFFF before the next multiplication
            // by 16 and cannot overflow 32 bits.
            if (++digits > 6 || cp > 0x10FFFF) return false;
          }
          if (digits == 0 || peek() != '}') return false;
          ++pos_;
          append_utf8(out, cp);
          break;
        }
        default: {
          if (!is_digit(e)) return false;
          // Takes up to three decimal digits, so \65 and \065 both give A, and \256 is refused
          // because it does not fit a byte.
          int v = e - '0';
          for (int i = 0; i < 2 && is_digit(peek()); ++i) v = v * 10 + (s_[pos_++] - '0');
          if (v > 255) return false;
          out += static_cast<char>(v);
        }
      }
    }
  }

  bool table(Value& out, int depth) {
    // The outermost table has depth 1, so max_depth is the number of tables that may be open at
    // once. Checking before reading the contents also bounds the recursion.
    if (depth > limits_.max_depth) return false;
    ++pos_;  // '{'
    // Gather first and build once, so that no order of assignments costs more than
    // sorting them. Positional entries win over keyed ones with the same key.
    std::map<Value, Value, ValueKeyLess> keyed;
    std::vector<Value> positional;
    while (true) {
      if (!skip_space()) return false;
      // Testing for the brace at the top of each round accepts both an empty table and a separator
      // after the last entry. In {1,,2} the second comma reaches value() and fails.
      if (peek() == '}') break;
      if (peek() == '[') {
        if (peek(1) == '[' || peek(1) == '=') return false;  // long strings are not read
        ++pos_;
        Value key, v;
        if (!skip_space() || !value(key, depth) || !skip_space() || peek() != ']') return false;
        ++pos_;
        if (!skip_space() || peek() != '=' || peek(1) == '=') return false;
        ++pos_;
        if (!skip_space() || !value(v, depth)) return false;
        // These keys are the ones Value::set() refuses. Rejecting them here fails the whole text,
        // as the result of set() is not looked at below.
        if (key.is_nil() || key.is_table() || (key.is_number() && std::isnan(key.as_number()))) {
          return false;
        }
        // -0 and 0 are one key, so both are stored as 0.0 before the map sees them.
        if (key.is_number() && key.as_number() == 0) key = Value(0.0);
        // A later entry replaces an earlier one with the same key. A nil is stored as well, so {a
        // = 1, a = nil} ends up without a.
        keyed[std::move(key)] = std::move(v);
      } else if (std::string_view w = peek_word(); !w.empty() && !is_reserved(w)) {
        pos_ += w.size();
        if (!skip_space() || peek() != '=' || peek(1) == '=') return false;
        ++pos_;
        Value v;
        if (!skip_space() || !value(v, depth)) return false;
        keyed[Value(w)] = std::move(v);
      } else {
        Value v;
        if (!value(v, depth)) return false;
        // A nil keeps its place so that later items get the right index: {nil, 2} puts 2 at key 2.
        positional.push_back(std::move(v));
      }
      if (!skip_space()) return false;
      if (peek() == ',' || peek() == ';') {
        ++pos_;
      } else if (peek() != '}') {
        return false;
      }
    }
    ++pos_;  // '}'
    for (size_t i = 0; i < positional.size(); ++i) {
      // Index 0 becomes key 1. A positional nil overwrites too, so {nil, [1] = 5} gives an empty
      // table.
      keyed[Value(static_cast<double>(i + 1))] = std::move(positional[i]);
    }
    out = Value::table();
    // Ascending keys fill the array part in order, with no holes to repair.
    for (auto& [k, v] : keyed) {
      if (!v.is_nil()) out.set(k, std::move(v));
    }
    return true;
  }

  std::string_view s_;
  // Held by reference, so the limits must outlive the Reader; deserialize() and
  // parse_assignments() use it up within one expression.
  const ParseLimits& limits_;
  size_t pos_ = 0;
  size_t line_pos_ = 0;
  int line_ = 1;
};

}  // namespace

// Leaves out the leading return, for use inside other text; deserialize() reads either form.
std::string serialize_inline(const Value& v) {
  std::string out;
  write_value(out, v);
  return out;
}

std::string serialize(const Value& v) {
  std::string out = "return ";
  write_value(out, v);
  return out;
}

std::optional<Value> deserialize(std::string_view text, const ParseLimits& limits) {
  // The limit counts bytes and is inclusive; a text of exactly max_size bytes is still read.
  if (text.size() > limits.max_size) return std::nullopt;
  return Reader(text, limits).document();
}

AssignmentList parse_assignments(std::string_view text, const ParseLimits& limits) {
  if (text.size() > limits.max_size) {
    AssignmentList out;
    out.error = "line 1: the text is larger than " + std::to_string(limits.max_size) + " bytes";
    return out;
  }
  return Reader(text, limits).assignments();
}

}  // namespace engine
