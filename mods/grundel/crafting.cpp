/*
 * Registers crafting, cooking and tool repair recipes with the loader. load_crafting lists them,
 * and the helpers above it expand short notations: tools applies one letter pattern to every
 * material, storage_block adds a packing recipe and its reverse, and square fills a grid with one
 * item. A recipe is a list of rows in which "" is an empty cell and a "group:" entry stands for
 * any member of that group. A number after an output name is the count given, and without one the
 * recipe gives a single item.
 */
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// name becomes the end of the tool's item name, while item is the ingredient. The two need not
// match: "steel" tools are made from grundel:steel_ingot.
struct ToolMaterial {
  const char* name;
  const char* item;
};
// In the order the recipes are registered.
const ToolMaterial tool_materials[] = {
    {"wood", "group:wood"},           {"stone", "group:stone"},
    {"steel", "grundel:steel_ingot"}, {"bronze", "grundel:bronze_ingot"},
    {"mese", "grundel:mese_crystal"}, {"diamond", "grundel:diamond"},
};

void shaped(engine::Loader& l, const std::string& output, const Rows& rows) {
  l.register_craft(engine::CraftRecipe::shaped(output, rows));
}

// Every tool of one kind, one recipe per material, the material standing for "M".
void tools(engine::Loader& l, const char* kind, const std::vector<std::string>& pattern) {
  for (const ToolMaterial& m : tool_materials) {
    Rows rows;
    // Each string is a grid row and each character a cell. For wood, "MS" becomes {"group:wood",
    // "group:stick"}; a character other than M or S, written '.' in the patterns, becomes an empty
    // cell. Strings of one pattern need equal lengths to keep the grid rectangular.
    for (const std::string& line : pattern) {
      std::vector<std::string> row;
      for (char c : line) {
        if (c == 'M')
          row.emplace_back(m.item);
        else if (c == 'S')
          row.emplace_back("group:stick");
        else
          row.emplace_back("");
      }
      rows.push_back(std::move(row));
    }
    // Kind "axe" with material "wood" gives "grundel:axe_wood", so an item of exactly that name
    // has to be registered for every pair of kind and material.
    shaped(l, std::string("grundel:") + kind + "_" + m.name, rows);
  }
}

Rows square(const std::string& item, int n) {
  // square("x", 2) gives {{x, x}, {x, x}}. n must not be negative, because the cast would turn it
  // into a huge size.
  return Rows(size_t(n), std::vector<std::string>(size_t(n), item));
}

// Nine of the material make the block, the block gives the nine back.
void storage_block(engine::Loader& l, const std::string& material, const std::string& block) {
  shaped(l, block, square(material, 3));
  // The count is appended to the name, giving for example "grundel:coal_lump 9", so material has
  // to be a plain item name without a count of its own.
  shaped(l, material + " 9", {{block}});
}

void cook(engine::Loader& l, const std::string& output, const std::string& input) {
  // No cooking time is passed, so the default of the recipe type applies; the cooking test expects
  // it to be 3.
  l.register_craft(engine::CraftRecipe::cooking(output, input));
}

}  // namespace

void load_crafting(engine::Loader& l) {
  const std::string W = "group:wood", S = "group:stick", I = "grundel:steel_ingot";

  shaped(l, "grundel:wood 4", {{"grundel:tree"}});
  shaped(l, "grundel:junglewood 4", {{"grundel:jungletree"}});
  shaped(l, "grundel:pine_wood 4", {{"grundel:pine_tree"}});
  shaped(l, "grundel:acacia_wood 4", {{"grundel:acacia_tree"}});
  shaped(l, "grundel:birch_wood 4", {{"grundel:birch_tree"}});
  shaped(l, "grundel:stick 4", {{W}});
  shaped(l, "grundel:fence_wood 2", {{S, S, S}, {S, S, S}});
  shaped(l, "grundel:sign_wall", {{W, W, W}, {W, W, W}, {"", S, ""}});
  shaped(l, "grundel:torch 4", {{"group:coal"}, {S}});

  tools(l, "pick", {"MMM", ".S.", ".S."});
  tools(l, "shovel", {"M", "S", "S"});
  tools(l, "axe", {"MM", "MS", ".S"});
  // Shapes do not match when mirrored, so the left-handed axe needs its own recipe. The pick,
  // shovel and sword patterns are their own mirror images and need only one.
  tools(l, "axe", {"MM", "SM", "S."});
  tools(l, "sword", {"M", "M", "S"});

  shaped(l, "grundel:rail 24", {{I, "", I}, {I, S, I}, {I, "", I}});
  shaped(l, "grundel:chest", {{W, W, W}, {W, "", W}, {W, W, W}});
  // Differs from the plain chest only in the centre cell, which is why that cell is spelled out as
  // empty there.
  shaped(l, "grundel:chest_locked", {{W, W, W}, {W, I, W}, {W, W, W}});
  const std::string T = "group:stone";
  shaped(l, "grundel:furnace", {{T, T, T}, {T, "", T}, {T, T, T}});

  l.register_craft(
      engine::CraftRecipe::shapeless("grundel:bronze_ingot", {I, "grundel:copper_ingot"}));

  storage_block(l, "grundel:coal_lump", "grundel:coalblock");
  storage_block(l, I, "grundel:steelblock");
  storage_block(l, "grundel:copper_ingot", "grundel:copperblock");
  storage_block(l, "grundel:bronze_ingot", "grundel:bronzeblock");
  storage_block(l, "grundel:gold_ingot", "grundel:goldblock");
  storage_block(l, "grundel:diamond", "grundel:diamondblock");

  // Any mix of sands works, but the way back names one item: four desert sand become sandstone,
  // which then yields four grundel:sand.
  shaped(l, "grundel:sandstone", square("group:sand", 2));
  shaped(l, "grundel:sand 4", {{"grundel:sandstone"}});
  shaped(l, "grundel:sandstonebrick 4", square("grundel:sandstone", 2));
  shaped(l, "grundel:clay", square("grundel:clay_lump", 2));
  shaped(l, "grundel:brick", square("grundel:clay_brick", 2));
  shaped(l, "grundel:clay_brick 4", {{"grundel:brick"}});

  const std::string P = "grundel:papyrus", A = "grundel:paper", B = "grundel:book";
  shaped(l, "grundel:paper", {{P, P, P}});
  shaped(l, "grundel:book", {{A}, {A}, {A}});
  shaped(l, "grundel:bookshelf", {{W, W, W}, {B, B, B}, {W, W, W}});
  shaped(l, "grundel:ladder", {{S, "", S}, {S, S, S}, {S, "", S}});

  const std::string C = "grundel:mese_crystal";
  storage_block(l, C, "grundel:mese");
  // One way only: nothing in this function turns fragments back into a crystal, and a test holds
  // that nine of them make nothing.
  shaped(l, "grundel:mese_crystal_fragment 9", {{C}});
  shaped(l, "grundel:meselamp", {{"", C, ""}, {C, "grundel:glass", C}});

  shaped(l, "grundel:obsidian_shard 9", {{"grundel:obsidian"}});
  shaped(l, "grundel:obsidian", square("grundel:obsidian_shard", 3));
  shaped(l, "grundel:obsidianbrick 4", square("grundel:obsidian", 2));

  shaped(l, "grundel:stonebrick 4", square("grundel:stone", 2));
  shaped(l, "grundel:desert_stonebrick 4", square("grundel:desert_stone", 2));

  shaped(l, "grundel:snowblock", square("grundel:snow", 3));
  shaped(l, "grundel:snow 9", {{"grundel:snowblock"}});

  // Two worn tools of one kind make one with a bonus of 2 % of full durability.
  l.register_craft(engine::CraftRecipe::toolrepair(-0.02));

  cook(l, "grundel:glass", "group:sand");
  cook(l, "grundel:obsidian_glass", "grundel:obsidian_shard");
  cook(l, "grundel:stone", "grundel:cobble");
  cook(l, "grundel:stone", "grundel:mossycobble");
  cook(l, "grundel:desert_stone", "grundel:desert_cobble");
  cook(l, "grundel:steel_ingot", "grundel:iron_lump");
  cook(l, "grundel:copper_ingot", "grundel:copper_lump");
  cook(l, "grundel:gold_ingot", "grundel:gold_lump");
  cook(l, "grundel:clay_brick", "grundel:clay_lump");
  cook(l, "grundel:charcoal", "group:tree");
}

}  // namespace grundel
