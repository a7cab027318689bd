#pragma once
// A parser of form strings for assertions: "size[8,9]list[context;main;0,0;8,4;]" becomes
// elements {type, args}; each argument keeps its escapes in `raw`, and text()/values() undo
// them ("\\[", "\\]", "\\;", "\\,", "\\\\").
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine::test {

struct FormElement {
  std::string type;
  std::vector<std::string> raw;  // arguments between ';', escapes kept

  size_t arg_count() const { return raw.size(); }
  // Argument i unescaped as one text ("" when missing).
  std::string text(size_t i) const;
  // Argument i split on unescaped ',' and unescaped (empty when missing).
  std::vector<std::string> values(size_t i) const;
  // Argument i as numbers ("0,4.25" -> {0, 4.25}); unparsable parts are left out.
  std::vector<double> numbers(size_t i) const;
};

// Elements in order. Text outside any element and an unterminated element are kept as an
// element of type "" so that a malformed form is visible to a test.
std::vector<FormElement> parse_form(std::string_view form);

// Elements of one type, in order.
std::vector<FormElement> form_elements(std::string_view form, std::string_view type);

// The first element of the type whose argument `arg` reads `text`, nullptr when none.
const FormElement* find_form_element(const std::vector<FormElement>& elems, std::string_view type,
                                     size_t arg, std::string_view text);

// Undoes the form escapes of a text.
std::string form_unescape(std::string_view s);

}  // namespace engine::test
