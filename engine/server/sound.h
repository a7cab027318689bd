#pragma once
// What is played where: sounds with their hearing parameters, and particles with their
// spawners. The engine records them for the clients; a sound name without a file is fine.
#include <optional>
#include <string>

#include "engine/core/vec.h"
#include "engine/objects/object_handle.h"

namespace engine {

// Where a sound plays: at pos, on an object (follows it), or for one player only. Nothing
// set: heard everywhere (by to_player only when given).
struct SoundParams {
  std::optional<Vec3> pos;
  ObjectId object = 0;
  std::string to_player;
  double gain = 1, pitch = 1, max_hear_distance = 32;
  bool loop = false;
};

struct ParticleDef {
  Vec3 pos, velocity, acceleration;
  double expirationtime = 1;
  double size = 1;
  bool collisiondetection = false;
  bool collision_removal = false;
  bool vertical = false;
  std::string texture;
  std::string playername;  // "" : everyone
  int glow = 0;
};

struct ParticleSpawnerDef {
  int amount = 1;
  double time = 1;  // seconds it runs; 0 runs until deleted
  Vec3 minpos, maxpos, minvel, maxvel, minacc, maxacc;
  double minexptime = 1, maxexptime = 1;
  double minsize = 1, maxsize = 1;
  bool collisiondetection = false;
  bool collision_removal = false;
  bool vertical = false;
  std::string texture;
  std::string playername;  // "" : everyone
  ObjectId attached = 0;   // positions relative to this object
  int glow = 0;
};

}  // namespace engine
