// The game's hoes, one per tool material of the base package.
#include "mods/trundic/trundic.h"
#include "mods/trundic/units.h"

namespace trundic {

namespace {

struct HoeRow {
  const char* material;  // name part and image part
  const char* description;
  const char* item;  // the recipe's material
  int max_uses;
};

const HoeRow hoes[] = {
    {"wood", "Wooden Hoe", "group:wood", 30},
    {"stone", "Stone Hoe", "group:stone", 90},
    {"steel", "Steel Hoe", "grundel:steel_ingot", 200},
    {"bronze", "Bronze Hoe", "grundel:bronze_ingot", 220},
    {"mese", "Mese Hoe", "grundel:mese_crystal", 350},
    {"diamond", "Diamond Hoe", "grundel:diamond", 500},
};

}  // namespace

void load_hoes(engine::Loader& l) {
  for (const HoeRow& r : hoes) {
    HoeDef d;
    d.description = r.description;
    d.inventory_image = std::string("trundic_tool_") + r.material + "hoe.png";
    d.max_uses = r.max_uses;
    d.material = r.item;
    register_hoe(l, std::string("trundic:hoe_") + r.material, std::move(d));
  }
}

}  // namespace trundic
