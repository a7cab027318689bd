/*
 * Builds window text by appending to a single string. An element method opens its element, adds
 * the arguments in the order the window language expects and closes it before returning, so calls
 * can be chained and the next element needs no separator. Text is escaped at the moment it is
 * appended as an argument. WindowInv escapes its free names when it is made, so its text goes in
 * as it is. The one other piece of state, first_arg_, is reset by open() and used up by the first
 * argument.
 */
#include "engine/core/window.h"

#include "engine/core/strings.h"

namespace engine {

// ---- inventories ----

WindowInv WindowInv::context() {
  return WindowInv("context");
}

WindowInv WindowInv::current_player() {
  return WindowInv("current_player");
}

WindowInv WindowInv::player(std::string_view name) {
  // Only the name is escaped, the prefix is fixed text: the name "a;b" gives "player:a\;b".
  return WindowInv("player:" + escape_form(name));
}

WindowInv WindowInv::node(Pos p) {
  // Plain integers need no escaping, and the commas between them must stay bare because they
  // separate the coordinates.
  return WindowInv("nodemeta:" + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                   std::to_string(p.z));
}

WindowInv WindowInv::detached(std::string_view name) {
  return WindowInv("detached:" + escape_form(name));
}

// ---- element writing ----

Window& Window::open(std::string_view type) {
  // The type is written unescaped, so callers pass fixed element names here.
  out_ += type;
  out_ += '[';
  // Without this reset the first argument would get a ';' left over from the element before.
  first_arg_ = true;
  return *this;
}

// Has to run once before each argument, even an empty one, because arguments are told apart by
// place: an empty label still leaves its gap in "field[text;;hi]".
void Window::next_arg() {
  if (!first_arg_) out_ += ';';
  first_arg_ = false;
}

// Both numbers form one argument, so next_arg() runs once and the comma between them is written
// bare: {0, 4.4} gives "0,4.4".
Window& Window::arg_xy(WindowXY v) {
  next_arg();
  out_ += number_to_string(v.x);
  out_ += ',';
  out_ += number_to_string(v.y);
  return *this;
}

Window& Window::arg_text(std::string_view text) {
  next_arg();
  out_ += escape_form(text);
  return *this;
}

Window& Window::arg_texture(std::string_view texture) {
  next_arg();
  // The texture form of escaping leaves "[" alone. With escape_form a modifier such as
  // "^[brighten" would get a backslash before its bracket.
  out_ += escape_form_texture(texture);
  return *this;
}

Window& Window::arg_bool(bool b) {
  next_arg();
  out_ += b ? "true" : "false";
  return *this;
}

Window& Window::close() {
  out_ += ']';
  return *this;
}

// ---- frame and style ----

Window& Window::size(WindowXY size) {
  return open("size").arg_xy(size).close();
}

Window& Window::bgcolor(std::string_view color, bool fullscreen) {
  return open("bgcolor").arg_text(color).arg_bool(fullscreen).close();
}

Window& Window::background(WindowXY pos, WindowXY size, std::string_view texture, bool auto_clip) {
  return open("background")
      .arg_xy(pos)
      .arg_xy(size)
      .arg_texture(texture)
      .arg_bool(auto_clip)
      .close();
}

Window& Window::listcolors(std::string_view slot, std::string_view hovered,
                           std::string_view border) {
  // The tooltip colours are left out entirely here, not written as empty arguments.
  return open("listcolors").arg_text(slot).arg_text(hovered).arg_text(border).close();
}

Window& Window::listcolors(std::string_view slot, std::string_view hovered, std::string_view border,
                           std::string_view tooltip_bg, std::string_view tooltip_text) {
  return open("listcolors")
      .arg_text(slot)
      .arg_text(hovered)
      .arg_text(border)
      .arg_text(tooltip_bg)
      .arg_text(tooltip_text)
      .close();
}

// ---- inventories ----

Window& Window::list(const WindowInv& inv, std::string_view list, WindowXY pos, WindowXY size,
                     int start) {
  open("list");
  next_arg();
  // Appended directly because the location is already escaped. Through arg_text() its backslashes
  // would be doubled and the commas of a node location escaped.
  out_ += inv.text();
  arg_text(list).arg_xy(pos).arg_xy(size);
  // Runs for start 0 as well, so the last ';' is there either way: "8,4;]" from the beginning,
  // "8,4;8]" from slot 8.
  next_arg();
  if (start != 0) out_ += std::to_string(start);
  return close();
}

Window& Window::listring(const WindowInv& inv, std::string_view list) {
  open("listring");
  next_arg();
  // Already escaped, as in list().
  out_ += inv.text();
  return arg_text(list).close();
}

// ---- pictures and text ----

Window& Window::image(WindowXY pos, WindowXY size, std::string_view texture) {
  return open("image").arg_xy(pos).arg_xy(size).arg_texture(texture).close();
}

Window& Window::item_image(WindowXY pos, WindowXY size, std::string_view item) {
  return open("item_image").arg_xy(pos).arg_xy(size).arg_text(item).close();
}

Window& Window::label(WindowXY pos, std::string_view text) {
  return open("label").arg_xy(pos).arg_text(text).close();
}

// ---- fields and buttons ----

Window& Window::field(std::string_view name, std::string_view label, std::string_view value) {
  return open("field").arg_text(name).arg_text(label).arg_text(value).close();
}

Window& Window::field(WindowXY pos, WindowXY size, std::string_view name, std::string_view label,
                      std::string_view value) {
  return open("field")
      .arg_xy(pos)
      .arg_xy(size)
      .arg_text(name)
      .arg_text(label)
      .arg_text(value)
      .close();
}

Window& Window::textarea(WindowXY pos, WindowXY size, std::string_view name, std::string_view label,
                         std::string_view value) {
  return open("textarea")
      .arg_xy(pos)
      .arg_xy(size)
      .arg_text(name)
      .arg_text(label)
      .arg_text(value)
      .close();
}

Window& Window::button(WindowXY pos, WindowXY size, std::string_view name, std::string_view label) {
  return open("button").arg_xy(pos).arg_xy(size).arg_text(name).arg_text(label).close();
}

Window& Window::button_exit(WindowXY pos, WindowXY size, std::string_view name,
                            std::string_view label) {
  return open("button_exit").arg_xy(pos).arg_xy(size).arg_text(name).arg_text(label).close();
}

// The texture comes before the name and the label, and it alone gets the texture escaping. An
// empty label is still written, which leaves a ';' right before the "]".
Window& Window::image_button_of(std::string_view type, WindowXY pos, WindowXY size,
                                std::string_view texture, std::string_view name,
                                std::string_view label) {
  return open(type)
      .arg_xy(pos)
      .arg_xy(size)
      .arg_texture(texture)
      .arg_text(name)
      .arg_text(label)
      .close();
}

Window& Window::image_button(WindowXY pos, WindowXY size, std::string_view texture,
                             std::string_view name, std::string_view label) {
  return image_button_of("image_button", pos, size, texture, name, label);
}

Window& Window::image_button_exit(WindowXY pos, WindowXY size, std::string_view texture,
                                  std::string_view name, std::string_view label) {
  return image_button_of("image_button_exit", pos, size, texture, name, label);
}

Window& Window::item_image_button(WindowXY pos, WindowXY size, std::string_view item,
                                  std::string_view name, std::string_view label) {
  // The item is a name, not a texture, so it takes arg_text() and this element cannot go through
  // image_button_of().
  return open("item_image_button")
      .arg_xy(pos)
      .arg_xy(size)
      .arg_text(item)
      .arg_text(name)
      .arg_text(label)
      .close();
}

Window& Window::tooltip(std::string_view name, std::string_view text) {
  return open("tooltip").arg_text(name).arg_text(text).close();
}

// ---- composing ----

Window& Window::add(const Window& other) {
  // The other builder's text was escaped when it was built. Escaping it again would turn its
  // brackets into plain text. first_arg_ needs no care, since the next open() resets it.
  out_ += other.out_;
  return *this;
}

Window& Window::add_built(std::string_view window_text) {
  out_ += window_text;
  return *this;
}

}  // namespace engine
