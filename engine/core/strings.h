#pragma once
// Text helpers shared by the engine: number text, strict number parsing, form escaping,
// field-name encoding, trimming and splitting, log-line escaping. All locale-independent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Shortest text that reads back to exactly the same double ("1", "0.1", "1e+300").
// Non-finite values give "inf", "-inf" and "nan".
std::string number_to_string(double v);
// At most `digits` significant digits (1 to 17), no trailing zeros: 49.5 -> "49.5", 45 -> "45",
// 0.1 + 0.2 -> "0.3" with 14. An exponent only where the plain form would need more digits
// ("1e+20"). Non-finite values as number_to_string; -0 gives "0".
std::string number_to_text(double v, int digits);
// Strict: the whole text must be one finite decimal number (optional sign, digits, fraction,
// exponent). No spaces, no hex, no "inf"/"nan".
std::optional<double> parse_number(std::string_view text);

// Backslash before each of \ [ ] ; , so the text can sit inside a window description.
std::string escape_form(std::string_view text);
// The same for a texture: its modifiers keep their "[" ("a.png^[transformR270"), which can
// neither end nor split an element.
std::string escape_form_texture(std::string_view text);

// The engine's cube image of three textures: the top and the two visible sides.
std::string inventory_cube(std::string_view top, std::string_view left, std::string_view right);

// Every byte other than an ASCII letter or digit becomes "_" + decimal value + "_".
std::string encode_field_name(std::string_view name);
// The inverse; nullopt when the text is not a valid encoding.
std::optional<std::string> decode_field_name(std::string_view encoded);

// Whitespace (space, \t, \n, \r, \v, \f) removed at both ends.
std::string_view trim(std::string_view text);
// Every part, empty ones included ("a,,b" -> "a", "", "b"; "" -> one empty part).
std::vector<std::string> split(std::string_view text, char sep);
std::vector<std::string> split(std::string_view text, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
inline bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
// ASCII only.
std::string to_lower(std::string_view text);

// Newlines, carriage returns, tabs and other control bytes written as escapes (\n, \r, \t,
// \xHH), so one log entry is always one line. Bytes of 0x80 and above are kept (UTF-8).
std::string escape_log_line(std::string_view text);

}  // namespace engine
