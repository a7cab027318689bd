/*
 * Splits a form string into elements and lets tests look them up. parse_form scans once from left
 * to right and stores each argument with its escapes intact; text() and values() undo them on
 * demand, and numbers() builds on values(). Text that fits no element is collected and put out, in
 * its place, as an element with an empty type.
 */
#include "engine/testing/form.h"

#include <charconv>
#include <cstdlib>

namespace engine::test {

std::string form_unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string FormElement::text(size_t i) const {
  return i < raw.size() ? form_unescape(raw[i]) : std::string();
}

std::vector<std::string> FormElement::values(size_t i) const {
  std::vector<std::string> out;
  if (i >= raw.size()) return out;
  const std::string& s = raw[i];
  std::string cur;
  for (size_t k = 0; k < s.size(); ++k) {
    // Escape pairs are copied whole and undone after the split; undoing them first would turn an
    // escaped comma into a separator.
    if (s[k] == '\\' && k + 1 < s.size()) {
      cur += s[k];
      cur += s[++k];
    } else if (s[k] == ',') {
      out.push_back(form_unescape(cur));
      cur.clear();
    } else {
      cur += s[k];
    }
  }
  // Runs for an empty argument too, so "" gives one empty value while a missing argument gives
  // none.
  out.push_back(form_unescape(cur));
  return out;
}

std::vector<double> FormElement::numbers(size_t i) const {
  std::vector<double> out;
  for (auto& v : values(i)) {
    const char* b = v.data();
    char* end = nullptr;
    double d = std::strtod(b, &end);
    // strtod has to consume the whole part: "4x" and "" are both dropped.
    if (end != b && end == b + v.size()) out.push_back(d);
  }
  return out;
}

std::vector<FormElement> parse_form(std::string_view form) {
  std::vector<FormElement> out;
  size_t i = 0;
  std::string stray;
  auto flush_stray = [&] {
    size_t a = stray.find_first_not_of(" \t\r\n");
    if (a != std::string::npos) out.push_back({"", {stray.substr(a)}});
    stray.clear();
  };
  while (i < form.size()) {
    // The type is the run of text before '['.
    size_t open = i;
    while (open < form.size() && form[open] != '[' && form[open] != ']') ++open;
    if (open >= form.size() || form[open] == ']') {
      stray.append(form.substr(i, open - i + (open < form.size() ? 1 : 0)));
      i = open + 1;
      continue;
    }
    std::string type(form.substr(i, open - i));
    // Anything before the last blank belongs to no element.
    size_t blank = type.find_last_of(" \t\r\n");
    size_t type_start = i;
    // For "junk size[" this leaves "size" as the type and moves "junk " to the stray text.
    if (blank != std::string::npos) {
      type_start = i + blank + 1;
      stray.append(type.substr(0, blank + 1));
      type = type.substr(blank + 1);
    }
    FormElement el;
    el.type = type;
    std::string cur;
    size_t k = open + 1;
    bool closed = false;
    for (; k < form.size(); ++k) {
      char c = form[k];
      if (c == '\\' && k + 1 < form.size()) {
        cur += c;
        cur += form[++k];
      } else if (c == ';') {
        el.raw.push_back(cur);
        cur.clear();
      } else if (c == ']') {
        closed = true;
        break;
      } else {
        cur += c;
      }
    }
    // The last argument has no ';' after it, so "[a;]" gives two arguments and "[]" one empty one.
    el.raw.push_back(cur);
    if (!closed || el.type.empty()) {
      stray.append(form.substr(type_start, k - type_start + (closed ? 1 : 0)));
      flush_stray();
      // Without a closing bracket the element has swallowed the rest of the form, so parsing ends.
      i = closed ? k + 1 : form.size();
      continue;
    }
    flush_stray();
    out.push_back(std::move(el));
    i = k + 1;
  }
  flush_stray();
  return out;
}

std::vector<FormElement> form_elements(std::string_view form, std::string_view type) {
  std::vector<FormElement> out;
  for (auto& e : parse_form(form))
    if (e.type == type) out.push_back(std::move(e));
  return out;
}

// The result points into elems and lasts no longer than that vector's contents.
const FormElement* find_form_element(const std::vector<FormElement>& elems, std::string_view type,
                                     size_t arg, std::string_view text) {
  for (auto& e : elems)
    if (e.type == type && e.text(arg) == text) return &e;
  return nullptr;
}

}  // namespace engine::test
