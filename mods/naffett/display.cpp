#include "mods/naffett/display.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <utility>

#include "engine/core/facing.h"
#include "engine/core/log.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/objects.h"
#include "engine/objects/properties.h"

namespace naffett {

namespace {

using engine::Pos;
using engine::Vec3;

// A display on a pedestal floats this far above the pedestal's centre.
constexpr double pedestal_lift = 12.0 / 16 + 0.33;
// A frame's display sits this far in front of the frame's centre.
constexpr double frame_offset = 6.5 / 16;

bool is_pedestal(std::string_view host) {
  return host == PEDESTAL;
}

// Unreadable "item" texts already reported, so that the restore action does not repeat it.
struct Reported {
  std::set<std::pair<Pos, std::string>> seen;
};

// The stored stack; empty when there is none. An unreadable text is logged once and kept.
engine::ItemStack stored(engine::World& w, Pos p, const std::string& text) {
  engine::ItemStack s = engine::ItemStack::parse(text);
  if (s.empty() && w.package_state<Reported>().seen.emplace(p, text).second)
    w.log().error("naffett: the item \"" + text + "\" at " + engine::pos_to_string(p) +
                  " cannot be read; it is kept and not shown");
  return s;
}

std::string stored_text(const engine::World& w, Pos p) {
  const engine::NodeMeta* m = w.find_meta(p);
  return m ? m->get_string("item") : std::string();
}

// The cell of the node a display at `at` belongs to.
Pos host_cell(std::string_view host, Vec3 at) {
  if (is_pedestal(host)) at.y -= pedestal_lift;
  return engine::round_to_node(at);
}

// A display without a host shows nothing; any show near it replaces it.
void remove_displays(engine::World& w, Pos p, std::string_view host) {
  for (engine::ObjectHandle h : w.objects_within(search_centre(host, p), SEARCH_RADIUS)) {
    const Display* d = h.entity_as<Display>();
    if (!d) continue;
    if (d->host.empty() || (d->host == host && host_cell(host, h.get_pos()) == p)) h.remove();
  }
}

}  // namespace

void Display::on_activate(std::string_view saved, double) {
  const size_t semi = saved.find(';');
  if (semi != std::string_view::npos && semi > 0 && semi + 1 < saved.size()) {
    host = std::string(saved.substr(0, semi));
    item = std::string(saved.substr(semi + 1));
  }
  if (item.empty()) return;
  engine::ObjectProperties* props = self().properties_mut();
  if (!props) return;
  props->textures = {item};
  if (is_pedestal(host)) props->automatic_rotate = 1;
}

std::string Display::on_save() {
  return host.empty() || item.empty() ? std::string() : host + ";" + item;
}

Vec3 search_centre(std::string_view host, Pos p) {
  return Vec3(is_pedestal(host) ? p + Pos{0, 1, 0} : p);
}

void show(engine::World& w, Pos p) {
  const engine::Node node = w.get_node(p);
  const std::string& host = w.node_name(node);
  if (host != FRAME && host != PEDESTAL) return;
  remove_displays(w, p, host);
  const std::string text = stored_text(w, p);
  if (text.empty()) return;
  if (!is_pedestal(host) && node.state > 3) return;
  const engine::ItemStack s = stored(w, p, text);
  if (s.empty()) return;
  Vec3 at = Vec3(p);
  if (is_pedestal(host))
    at.y += pedestal_lift;
  else
    at = at + Vec3(engine::facedir_to_dir(node.state)) * frame_offset;
  engine::ObjectHandle h = w.spawn_entity(at, DISPLAY, host + ";" + s.name());
  if (!is_pedestal(host)) h.set_yaw(2 * std::numbers::pi - node.state * std::numbers::pi / 2);
}

void drop(engine::World& w, Pos p, std::string_view host) {
  const std::string text = stored_text(w, p);
  if (!text.empty()) {
    const engine::ItemStack s = stored(w, p, text);
    if (!s.empty()) {
      w.throw_item(Vec3(is_pedestal(host) ? p + Pos{0, 1, 0} : p), s);
      if (engine::NodeMeta* m = w.meta(p)) m->set_string("item", "");
    }
  }
  remove_displays(w, p, host);
}

void register_display(engine::Loader& l) {
  engine::EntityTypeDef def;
  engine::ObjectProperties& props = def.initial_properties;
  props.visual = "wielditem";
  props.visual_size = {0.33, 0.33, 0.33};
  props.collisionbox = {{0, 0, 0}, {0, 0, 0}};
  props.physical = false;
  props.hp_max = 1;
  props.textures = {"air"};
  def.factory = [] { return std::make_unique<Display>(); };
  l.register_entity(DISPLAY, std::move(def));
}

}  // namespace naffett
