#pragma once
// Player models: the registry other packages extend, each player's texture layers, and the
// animation chosen from his controls on every step.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/vec.h"
#include "engine/objects/object_handle.h"
#include "engine/server/world.h"

namespace grundel {

struct FrameRange {
  int first = 0, last = 0;
  bool operator==(const FrameRange&) const = default;
};

struct PlayerModel {
  double animation_speed = 30;        // frames per second
  std::vector<std::string> textures;  // default layers: skin, armor, wielded item
  std::map<std::string, FrameRange, std::less<>> animations;
  std::optional<engine::Vec3> visual_size;  // (x, y); 1 x 1 when absent
};

// What the game remembers of a player; each field is empty when not set.
struct PlayerAnimation {
  std::string model;
  std::vector<std::string> textures;
  std::string animation;
};

inline constexpr const char* base_player_model = "character.b3d";
inline constexpr const char* blank_armor_texture = "grundel_armor_blank.png";
inline constexpr const char* blank_wield_texture = "16x_blank.png";

// Stores a model under its file name, replacing an earlier one.
void player_register_model(engine::World& w, const std::string& name, PlayerModel def);
const std::map<std::string, PlayerModel, std::less<>>& registered_player_models(engine::World& w);

PlayerAnimation player_get_animation(engine::World& w, engine::ObjectHandle player);
void player_set_model(engine::World& w, engine::ObjectHandle player, const std::string& model);
// Layer 1 (skin) or layer 2 (armor overlay), then the layers are applied.
void player_set_skin(engine::World& w, engine::ObjectHandle player, const std::string& image);
void player_set_armor_texture(engine::World& w, engine::ObjectHandle player,
                              const std::string& image);
// The whole list; one without layers 2 and 3 is completed with the blank ones (deprecated).
void player_set_textures(engine::World& w, engine::ObjectHandle player,
                         std::vector<std::string> textures);
// Nothing when that animation already runs or the model does not have it.
void player_set_animation(engine::World& w, engine::ObjectHandle player, const std::string& name,
                          std::optional<double> speed = std::nullopt);

// Player name -> true while another package steers the player; the animation step leaves
// such players alone.
std::map<std::string, bool, std::less<>>& player_attached(engine::World& w);

}  // namespace grundel
