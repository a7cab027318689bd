#include "engine/core/settings.h"
#include "engine/server/abm.h"
#include "mods/vormish/units.h"
#include "mods/vormish/vormish.h"

namespace vormish {

bool replace_old_nodes(engine::Loader& l) {
  State& st = l.world().package_state<State>();
  if (!st.setting_read) {
    st.setting_read = true;
    // A malformed value reads as unset, and so as off.
    st.replace_old = l.world().settings().get_bool("enable_stairs_replace_abm").value_or(false);
  }
  return st.replace_old;
}

void register_old_node(engine::Loader& l, const std::string& name) {
  // No description: the item lists leave the old nodes out.
  engine::NodeDef d;
  d.groups = {{"slabs_replace", 1}};
  d.extras.set(replace_name_field, name);
  l.register_node(":" + name + "upside_down", std::move(d));
}

void replace_old_node(engine::World& w, engine::Pos p, engine::Node node) {
  const std::string* to = w.def(node).extras.get<std::string>(replace_name_field);
  if (!to || !w.node_def(*to)) return;
  // Only the turn is kept: a damaged state byte never gives more than 23.
  w.set_node(p, *to, upside_down(uint8_t(node.state % 4)));
}

void load_replace(engine::Loader& l) {
  if (!replace_old_nodes(l)) return;
  engine::AbmDef a;
  a.label = "vormish:replace_upside_down";
  a.nodenames = {"group:slabs_replace"};
  a.interval = 8;
  a.chance = 1;
  a.action = [](engine::World& w, engine::Pos p, engine::Node n, int, int) {
    replace_old_node(w, p, n);
  };
  l.register_abm(std::move(a));
}

}  // namespace vormish
