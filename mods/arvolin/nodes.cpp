// The rainbow block, the archery target, flint and cotton from wool.
#include <utility>

#include "engine/content/craft.h"
#include "mods/arvolin/arvolin.h"
#include "mods/arvolin/units.h"
#include "mods/grundel/grundel.h"
#include "mods/ulvarics/ulvarics.h"

namespace arvolin {

namespace {

// Seconds the target's signal stays on after the last hit.
constexpr double TARGET_ON_TIME = 2;

engine::NodeDef target_def() {
  engine::NodeDef d;
  d.description = "Target";
  d.drawtype = "nodebox";
  d.tiles = {"grundel_wood.png", "grundel_wood.png", "grundel_wood.png",
             "grundel_wood.png", "grundel_wood.png", "grundel_wood.png^arvolin_target.png"};
  d.node_box.type = engine::NodeBoxDef::Type::fixed;
  // A disc of five stacked boxes against the back of the cell.
  const double sizes[5][2] = {
      {0.5, 0.1875}, {0.4375, 0.25}, {0.375, 0.375}, {0.25, 0.4375}, {0.125, 0.5}};
  for (const auto& s : sizes)
    d.node_box.fixed.push_back({{-s[0], -s[1], 0.375}, {s[0], s[1], 0.5}});
  d.selection_box = d.node_box;
  d.paramtype2 = engine::StateUse::facedir;
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"ulvaric", 2}};
  d.node_sounds = grundel::node_sound_wood_defaults();
  ulvaric::SignalRecord rec;
  rec.receptor = ulvaric::Receptor{std::string(ulvaric::state::off), {}};
  d.extras.set(std::string(ulvaric::RECORD_KEY), rec);
  // The signal services turn off only receptors whose record says "on"; the target's record
  // always says "off", so a target taken away while its signal is on (its timer runs) turns
  // the signal off itself, or the effectors would stay on for good.
  d.on_destruction = [](engine::World& w, engine::Pos p) {
    if (state(w).ulvarics && w.timer_started(p))
      ulvaric::receptor_off(w, p, ulvaric::rules(w).default_);
  };
  d.on_timer = [](engine::World& w, engine::Pos p, double) {
    if (state(w).ulvarics) ulvaric::receptor_off(w, p, ulvaric::rules(w).default_);
    return false;
  };
  return d;
}

}  // namespace

void receptor_on_target(engine::World& w, engine::Pos p) {
  // With the rules as the overwrite key, a new hit replaces a pending action of the target.
  ulvaric::receptor_on(w, p, ulvaric::rules(w).default_);
  w.timer_start(p, TARGET_ON_TIME);
}

void load_nodes(engine::Loader& l) {
  engine::NodeDef rainbow;
  rainbow.description = "Rainbow block";
  rainbow.tiles = {"arvolin_rainbow_block.png"};
  rainbow.carries_light = true;
  rainbow.sunlight_propagates = true;
  rainbow.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"ulvaric", 2}};
  rainbow.node_sounds = grundel::node_sound_wood_defaults();
  l.register_node("arvolin:rainbow", std::move(rainbow));
  l.register_craft(
      engine::CraftRecipe::shaped("arvolin:rainbow", {{"", "dessik:green", ""},
                                                      {"tuskin:red", "dessik:blue", "tuskin:cyan"},
                                                      {"", "dessik:magenta", ""}}));

  l.register_node(std::string(TARGET), target_def());
  const std::string W = "group:wood";
  l.register_craft(
      engine::CraftRecipe::shaped(std::string(TARGET), {{"", W, ""}, {W, W, W}, {"", W, ""}}));

  engine::ItemDef flint;
  flint.type = engine::ItemType::craft;
  flint.description = "Flint";
  flint.inventory_image = "grundel_flint.png";
  l.register_craftitem(":grundel:flint", std::move(flint));
  l.register_craft(engine::CraftRecipe::shaped("grundel:flint", {{"grundel:gravel"}}));
  l.register_craft(engine::CraftRecipe::shapeless("trundic:cotton 4", {"group:wool"}));
}

}  // namespace arvolin
