/*
 * Registers a wall-mounted sign whose text lives in the node's metadata. Construction stores an
 * input window there; when a player sends it, submit checks protection, logs the text and hands it
 * to set_sign_text. That step rewrites the window too, so what a player sees next comes from the
 * metadata alone.
 */
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/inventory/metadata.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// The stored window carries the current text, so the window reopens with it; the text is
// escaped so that nothing a player writes can add to the window.
std::string sign_window(const std::string& text) {
  return engine::Window().field("text", "", text).str();
}

// Keeps three keys in step, so text should be changed through here: for home, text is home,
// infotext is home within double quotes, and formspec is rebuilt around it.
void set_sign_text(engine::NodeMeta& m, const std::string& text) {
  m.set_string("text", text);
  m.set_string("infotext", "\"" + text + "\"");
  m.set_string("formspec", sign_window(text));
}

void submit(engine::World& w, engine::Pos pos, const std::string&, const engine::Fields& fields,
            engine::ObjectHandle sender) {
  const std::string* text = engine::field(fields, "text");
  // Closing the window sends no text: nothing to do, and nothing to report.
  if (!text) return;
  const std::string name = sender.player_name();
  // Protection is tested before the metadata is touched, so a refused writer changes nothing and
  // leaves no action line.
  if (w.is_protected(pos, name)) {
    w.report_protection_violation(pos, name);
    return;
  }
  engine::NodeMeta* m = w.meta(pos);
  if (!m) return;
  w.log().action(name + " wrote \"" + *text + "\" to sign at " + engine::pos_to_string(pos));
  set_sign_text(*m, *text);
}

engine::Aabb box(double x1, double y1, double z1, double x2, double y2, double z2) {
  return {{x1, y1, z1}, {x2, y2, z2}};
}

}  // namespace

void load_node_signs(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Sign";
  d.drawtype = "nodebox";
  d.tiles = {"grundel_sign.png"};
  d.inventory_image = d.wield_image = "grundel_sign_wall.png";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.is_ground_content = false;
  d.paramtype2 = engine::StateUse::wallmounted;
  d.legacy_wallmounted = true;
  engine::NodeBoxDef board;
  board.type = engine::NodeBoxDef::Type::wallmounted;
  // Each board is one sixteenth thick and lies against its face; on a side wall it spans x -0.5 to
  // -0.4375, 0.625 high and 0.875 wide.
  board.wall_top = {box(-0.4375, 0.4375, -0.3125, 0.4375, 0.5, 0.3125)};
  board.wall_bottom = {box(-0.4375, -0.5, -0.3125, 0.4375, -0.4375, 0.3125)};
  board.wall_side = {box(-0.5, -0.3125, -0.4375, -0.4375, 0.3125, 0.4375)};
  d.node_box = board;
  d.selection_box = board;
  d.groups = {{"choppy", 2}, {"dig_immediate", 2}, {"attached_node", 1}, {"fuel", 2}};
  d.node_sounds = node_sound_defaults();
  d.on_construction = [](engine::World& w, engine::Pos pos) {
    engine::NodeMeta* m = w.meta(pos);
    if (!m) return;
    // The text key itself is not written here; infotext gets the bare pair of quotes that
    // set_sign_text would give for empty text.
    m->set_string("formspec", sign_window(m->get_string("text")));
    m->set_string("infotext", "\"\"");
  };
  d.on_window_submit = submit;
  l.register_node("grundel:sign_wall", std::move(d));
}

}  // namespace grundel
