#pragma once
// The armor package's public table `armor`: items with armor piece groups worn in the
// player's six-slot list "armor" become armor groups, physics, a model overlay and, with fire
// protection on, safety in hot nodes; worn pieces wear down whenever the player lost health.
//
// Settings are fixed at load: the defaults in code, then "armor.conf" of the package folder,
// then "armor.conf" of the world folder (read as data, never run).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/vec.h"
#include "engine/inventory/inventory.h"
#include "engine/objects/object_handle.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace armor {

void load(engine::Loader& l);

// A row of the hot-node table: the node, the fire protection needed, damage per second.
struct FireNode {
  std::string node;
  double protection = 0;
  double damage = 0;
  bool operator==(const FireNode&) const = default;
};

// The package's settings, named as the configuration files name them.
struct Settings {
  std::string ARMOR_MOD_NAME = "ferrovel";
  double ARMOR_INIT_DELAY = 1;
  double ARMOR_INIT_TIMES = 1;
  double ARMOR_BONES_DELAY = 1;
  double ARMOR_UPDATE_TIME = 1;
  bool ARMOR_DROP = true;  // set at load: whether the bones package is present
  bool ARMOR_DESTROY = false;
  double ARMOR_LEVEL_MULTIPLIER = 1;
  double ARMOR_HEAL_MULTIPLIER = 1;
  // material -> craft ingredient
  std::map<std::string, std::string, std::less<>> ARMOR_MATERIALS;
  bool ARMOR_FIRE_PROTECT = false;  // set at load: whether "savrine" is present
  std::vector<FireNode> ARMOR_FIRE_NODES;
};
// The defaults, before any file (the two presence checks made for this world).
Settings default_settings(const engine::World& w);
// Applies one "armor.conf" text to `s`; `file` names it in the error lines. A value that is
// refused keeps the earlier one, with one error line.
void apply_config(engine::World& w, Settings& s, std::string_view text, std::string_view file);

// The armor record of a player.
struct Record {
  double state = 0;  // summed wear of the pieces
  double count = 0;  // number of pieces
  double level = 0;
  double heal = 0;
  double jump = 1, speed = 1, gravity = 1;
  double fire = 0;
  bool operator==(const Record&) const = default;
};

// The texture layers of a player.
struct Textures {
  std::string skin = "character.png";
  std::string armor = "ferrovel_trans.png";
  std::string wielditem = "ferrovel_trans.png";
  std::string preview = "character_preview.png";
  bool operator==(const Textures&) const = default;
};

// The table `armor` of one world.
struct State {
  Settings settings;
  std::vector<std::string> elements{"head", "torso", "legs", "feet"};
  std::vector<std::string> physics{"jump", "speed", "gravity"};
  std::map<std::string, int, std::less<>> player_hp;  // last seen health
  std::map<std::string, Record, std::less<>> def;
  std::map<std::string, Textures, std::less<>> textures;
  std::string default_skin = "character";
  double timer = 0;  // of the armor check
  // Players whose "<name>_armor" this package made at their last join.
  std::map<std::string, bool, std::less<>> own_mirror;
  // Pending death steps by job, with what they carry.
  struct Bones {
    engine::Vec3 pos;
    std::string player;
    std::vector<engine::ItemStack> drops;
  };
  std::map<engine::JobId, Bones> pending_bones;
  bool death_handling = false;  // ARMOR_DROP or ARMOR_DESTROY after the files
};
State& state(engine::World& w);

// The name of a player's stand-alone armor inventory.
std::string mirror_name(std::string_view player);

// What get_valid_player answers.
struct ValidPlayer {
  std::string name;
  engine::Inventory* inv = nullptr;
  // The player's "<name>_armor"; nullptr when another owner holds that name, so that nothing
  // of this package writes into it.
  engine::Inventory* armor_inv = nullptr;
  engine::Vec3 pos;
};
// Nothing, after one error line ending in " <tag>", when the player, name, position,
// inventory or stand-alone armor inventory is missing.
std::optional<ValidPlayer> get_valid_player(engine::World& w, engine::ObjectHandle player,
                                            std::string_view tag);

// The armor recompute.
void set_player_armor(engine::World& w, engine::ObjectHandle player);
// The armor check of one player (wear on health loss, heal chance, hot nodes).
void update_armor(engine::World& w, engine::ObjectHandle player);
// Hands skin, armor and wielded-item layers to the player model.
void update_player_visuals(engine::World& w, engine::ObjectHandle player);
// Shows the armor page again when it is the player's current page.
void update_inventory(engine::World& w, engine::ObjectHandle player);
// The skin base name: the skin package's choice, else default_skin.
std::string get_player_skin(engine::World& w, std::string_view name);
// Throws the stack at pos, upward at 5 with a random sideways push of -1..1.
void drop_armor(engine::World& w, engine::Vec3 pos, const engine::ItemStack& stack);

// A piece's overlay and preview textures from its item name.
std::string overlay_texture(std::string_view item);
std::string preview_texture(std::string_view item);
// The material of a piece: the text after the last "_" following the colon ("" if none).
std::string material_of(std::string_view item);

inline constexpr const char* model_name = "ferrovel_character.b3d";
inline constexpr const char* transparent = "ferrovel_trans.png";

// Units, in load order.
void load_settings(engine::Loader& l);
void load_armor(engine::Loader& l);
void load_inventory(engine::Loader& l);
void load_pieces(engine::Loader& l);

}  // namespace armor
