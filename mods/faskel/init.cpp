/*
 * Fills in the definitions of four doors and two trapdoors and registers them, then adds their
 * recipes. load runs the three steps in turn, and each definition is built as a local value and
 * handed to register_door or register_trapdoor, which make the actual nodes. Both steel variants
 * are locked to their owner; the others open for everyone.
 */
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "mods/faskel/faskel.h"
#include "mods/grundel/grundel.h"

namespace faskel {

namespace {

// No door sets its sound names, so all four get the default open and close sounds from
// register_door. The node sounds set here are separate from those.
void load_doors(engine::Loader& l) {
  DoorDef wood;
  wood.description = "Wooden Door";
  wood.inventory_image = "faskel_wood.png";
  wood.groups = {
      {"snappy", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"door", 1}};
  wood.tiles_bottom = {"faskel_wood_b.png", "faskel_brown.png"};
  wood.tiles_top = {"faskel_wood_a.png", "faskel_brown.png"};
  wood.sounds = grundel::node_sound_wood_defaults();
  register_door(l, "faskel:door_wood", wood);

  DoorDef steel;
  steel.description = "Steel Door";
  steel.inventory_image = "faskel_steel.png";
  steel.groups = {{"snappy", 1}, {"bendy", 2}, {"cracky", 1},
                  {"melty", 2},  {"level", 2}, {"door", 1}};
  steel.tiles_bottom = {"faskel_steel_b.png", "faskel_grey.png"};
  steel.tiles_top = {"faskel_steel_a.png", "faskel_grey.png"};
  steel.only_placer_can_open = true;
  steel.sounds = grundel::node_sound_wood_defaults();
  register_door(l, "faskel:door_steel", steel);

  DoorDef glass;
  glass.description = "Glass Door";
  glass.inventory_image = "faskel_glass.png";
  glass.groups = {{"snappy", 1}, {"cracky", 1}, {"oddly_breakable_by_hand", 3}, {"door", 1}};
  glass.tiles_bottom = {"faskel_glass_b.png", "faskel_glass_side.png"};
  glass.tiles_top = {"faskel_glass_a.png", "faskel_glass_side.png"};
  glass.sounds = grundel::node_sound_glass_defaults();
  glass.sunlight = true;
  register_door(l, "faskel:door_glass", glass);

  // Copied after glass is complete, so the groups, node sounds and sunlight carry over and only
  // the texts and textures are replaced. register_door takes its definition by value, so glass is
  // still unchanged here.
  DoorDef obsidian = glass;
  obsidian.description = "Obsidian Glass Door";
  obsidian.inventory_image = "faskel_obsidian_glass.png";
  obsidian.tiles_bottom = {"faskel_obsidian_glass_b.png", "faskel_obsidian_glass_side.png"};
  obsidian.tiles_top = {"faskel_obsidian_glass_a.png", "faskel_obsidian_glass_side.png"};
  register_door(l, "faskel:door_obsidian_glass", obsidian);
}

// Sets what the two trapdoors share. The one image serves as inventory, wield and front picture;
// the groups and the owner lock are left to the caller.
TrapdoorDef trapdoor_def(const char* description, const char* image, const char* side) {
  TrapdoorDef t;
  t.description = description;
  t.inventory_image = image;
  t.wield_image = image;
  t.tile_front = image;
  t.tile_side = side;
  t.node_sounds = grundel::node_sound_wood_defaults();
  t.sound_open = "faskel_door_open";
  t.sound_close = "faskel_door_close";
  return t;
}

void load_trapdoors(engine::Loader& l) {
  TrapdoorDef wood = trapdoor_def("Trapdoor", "faskel_trapdoor.png", "faskel_trapdoor_side.png");
  wood.groups = {
      {"snappy", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"door", 1}};
  register_trapdoor(l, "faskel:trapdoor", wood);

  TrapdoorDef steel =
      trapdoor_def("Steel Trapdoor", "faskel_trapdoor_steel.png", "faskel_trapdoor_steel_side.png");
  steel.groups = {{"snappy", 1}, {"bendy", 2}, {"cracky", 1},
                  {"melty", 2},  {"level", 2}, {"door", 1}};
  steel.only_placer_can_open = true;
  register_trapdoor(l, "faskel:trapdoor_steel", steel);
}

// The outer list holds the rows and the inner one the cells: rows(2, 3, x) is three rows of two.
std::vector<std::vector<std::string>> rows(int width, int height, const std::string& item) {
  return std::vector<std::vector<std::string>>(size_t(height),
                                               std::vector<std::string>(size_t(width), item));
}

void load_recipes(engine::Loader& l) {
  using engine::CraftRecipe;
  l.register_craft(CraftRecipe::shaped("faskel:door_wood", rows(2, 3, "group:wood")));
  l.register_craft(CraftRecipe::shaped("faskel:door_steel", rows(2, 3, "grundel:steel_ingot")));
  l.register_craft(CraftRecipe::shaped("faskel:door_glass", rows(2, 3, "grundel:glass")));
  l.register_craft(
      CraftRecipe::shaped("faskel:door_obsidian_glass", rows(2, 3, "grundel:obsidian_glass")));
  // Two rows of three, the door's shape turned on its side, give two trapdoors per craft; steel
  // needs four ingots for one.
  l.register_craft(CraftRecipe::shaped("faskel:trapdoor 2", rows(3, 2, "group:wood")));
  l.register_craft(CraftRecipe::shaped("faskel:trapdoor_steel", rows(2, 2, "grundel:steel_ingot")));
}

}  // namespace

void load(engine::Loader& l) {
  load_doors(l);
  load_trapdoors(l);
  load_recipes(l);
}

}  // namespace faskel
