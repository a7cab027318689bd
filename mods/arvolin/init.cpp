/*
 * Sets the package up at load: reads the settings into the shared state, registers bows as fuel
 * and the arrow entity, then runs the node, arrow and bow loaders, which therefore find that state
 * filled in.
 */
#include <memory>

#include "engine/content/craft.h"
#include "engine/core/settings.h"
#include "engine/objects/entity.h"
#include "mods/arvolin/arvolin.h"
#include "mods/arvolin/units.h"

namespace arvolin {

namespace {

engine::ObjectProperties arrow_properties() {
  engine::ObjectProperties p;
  p.hp_max = 10;
  p.visual = "wielditem";
  p.visual_size = {0.2, 0.2, 0.2};
  p.textures = {"arvolin:arrow"};
  p.collisionbox = {{0, 0, 0}, {0, 0, 0}};
  p.physical = false;
  // Its life is its flight: it never comes back with its block.
  p.static_save = false;
  return p;
}

}  // namespace

void load(engine::Loader& l) {
  engine::World& w = l.world();
  State& st = state(w);
  const engine::Settings& s = w.settings();
  st.pvp = s.get_bool("enable_pvp").value_or(false);
  st.creative = s.get_bool("creative_mode");
  // Filled only when that package is present; the target's timer and destruction callbacks test it
  // before they send a signal.
  if (w.package_present("ulvarics")) st.ulvarics = w.package_path("ulvarics");

  l.register_craft(engine::CraftRecipe::fuel("group:bow", 3));

  engine::EntityTypeDef e;
  e.initial_properties = arrow_properties();
  e.factory = [] { return std::make_unique<ArrowEntity>(); };
  l.register_entity(std::string(ARROW_ENTITY), std::move(e));

  load_nodes(l);
  load_arrows(l);
  load_bows(l);
}

}  // namespace arvolin
