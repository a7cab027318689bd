#pragma once
// What an object looks like and how it moves: the properties an entity type starts with and
// that the game changes at run time, plus the player-only control and physics records.
#include <string>
#include <vector>

#include "engine/core/vec.h"

namespace engine {

struct ObjectProperties {
  // What the object step reads comes first.
  // Physical objects collide with the collision boxes of walkable nodes.
  bool physical = false;
  // Physical objects with this set also collide with other such objects.
  bool collide_with_objects = true;
  // Turn the yaw towards the horizontal velocity, with this offset in degrees.
  bool automatic_face_movement_dir = false;
  // Saved with its block when the block unloads; otherwise it vanishes then.
  bool static_save = true;
  bool pointable = true;
  bool is_visible = true;
  bool makes_footstep_sound = false;
  // Turning speed about the vertical axis, radians per second (0: none).
  double automatic_rotate = 0;
  double automatic_face_movement_dir_offset = 0;
  double automatic_face_movement_max_rotation_per_sec = -1;  // degrees; negative: instant
  // Heights a physical object climbs without jumping.
  double stepheight = 0;
  Aabb collisionbox{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};  // relative to the position
  Aabb selectionbox{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};
  int hp_max = 10;
  int breath_max = 0;
  // "cube", "sprite", "upright_sprite", "mesh", "wielditem", "item".
  std::string visual = "cube";
  std::string mesh;
  std::vector<std::string> textures;
  std::vector<std::string> colors;
  Vec3 visual_size{1, 1, 1};
  int glow = 0;
  std::string nametag;
  std::string nametag_color;  // "" or a colour text such as "#FFFFFF"
  std::string infotext;       // hover text
  std::string wield_item;
  bool backface_culling = true;
  bool shaded = true;
  std::string damage_texture_modifier = "^[brighten";
  std::string use_texture_alpha;
  // Sprite sheets: frames across and down, and the starting frame.
  int spritediv_x = 1, spritediv_y = 1;
  int initial_sprite_basepos_x = 0, initial_sprite_basepos_y = 0;
  double eye_height = 1.625;
  bool show_on_minimap = false;

  bool operator==(const ObjectProperties&) const = default;
};

struct PlayerControls {
  bool up = false, down = false, left = false, right = false;
  bool jump = false, aux1 = false, sneak = false;
  bool dig = false, place = false, zoom = false;
  bool operator==(const PlayerControls&) const = default;
};

struct PhysicsOverride {
  double speed = 1, jump = 1, gravity = 1;
  bool sneak = true, sneak_glitch = false, new_move = true;
  bool operator==(const PhysicsOverride&) const = default;
};

}  // namespace engine
