#pragma once
// The public table of the crop package: hoes, seeds and crops that grow in stages on farmland.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/defs.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"
#include "mods/grundel/grundel.h"

namespace trundic {

// The node field `soil` (def.extras "soil") of a tillable node: the farmland it becomes.
// Farmland carries it too, naming its own dry and wet kinds.
struct SoilField {
  std::string dry, wet;
};
inline constexpr const char* soil_field = "soil";
// The node field `fertility` (def.extras "fertility", a std::vector<std::string>): the groups
// of the soil a seed sprouts on.
inline constexpr const char* fertility_field = "fertility";

// The field of a definition, nullptr when absent or of another type.
const SoilField* soil_of(const engine::ItemDef& def);
const std::vector<std::string>* fertility_of(const engine::ItemDef& def);

struct HoeDef {
  std::string description = "Hoe";
  std::string inventory_image = "unknown_item.png";
  int max_uses = 30;  // at least 2
  // With a material, two recipes of it; without one, `recipe`.
  std::optional<std::string> material;
  std::vector<std::vector<std::string>> recipe{
      {"air", "air", ""}, {"", "group:stick", ""}, {"", "group:stick", ""}};
};

struct PlantDef {
  std::string description = "Seed";
  std::string inventory_image = "unknown_item.png";
  std::optional<int> steps;  // required (at least 1): without it nothing is registered
  int minlight = 1;
  int maxlight = grundel::LIGHT_MAX;
  std::vector<std::string> fertility;
  bool has_seed = true;                  // false: planted from its own harvest
  std::optional<engine::DropSpec> drop;  // every stage's drop instead of the computed one
  engine::UseFn on_use;
};

struct PlantNames {
  std::string seed;  // the seed node, or the planting item of a crop without seeds
  std::string harvest;
};

// Per-world state of the package.
struct Crop {
  std::string name;   // "<package>:<crop>"
  std::string group;  // "<crop>": a stage's value in it is its number
  int steps = 0;
  int minlight = 1, maxlight = grundel::LIGHT_MAX;
  bool has_seed = true;
  std::vector<engine::content_t> stage_ids;  // stage i at [i - 1]
};
struct State {
  std::string path;
  std::vector<Crop> crops;  // in registration order
};

void load(engine::Loader& l);

// The package folder.
const std::string& path(engine::World& w);

// Tills the pointed soil into its dry farmland; answers the worn hoe (unworn in creative
// mode), or nothing when refused.
std::optional<engine::ItemStack> hoe_on_use(engine::World& w, engine::ItemStack stack,
                                            engine::ObjectHandle user,
                                            const engine::PointedThing& pointed, int max_uses);
// Registers the hoe tool (under the name's own prefix) and its recipes. Throws
// engine::LoadError when max_uses is below 2.
void register_hoe(engine::Loader& l, std::string name, HoeDef def = {});

// Sows `plant_name` (a seed node, or a planting item whose first stage is placed) on top of
// the pointed farmland; answers the stack less one item (all kept in creative mode), or
// nothing when refused.
std::optional<engine::ItemStack> place_seed(engine::World& w, engine::ItemStack stack,
                                            engine::ObjectHandle placer,
                                            const engine::PointedThing& pointed,
                                            const std::string& plant_name);
// Registers the seed (or planting item), the harvest, the stages and the growth action of
// "<package>:<crop>"; nothing (and nothing registered) without steps.
std::optional<PlantNames> register_plant(engine::Loader& l, const std::string& name, PlantDef def);

// One run of the farmland action on the node at p: dry farmland with a `water` node within 3
// gets wet, wet farmland with none (and no unloaded cell) within 3 gets dry.
void farmland_wetting(engine::World& w, engine::Pos p, engine::Node node);

// One run of a crop's growth action on the node at p (what the periodic action does).
void grow(engine::World& w, engine::Pos p, const Crop& crop);
// The registered crop of that name, nullptr when none.
const Crop* find_crop(engine::World& w, std::string_view name);

}  // namespace trundic
