// Sowing, and registering a crop: its seed (or planting item), harvest, stages and growth.
#include <cctype>
#include <utility>

#include "mods/trundic/trundic.h"
#include "mods/trundic/units.h"

namespace trundic {

namespace {

using engine::Pos;

const Pos up{0, 1, 0};

// A seed or a stage: from the bottom of the cell up to 3/16 of it.
engine::NodeBoxDef low_selection_box() {
  engine::NodeBoxDef b;
  b.type = engine::NodeBoxDef::Type::fixed;
  // The cell runs from -8/16 to 8/16, so a top at -5/16 is 3/16 above its floor.
  b.fixed = {{{-0.5, -0.5, -0.5}, {0.5, -5.0 / 16.0, 0.5}}};
  return b;
}

// The fertility names become groups rated 1, under the same names that farmland carries, such as
// "grassland" or "desert". A name given twice sets the same entry again.
engine::Groups seed_groups(const std::vector<std::string>& fertility) {
  engine::Groups g{{"seed", 1}, {"snappy", 3}, {"attached_node", 1}};
  for (const std::string& f : fertility) g[f] = 1;
  return g;
}

// The name is captured by value because the callback is kept in the item's definition and runs
// long after register_plant has returned.
engine::UseFn sow(std::string plant_name) {
  return [plant_name](engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                      const engine::PointedThing& pointed) {
    return place_seed(w, std::move(stack), placer, pointed, plant_name);
  };
}

// Stage i of n: r = n + 1 - i; each entry is tried on its own.
engine::DropSpec stage_drop(const std::string& harvest, const std::string& seed, bool has_seed,
                            int r) {
  auto entry = [](const std::string& item, int rarity) {
    engine::DropItem e;
    e.items = {item};
    e.rarity = rarity;
    return e;
  };
  // Rarities shrink as the crop ripens: with 8 stages, stage 1 has r = 8 and its first two entries
  // get 8 and 16, while stage 8 has r = 1 and they get 1 and 2. A crop without a seed has only its
  // harvest to drop, so all four entries name it.
  engine::DropTable t;
  if (has_seed)
    t.items = {entry(harvest, r), entry(harvest, 2 * r), entry(seed, r), entry(seed, 2 * r)};
  else
    t.items = {entry(harvest, r), entry(harvest, 2 * r), entry(harvest, 4 * r),
               entry(harvest, 6 * r)};
  engine::DropSpec d;
  d.table = std::move(t);
  return d;
}

}  // namespace

// Returns the stack to keep in hand after sowing, or nothing if it refused. Every test comes
// before set_node, so a refusal leaves both the map and the caller's items as they were.
std::optional<engine::ItemStack> place_seed(engine::World& w, engine::ItemStack stack,
                                            engine::ObjectHandle placer,
                                            const engine::PointedThing& pointed,
                                            const std::string& plant_name) {
  if (pointed.type != engine::PointedThing::Type::node) return std::nullopt;
  const Pos u = pointed.under, f = pointed.above;
  // Protection is asked before anything else.
  const std::string who = placer.player_name();
  // Asks for the ground cell first, then the cell the seed goes into; the first protected one is
  // reported and ends the attempt, so a refusal makes one report.
  for (Pos p : {u, f}) {
    if (w.is_protected(p, who)) {
      w.report_protection_violation(p, who);
      return std::nullopt;
    }
  }
  const engine::Node under = w.get_node(u), front = w.get_node(f);
  if (!registered(w, under) || !registered(w, front)) return std::nullopt;
  if (f != u + up) return std::nullopt;  // only on the top face
  if (!w.def(front).buildable_to) return std::nullopt;
  // Farmland is rated 2 when dry and 3 when wet; tillable dirt falls below that and must be hoed
  // first.
  if (engine::group_of(w.def(under).groups, "soil") < 2) return std::nullopt;

  // A planting craft item puts down its first stage.
  const engine::ItemDef* item = w.item_def(plant_name);
  // trundic:potato is a craft item with no node of its name, so trundic:potato_1 is set;
  // trundic:seed_wheat is itself a node and is set as it is.
  const std::string node = item && item->type != engine::ItemType::node && !w.node_def(plant_name)
                               ? plant_name + "_1"
                               : plant_name;
  if (!w.node_def(node)) return std::nullopt;
  w.set_node(f, node, 1);  // lying on the node below
  if (!creative(w)) stack.take(1);
  return stack;
}

// Registers the seed and harvest, or one planting item that is both, then the stages, and last the
// crop's growth. Without at least one step it returns nothing and registers nothing, even before
// the name is looked at; a malformed name throws.
std::optional<PlantNames> register_plant(engine::Loader& l, const std::string& name, PlantDef def) {
  if (!def.steps || *def.steps < 1) return std::nullopt;
  const size_t colon = name.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == name.size())
    throw engine::LoadError("crop name '" + name + "' is not <package>:<crop>");
  const std::string pkg = name.substr(0, colon), crop = name.substr(colon + 1);
  const int n = *def.steps;
  // "beans:bean" gives the seed beans:seed_bean and the harvest beans:bean; without a seed both
  // names are beans:bean.
  PlantNames names{def.has_seed ? pkg + ":seed_" + crop : name, name};

  // Registered under the crop's own prefix, whichever package calls.
  if (def.has_seed) {
    engine::NodeDef seed;
    seed.description = def.description;
    seed.tiles = {def.inventory_image};
    seed.inventory_image = seed.wield_image = def.inventory_image;
    seed.drawtype = "signlike";
    seed.paramtype2 = engine::StateUse::wallmounted;
    seed.carries_light = true;
    seed.sunlight_propagates = true;
    seed.walkable = false;
    seed.selection_box = low_selection_box();
    seed.groups = seed_groups(def.fertility);
    // The names are also kept as a list because grow knows a seed by this field; the groups alone
    // do not make it one.
    seed.extras.set(fertility_field, def.fertility);
    seed.on_place = sow(names.seed);
    seed.on_use = def.on_use;
    l.register_node(":" + names.seed, std::move(seed));

    engine::ItemDef harvest;
    harvest.type = engine::ItemType::craft;
    harvest.description = crop;
    // "bean" becomes "Bean". The name check above guarantees a first letter, and the cast keeps
    // toupper defined for bytes above 127.
    harvest.description[0] = char(std::toupper(static_cast<unsigned char>(crop[0])));
    harvest.inventory_image = pkg + "_" + crop + ".png";
    l.register_craftitem(":" + names.harvest, std::move(harvest));
  } else {
    engine::ItemDef planting;
    planting.type = engine::ItemType::craft;
    planting.description = def.description;
    planting.inventory_image = def.inventory_image;
    planting.groups = seed_groups(def.fertility);
    planting.extras.set(fertility_field, def.fertility);
    planting.on_place = sow(names.harvest);
    planting.on_use = def.on_use;
    l.register_craftitem(":" + names.harvest, std::move(planting));
  }

  for (int i = 1; i <= n; ++i) {
    engine::NodeDef stage;
    stage.drawtype = "plantlike";
    stage.waving = 1;
    stage.tiles = {pkg + "_" + crop + "_" + std::to_string(i) + ".png"};
    stage.carries_light = true;
    stage.walkable = false;
    // Lets a build or a new seed replace a growing plant, as place_seed tests this flag on the
    // cell it fills.
    stage.buildable_to = true;
    stage.selection_box = low_selection_box();
    stage.groups = {{"snappy", 3},        {"flammable", 2},
                    {"plant", 1},         {"not_in_creative_inventory", 1},
                    {"attached_node", 1}, {crop, i}};
    // A drop given by the caller applies to every stage alike; otherwise each stage gets its own
    // table.
    stage.drop =
        def.drop ? *def.drop : stage_drop(names.harvest, names.seed, def.has_seed, n + 1 - i);
    stage.node_sounds = grundel::node_sound_leaves_defaults();
    l.register_node(":" + name + "_" + std::to_string(i), std::move(stage));
  }

  // The ids are collected in stage order, so stage_ids[i - 1] belongs to stage i.
  Crop c{name, crop, n, def.minlight, def.maxlight, def.has_seed, {}};
  for (int i = 1; i <= n; ++i)
    c.stage_ids.push_back(l.world().content_id(name + "_" + std::to_string(i)));
  // Stored as a copy, since c is still needed for register_growth; the list is shared by the crops
  // of all packages that register here.
  l.world().package_state<State>().crops.push_back(c);
  register_growth(l, c);
  return names;
}

}  // namespace trundic
