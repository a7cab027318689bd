/*
 * Turns numbers and strings into exact text forms and reads two of them back: parse_number takes
 * what number_to_string writes for finite values, and decode_field_name undoes encode_field_name.
 * The functions keep no state and work byte by byte or through to_chars and from_chars, so the C
 * locale has no influence. The two readers answer malformed input with nullopt instead of a
 * partial result.
 */
#include "engine/core/strings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace engine {

std::string number_to_string(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a precision, to_chars picks the shortest digits that read back to the same double, at
  // most 24 characters, so the buffer cannot run out.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string number_to_text(double v, int digits) {
  if (!std::isfinite(v)) return number_to_string(v);
  // -0 compares equal to 0, so it loses its sign here.
  if (v == 0) return "0";
  digits = digits < 1 ? 1 : digits > 17 ? 17 : digits;
  char buf[64];
  // The general format drops trailing zeros of the fraction by itself.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  std::string out(buf, end);
  return out == "-0" ? "0" : out;
}

std::optional<double> parse_number(std::string_view text) {
  // from_chars refuses a leading plus, so it is dropped here; a minus behind it must be refused at
  // once, or "+-1" would read as -1.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  // from_chars also takes "inf", "nan" and "infinity": allow only the decimal alphabet.
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+') {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first byte it cannot use, so "1e" reads as 1 with the "e" left over;
  // comparing `end` with the end of the text catches that. 1e999 fails through `ec`.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

namespace {
std::string escape_form_text(std::string_view text, bool keep_open_bracket) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == ']' || c == ';' || c == ',' || (c == '[' && !keep_open_bracket))
      out += '\\';
    out += c;
  }
  return out;
}
}  // namespace

std::string escape_form(std::string_view text) {
  return escape_form_text(text, false);
}

std::string escape_form_texture(std::string_view text) {
  return escape_form_text(text, true);
}

namespace {
bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

// The underscore is itself encoded, so in the result it only marks the start or end of a number:
// "a_b" gives "a_95_b".
std::string encode_field_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (is_alnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '_';
      out += std::to_string(c);
      out += '_';
    }
  }
  return out;
}

std::optional<std::string> decode_field_name(std::string_view encoded) {
  std::string out;
  size_t i = 0;
  while (i < encoded.size()) {
    unsigned char c = encoded[i];
    if (is_alnum(c)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c != '_') return std::nullopt;
    size_t close = encoded.find('_', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view digits = encoded.substr(i + 1, close - i - 1);
    // The canonical form only: 1..3 digits, no leading zero, not a letter or digit.
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) {
      return std::nullopt;
    }
    unsigned v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Refusing the codes of letters and digits leaves each name a single encoding: "_65_" is
    // rejected because "A" encodes as itself.
    if (ec != std::errc() || end != digits.data() + digits.size() || v > 255 ||
        is_alnum(static_cast<unsigned char>(v))) {
      return std::nullopt;
    }
    out += static_cast<char>(v);
    i = close + 1;
  }
  return out;
}

// The result points into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
  constexpr std::string_view ws = " \t\n\r\v\f";
  size_t b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(ws);
  return text.substr(b, e - b + 1);
}

std::vector<std::string> split(std::string_view text, char sep) {
  return split(text, std::string_view(&sep, 1));
}

std::vector<std::string> split(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  // find() with an empty separator matches at `start` every time, so the loop below would never
  // advance.
  if (sep.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    // A separator at the very end leaves `start` equal to the size, where substr() gives the last,
    // empty part.
    start = at + sep.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string escape_log_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, since a signed char would put bytes from 0x80 up below 0x20 and escape them.
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string inventory_cube(std::string_view top, std::string_view left, std::string_view right) {
  std::string s = "[inventorycube{";
  s.append(top).append("{").append(left).append("{").append(right);
  return s;
}

}  // namespace engine
