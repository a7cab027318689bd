#pragma once
// A typed builder for window descriptions ("size[8,9]list[context;main;0,0.3;8,4;]...").
// Every element is one call, appended in call order. Whatever text the builder is given is
// escaped, so that nothing a player typed can end an element or add one:
// - texts, names, item names and colours go through escape_form (\ [ ] ; , get a backslash);
// - textures go through escape_form_texture: their modifiers keep the "[" ("a.png^[brighten"),
//   which can neither end nor split an element;
// - numbers are written in their shortest form ("0", "4.25", "-1.5");
// - inventories are named through WindowInv, never by free text.
// Only add_built() takes window text as it is: use it for text that is already window text
// (another builder's output, a package's style strings), never for what a player typed.
//
//   engine::Window w;
//   w.size({8, 9})
//       .list(engine::WindowInv::context(), "main", {0, 0.3}, {8, 4})
//       .label({0, 4.4}, "Owner: " + owner)
//       .listring(engine::WindowInv::context(), "main");
//   meta.set_string("formspec", w.str());
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/vec.h"

namespace engine {

// A position or a size in window units.
struct WindowXY {
  double x = 0, y = 0;
};

// An inventory as a window names it.
class WindowInv {
 public:
  // The node whose stored window it is.
  static WindowInv context();
  // Whoever has the window open.
  static WindowInv current_player();
  // A named player's inventory ("player:<name>").
  static WindowInv player(std::string_view name);
  // The inventory of the node at p ("nodemeta:<x>,<y>,<z>"), for windows shown to one player.
  static WindowInv node(Pos p);
  // A stand-alone inventory ("detached:<name>").
  static WindowInv detached(std::string_view name);

  // The location as the window language writes it (already escaped).
  const std::string& text() const { return text_; }

 private:
  explicit WindowInv(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

class Window {
 public:
  // ---- frame and style ----
  // size[w,h]
  Window& size(WindowXY size);
  // bgcolor[color;fullscreen]
  Window& bgcolor(std::string_view color, bool fullscreen);
  // background[x,y;w,h;texture;auto_clip]
  Window& background(WindowXY pos, WindowXY size, std::string_view texture, bool auto_clip);
  // listcolors[slot;hovered;border] and with the tooltip colours [...;tooltip_bg;tooltip_text]
  Window& listcolors(std::string_view slot, std::string_view hovered, std::string_view border);
  Window& listcolors(std::string_view slot, std::string_view hovered, std::string_view border,
                     std::string_view tooltip_bg, std::string_view tooltip_text);

  // ---- inventories ----
  // list[inv;list;x,y;w,h;start]: w x h slots of the list from slot `start` (0-based; 0
  // writes an empty start).
  Window& list(const WindowInv& inv, std::string_view list, WindowXY pos, WindowXY size,
               int start = 0);
  // listring[inv;list]: the next stop of the shift-click ring.
  Window& listring(const WindowInv& inv, std::string_view list);

  // ---- pictures and text ----
  // image[x,y;w,h;texture]
  Window& image(WindowXY pos, WindowXY size, std::string_view texture);
  // item_image[x,y;w,h;item]
  Window& item_image(WindowXY pos, WindowXY size, std::string_view item);
  // label[x,y;text]
  Window& label(WindowXY pos, std::string_view text);

  // ---- fields and buttons (`name` is the field name a submission carries) ----
  // field[name;label;value]: a window's only text field, placed by the client.
  Window& field(std::string_view name, std::string_view label, std::string_view value);
  // field[x,y;w,h;name;label;value]
  Window& field(WindowXY pos, WindowXY size, std::string_view name, std::string_view label,
                std::string_view value);
  // textarea[x,y;w,h;name;label;value]; an empty name shows the text read-only.
  Window& textarea(WindowXY pos, WindowXY size, std::string_view name, std::string_view label,
                   std::string_view value);
  // button[x,y;w,h;name;label] and button_exit[...] (closes the window when pressed)
  Window& button(WindowXY pos, WindowXY size, std::string_view name, std::string_view label);
  Window& button_exit(WindowXY pos, WindowXY size, std::string_view name, std::string_view label);
  // image_button[x,y;w,h;texture;name;label] and image_button_exit[...]
  Window& image_button(WindowXY pos, WindowXY size, std::string_view texture, std::string_view name,
                       std::string_view label = {});
  Window& image_button_exit(WindowXY pos, WindowXY size, std::string_view texture,
                            std::string_view name, std::string_view label = {});
  // item_image_button[x,y;w,h;item;name;label]
  Window& item_image_button(WindowXY pos, WindowXY size, std::string_view item,
                            std::string_view name, std::string_view label = {});
  // tooltip[name;text]: the hover text of the field or button `name`.
  Window& tooltip(std::string_view name, std::string_view text);

  // ---- composing ----
  // Appends another builder's elements.
  Window& add(const Window& other);
  // Appends text that already is window text, unchanged.
  Window& add_built(std::string_view window_text);

  const std::string& str() const { return out_; }
  bool empty() const { return out_.empty(); }

 private:
  // An element: open() writes "type[", each arg_*() one argument (with the ';' before all
  // but the first), close() the "]".
  Window& open(std::string_view type);
  Window& arg_xy(WindowXY v);
  Window& arg_text(std::string_view text);
  Window& arg_texture(std::string_view texture);
  Window& arg_bool(bool b);
  Window& close();
  void next_arg();
  // image_button and image_button_exit, which differ only in their type.
  Window& image_button_of(std::string_view type, WindowXY pos, WindowXY size,
                          std::string_view texture, std::string_view name, std::string_view label);

  bool first_arg_ = true;
  std::string out_;
};

}  // namespace engine
