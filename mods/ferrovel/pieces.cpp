// The armor pieces: helmet, chestplate, leggings and boots of every material, with recipes.
#include <cctype>

#include "engine/content/craft.h"
#include "engine/content/defs.h"
#include "mods/ferrovel/ferrovel.h"

namespace armor {

namespace {

// One row of stats for a material. The first four numbers each go to the one piece of that body
// part, while heal and use are copied unchanged to all four pieces.
struct Levels {
  int head, torso, legs, feet;
  int heal;  // per piece, a chance in percent
  int use;   // wear per check that found a health loss
};

// Matches the exact material name. The default materials mithril and crystal have no branch, so
// they get the last row too, the same numbers as steel.
Levels levels_of(const std::string& material) {
  if (material == "wood") return {5, 10, 5, 5, 0, 2000};
  if (material == "cactus") return {5, 10, 5, 5, 0, 1000};
  if (material == "steel") return {10, 15, 15, 10, 0, 500};
  if (material == "bronze") return {10, 15, 15, 10, 6, 250};
  if (material == "gold") return {10, 15, 15, 10, 6, 300};
  if (material == "diamond") return {15, 20, 20, 15, 12, 100};
  return {10, 15, 15, 10, 0, 500};  // a material a configuration file added
}

// The cast matters because toupper is undefined for a negative char, which a non-ASCII byte can
// be. "wood" becomes "Wood"; an empty text stays empty.
std::string title(std::string text) {
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

// Reads the materials from the package state, so load_settings must have stored them before this
// runs.
void load_pieces(engine::Loader& l) {
  const Settings& cfg = state(l.world()).settings;
  for (const auto& [material, m] : cfg.ARMOR_MATERIALS) {
    const Levels lv = levels_of(material);
    struct Piece {
      const char* piece;
      const char* element;
      int level;
      std::vector<std::vector<std::string>> rows;
    };
    // m is the ingredient, not the material's name, and "" leaves a cell empty. A set costs 5 + 8
    // + 7 + 4 = 24 ingredients.
    const Piece pieces[] = {
        {"helmet", "head", lv.head, {{m, m, m}, {m, "", m}}},
        {"chestplate", "torso", lv.torso, {{m, "", m}, {m, m, m}, {m, m, m}}},
        {"leggings", "legs", lv.legs, {{m, m, m}, {m, "", m}, {m, "", m}}},
        {"boots", "feet", lv.feet, {{m, "", m}, {m, "", m}}},
    };
    for (const Piece& p : pieces) {
      const std::string base = std::string(p.piece) + "_" + material;
      const std::string name = "ferrovel:" + base;
      engine::ItemDef d;
      d.description = title(material) + " " + title(p.piece);
      d.inventory_image = "ferrovel_inv_" + base + ".png";
      // For steel, the helmet "ferrovel:helmet_steel" gets armor_head 10, armor_heal 0 and
      // armor_use 500.
      d.groups = {{std::string("armor_") + p.element, p.level},
                  {"armor_heal", lv.heal},
                  {"armor_use", lv.use}};
      l.register_tool(name, std::move(d));
      l.register_craft(engine::CraftRecipe::shaped(name, p.rows));
    }
  }
}

}  // namespace armor
