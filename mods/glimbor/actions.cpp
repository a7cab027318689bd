#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/facing.h"
#include "engine/inventory/metadata.h"
#include "engine/server/abm.h"
#include "mods/carrowby/carrowby.h"
#include "mods/glimbor/hoppers.h"

namespace glimbor {

namespace {

constexpr double slack = 1e-9;

std::string owner_of(const engine::World& w, engine::Pos pos) {
  const engine::NodeMeta* m = w.find_meta(pos);
  return m ? m->get_string("owner") : std::string();
}

// Input always before output, so an item that just came in may leave in the same run; a
// refused step leaves the other one alone.
void pass_on(engine::World& w, engine::Pos pos, engine::Pos out, Side out_side) {
  const std::string owner = owner_of(w, pos);
  serve(w, pos, owner, pos + engine::Pos{0, 1, 0}, Side::above);
  serve(w, pos, owner, out, out_side);
}

void downward(engine::World& w, engine::Pos pos) {
  pass_on(w, pos, pos - engine::Pos{0, 1, 0}, Side::below);
}

// The front is the -x neighbour turned by the state byte; a state byte outside the four
// horizontal facings has none, and then nothing moves at all.
void sideways(engine::World& w, engine::Pos pos, engine::Node node) {
  if (node.state > 3) return;
  pass_on(w, pos, pos + engine::rotate_by_facedir(node.state, engine::Pos{-1, 0, 0}), Side::front);
}

engine::AbmDef every_second(const char* label, std::vector<std::string> nodes) {
  engine::AbmDef a;
  a.label = label;
  a.nodenames = std::move(nodes);
  a.interval = 1;
  a.chance = 1;
  a.catch_up = false;
  return a;
}

// The nodes whose presence around a hopper makes a transfer worth trying.
std::vector<std::string> served_names() {
  return {"grundel:chest", "grundel:chest_locked", "yendle:chest",           HOPPER,
          SIDE_HOPPER,     "grundel:furnace",      "grundel:furnace_active", "corvash:wine_barrel"};
}

}  // namespace

// In the order the engine lists the objects; a stack that does not fit whole waits.
void intake(engine::World& w, engine::Pos pos) {
  const engine::Vec3 centre(pos);
  for (engine::ObjectHandle h : w.objects_within(centre, 1)) {
    auto* item = h.entity_as<carrowby::ItemEntity>();
    if (!item || item->itemstring.empty() || h.entity_name() != carrowby::ITEM_ENTITY) continue;
    // The band is inclusive; the slack keeps a position written as "centre + 0.3" inside it.
    const engine::Vec3 d = h.get_pos() - centre;
    if (std::abs(d.x) > 0.5 + slack || d.y < 0.3 - slack || d.y > 0.85 + slack) continue;
    const engine::ItemStack stack = engine::ItemStack::parse(item->itemstring);
    if (stack.empty()) continue;  // unreadable: left lying rather than destroyed
    const engine::NodeMeta* m = w.find_meta(pos);
    if (!m || !m->inventory().room_for_item("main", stack)) continue;
    w.meta(pos)->inventory().add_item("main", stack);
    item->itemstring.clear();
    h.remove();
  }
}

void load_actions(engine::Loader& l) {
  engine::AbmDef in = every_second("Hopper intake", {HOPPER, SIDE_HOPPER});
  in.action = [](engine::World& w, engine::Pos pos, engine::Node, int, int) { intake(w, pos); };
  l.register_abm(std::move(in));

  engine::AbmDef down = every_second("Hopper transfer", {HOPPER});
  down.neighbors = served_names();
  down.action = [](engine::World& w, engine::Pos pos, engine::Node, int, int) { downward(w, pos); };
  l.register_abm(std::move(down));

  engine::AbmDef side = every_second("Side hopper transfer", {SIDE_HOPPER});
  side.neighbors = served_names();
  side.action = [](engine::World& w, engine::Pos pos, engine::Node node, int, int) {
    sideways(w, pos, node);
  };
  l.register_abm(std::move(side));
}

}  // namespace glimbor
