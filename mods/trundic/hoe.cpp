// Hoes: tilling soil into farmland, and registering a hoe with its recipes.
#include <utility>

#include "engine/content/craft.h"
#include "engine/core/settings.h"
#include "engine/server/sound.h"
#include "mods/trundic/trundic.h"
#include "mods/trundic/units.h"

namespace trundic {

namespace {

using engine::Pos;

const Pos up{0, 1, 0};

}  // namespace

bool creative(engine::World& w) {
  return w.settings().get_bool("creative_mode").value_or(false);
}

const SoilField* soil_of(const engine::ItemDef& def) {
  return def.extras.get<SoilField>(soil_field);
}

const std::vector<std::string>* fertility_of(const engine::ItemDef& def) {
  return def.extras.get<std::vector<std::string>>(fertility_field);
}

std::optional<engine::ItemStack> hoe_on_use(engine::World& w, engine::ItemStack stack,
                                            engine::ObjectHandle user,
                                            const engine::PointedThing& pointed, int max_uses) {
  if (pointed.type != engine::PointedThing::Type::node) return std::nullopt;
  // The cell straight above, whichever face was pointed at.
  const Pos u = pointed.under, a = pointed.under + up;
  const engine::Node under = w.get_node(u), above = w.get_node(a);
  if (!registered(w, under) || !registered(w, above)) return std::nullopt;
  if (above.content != engine::CONTENT_AIR) return std::nullopt;
  const engine::NodeDef& udef = w.def(under);
  if (engine::group_of(udef.groups, "soil") != 1) return std::nullopt;
  const SoilField* soil = soil_of(udef);
  if (!soil || soil->dry.empty() || soil->wet.empty()) return std::nullopt;
  if (!w.node_def(soil->dry)) return std::nullopt;  // a field naming nothing tills nothing

  const std::string who = user.player_name();
  for (Pos p : {u, pointed.above}) {
    if (w.is_protected(p, who)) {
      w.report_protection_violation(p, who);
      return std::nullopt;
    }
  }
  w.set_node(u, soil->dry);
  engine::SoundParams sp;
  sp.pos = engine::Vec3(u);
  sp.gain = 0.5;
  w.sound_play({"grundel_dig_crumbly"}, sp);

  // Rounded down, so that the last of max_uses uses is the one that breaks the hoe; a hoe
  // of one use breaks at once.
  if (!creative(w)) stack.add_wear(max_uses > 1 ? 65535 / (max_uses - 1) : 65536);
  return stack;
}

void register_hoe(engine::Loader& l, std::string name, HoeDef def) {
  if (def.max_uses < 2)
    throw engine::LoadError("hoe '" + name + "' needs max_uses of at least 2, got " +
                            std::to_string(def.max_uses));
  // Registered under the prefix in its name, whichever package calls.
  if (name.empty() || name[0] != ':') name.insert(name.begin(), ':');
  const std::string item = name.substr(1);

  engine::ItemDef tool;
  tool.type = engine::ItemType::tool;
  tool.description = def.description;
  tool.inventory_image = def.inventory_image;
  const int uses = def.max_uses;
  tool.on_use = [uses](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
                       const engine::PointedThing& pointed) {
    return hoe_on_use(w, std::move(stack), user, pointed, uses);
  };
  l.register_tool(name, std::move(tool));

  if (!def.material) {
    l.register_craft(engine::CraftRecipe::shaped(item, def.recipe));
    return;
  }
  const std::string& m = *def.material;
  l.register_craft(engine::CraftRecipe::shaped(
      item, {{m, m, ""}, {"", "group:stick", ""}, {"", "group:stick", ""}}));
  l.register_craft(engine::CraftRecipe::shaped(
      item, {{"", m, m}, {"", "group:stick", ""}, {"", "group:stick", ""}}));
}

}  // namespace trundic
