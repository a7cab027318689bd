#include "engine/content/defs.h"
#include "engine/server/world.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

void register_hand(engine::Loader& l) {
  engine::ItemDef hand;
  hand.type = engine::ItemType::none;
  hand.wield_image = "wieldhand.png";
  hand.wield_scale = {1, 1, 2.5};
  engine::ToolCapabilities caps;
  caps.full_punch_interval = 0.9;
  caps.max_drop_level = 0;
  caps.groupcaps["crumbly"] = {{{2, 3.00}, {3, 0.70}}, 0, 1};
  caps.groupcaps["snappy"] = {{{3, 0.40}}, 0, 1};
  caps.groupcaps["oddly_breakable_by_hand"] = {{{1, 3.50}, {2, 2.00}, {3, 0.70}}, 0, {}};
  caps.damage_groups["fleshy"] = 1;
  hand.tool_capabilities = caps;
  l.register_item("", std::move(hand));
}

}  // namespace

void load(engine::Loader& l) {
  auto& st = l.world().package_state<State>();
  register_hand(l);
  st.mapgen_name = l.world().mapgen_name();

  load_gui(l);
  load_functions(l);
  load_environment(l);
  load_nodes(l);
  load_items(l);
  load_crafting(l);
  load_mapgen(l);
  if (st.mapgen_name == "v6") {
    load_mapgenv6(l);
  } else if (st.mapgen_name == "v5" || st.mapgen_name == "v7") {
    load_mapgenv57(l);
  }
  load_trees(l);
  load_player(l);
  load_aliases(l);
  load_legacy(l);
  load_chat_cmds(l);
}

}  // namespace grundel
