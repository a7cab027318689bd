// Farmland, straw, the soil links of the base package's dirt, and farmland that water wets.
#include <utility>

#include "engine/server/abm.h"
#include "mods/trundic/trundic.h"
#include "mods/trundic/units.h"

namespace trundic {

namespace {

using engine::Pos;

const std::vector<std::string> water{"group:water"};
const std::vector<std::string> unloaded{"ignore"};

struct Farmland {
  const char* name;
  const char* description;
  std::string top, side;
  const char* drop;
  int soil;
  const char* fertility;
  bool sandy;
};

void register_farmland(engine::Loader& l, const Farmland& f, const SoilField& kinds) {
  engine::NodeDef d;
  d.description = f.description;
  d.tiles = {f.top, f.side};
  d.drop.item = f.drop;
  d.groups = {{"crumbly", 3},
              {"not_in_creative_inventory", 1},
              {"soil", f.soil},
              {f.fertility, 1},
              {"field", 1}};
  d.node_sounds =
      f.sandy ? grundel::node_sound_sand_defaults() : grundel::node_sound_dirt_defaults();
  d.extras.set(soil_field, kinds);
  l.register_node(f.name, std::move(d));
}

}  // namespace

// Dry farmland with water within 3 gets wet; wet farmland without any gets dry. Farmland
// next to an unloaded part of the map stays as it is: its water may be there.
void farmland_wetting(engine::World& w, Pos p, engine::Node node) {
  const engine::NodeDef& def = w.def(node);
  const SoilField* kinds = soil_of(def);
  if (!kinds) return;
  const int soil = engine::group_of(def.groups, "soil");
  if (soil == 2) {
    if (w.find_node_near(p, 3, water) && w.node_def(kinds->wet)) w.set_node(p, kinds->wet);
  } else if (soil == 3) {
    if (w.find_node_near(p, 3, water) || w.find_node_near(p, 3, unloaded)) return;
    if (w.node_def(kinds->dry)) w.set_node(p, kinds->dry);
  }
}

void load_nodes(engine::Loader& l) {
  const SoilField field{"trundic:soil", "trundic:soil_wet"};
  const SoilField desert{"trundic:desert_sand_soil", "trundic:desert_sand_soil_wet"};
  register_farmland(l,
                    {"trundic:soil", "Soil", "grundel_dirt.png^trundic_soil.png",
                     "grundel_dirt.png", "grundel:dirt", 2, "grassland", false},
                    field);
  register_farmland(
      l,
      {"trundic:soil_wet", "Wet Soil", "grundel_dirt.png^trundic_soil_wet.png",
       "grundel_dirt.png^trundic_soil_wet_side.png", "grundel:dirt", 3, "grassland", false},
      field);
  // No base node tills into it: a `soil` group on desert sand would let saplings and
  // mushrooms take to the desert.
  register_farmland(l,
                    {"trundic:desert_sand_soil", "Desert Sand Soil", "trundic_desert_sand_soil.png",
                     "grundel_desert_sand.png", "grundel:desert_sand", 2, "desert", true},
                    desert);
  register_farmland(
      l,
      {"trundic:desert_sand_soil_wet", "Wet Desert Sand Soil", "trundic_desert_sand_soil_wet.png",
       "grundel_desert_sand.png^trundic_desert_sand_soil_wet_side.png", "grundel:desert_sand", 3,
       "desert", true},
      desert);

  for (const char* dirt :
       {"grundel:dirt", "grundel:dirt_with_grass", "grundel:dirt_with_dry_grass"})
    l.override_node(dirt, [&](engine::NodeDef& d) { d.extras.set(soil_field, field); });

  engine::NodeDef straw;
  straw.description = "Straw";
  straw.tiles = {"trundic_straw.png"};
  straw.is_ground_content = false;
  straw.groups = {{"snappy", 3}, {"flammable", 4}};
  straw.node_sounds = grundel::node_sound_leaves_defaults();
  l.register_node("trundic:straw", std::move(straw));

  engine::AbmDef wet;
  wet.label = "Farmland wetting";
  wet.nodenames = {"group:field"};
  wet.interval = 15;
  wet.chance = 4;
  wet.action = [](engine::World& w, Pos p, engine::Node n, int, int) { farmland_wetting(w, p, n); };
  l.register_abm(std::move(wet));
}

}  // namespace trundic
