#include <optional>

#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

void dig_up(engine::World& w, engine::Pos pos, engine::Node node, engine::ObjectHandle digger) {
  auto& st = w.package_state<State>();
  engine::Pos p = pos + engine::Pos{0, 1, 0};
  // Digging a cell of the column runs that node's after-dig, which calls back here for the
  // cell above: the loop below already goes there.
  if (st.dig_up_current && *st.dig_up_current == pos) return;
  const std::optional<engine::Pos> outer = st.dig_up_current;
  struct Restore {
    State& st;
    std::optional<engine::Pos> saved;
    ~Restore() { st.dig_up_current = saved; }
  } restore{st, outer};
  for (;;) {
    std::optional<engine::Node> above = w.get_node_if_loaded(p);
    if (!above || above->content != node.content) break;
    st.dig_up_current = p;
    if (!w.dig_node(p, digger)) break;
    p += engine::Pos{0, 1, 0};
  }
}

bool is_day(const engine::World& w) {
  const double t = w.time_of_day();
  return t > 0.2 && t < 0.8;
}

engine::ObjectHandle drop_item(engine::World& w, engine::Vec3 pos, const engine::ItemStack& item,
                               std::optional<engine::Vec3> velocity,
                               std::optional<engine::Vec3> acceleration) {
  if (item.empty()) return {};
  engine::ObjectHandle obj = w.throw_item(pos, item);
  if (obj.valid()) {
    if (velocity) obj.set_velocity(*velocity);
    if (acceleration) obj.set_acceleration(*acceleration);
  }
  return obj;
}

// The functions above are the whole unit; it registers nothing.
void load_functions(engine::Loader&) {}

}  // namespace grundel
