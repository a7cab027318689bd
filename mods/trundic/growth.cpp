// Growth: one periodic action per crop sprouts seeds on fertile soil and moves stages on wet
// farmland one stage at a time.
#include <algorithm>
#include <string>

#include "engine/server/abm.h"
#include "mods/trundic/trundic.h"
#include "mods/trundic/units.h"

namespace trundic {

namespace {

using engine::Pos;

const Pos up{0, 1, 0};

// The first stage named after a seed: "<package>:seed_<crop>" grows into
// "<package>:<crop>_1". Only the part after the colon loses its "seed_".
std::string first_stage_of_seed(const std::string& seed) {
  const size_t colon = seed.find(':');
  const size_t from = colon == std::string::npos ? 0 : colon + 1;
  std::string name = seed;
  for (size_t at = name.find("seed_", from); at != std::string::npos; at = name.find("seed_", at))
    name.erase(at, 5);
  return name + "_1";
}

bool fertile(const engine::NodeDef& soil, const std::vector<std::string>& groups) {
  return std::any_of(groups.begin(), groups.end(),
                     [&](const std::string& g) { return engine::group_of(soil.groups, g) > 0; });
}

void grow_node(engine::World& w, Pos p, engine::Node node, const Crop& crop) {
  const engine::NodeDef& def = w.def(node);
  const int h = engine::group_of(def.groups, crop.group);
  if (h >= crop.steps) return;  // ripe

  // Seeds of every crop sprout in the action of any crop that has seeds.
  if (crop.has_seed) {
    if (const std::vector<std::string>* fertility = fertility_of(def)) {
      const std::optional<engine::Node> below = w.get_node_if_loaded(p - up);
      if (!below || !fertile(w.def(*below), *fertility)) return;
      const std::string stage = first_stage_of_seed(w.node_name(node));
      if (w.node_def(stage)) w.set_node(p, stage);
      return;
    }
  }
  if (h <= 0 || size_t(h) >= crop.stage_ids.size()) return;  // not a stage of this crop

  if (engine::group_of(w.def(w.get_node(p - up)).groups, "soil") < 3) return;
  const std::optional<int> light = w.light_at(p);
  if (!light || *light < crop.minlight || *light > crop.maxlight) return;
  // Stages carry no metadata, timers or callbacks: swapping is replacing, only cheaper.
  w.swap_node(p, engine::Node{crop.stage_ids[size_t(h)], 0, 0});
}

}  // namespace

void grow(engine::World& w, Pos p, const Crop& crop) {
  grow_node(w, p, w.get_node(p), crop);
}

const Crop* find_crop(engine::World& w, std::string_view name) {
  for (const Crop& c : w.package_state<State>().crops)
    if (c.name == name) return &c;
  return nullptr;
}

void register_growth(engine::Loader& l, const Crop& crop) {
  engine::AbmDef d;
  d.label = "Grow " + crop.name;
  d.nodenames = {"group:" + crop.group, "group:seed"};
  d.neighbors = {"group:soil"};
  d.interval = 90;
  d.chance = 2;
  d.action = [crop](engine::World& w, Pos p, engine::Node n, int, int) {
    grow_node(w, p, n, crop);
  };
  l.register_abm(std::move(d));
}

}  // namespace trundic
