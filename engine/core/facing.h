#pragma once
// Facing and direction helpers.
// Turning facing 0..3: 0 = +z, 1 = +x, 2 = -z, 3 = -x.
// Full facing 0..23: the turn in value % 4, the axis the node's top points to in value / 4
// (0 y+, 1 z+, 2 z-, 3 x+, 4 x-, 5 y-; 20..23 are upside down).
// Wall-mounted 0..5: 0 ceiling (towards y+), 1 floor (y-), 2 +x, 3 -x, 4 +z, 5 -z.
// Yaw 0 looks to +z and grows counter-clockwise seen from above (pi/2 looks to -x).
#include "engine/core/vec.h"

namespace engine {

// The facing whose front points closest to dir. Horizontal only unless six_directions,
// then a vertical dir gives 8 (up) or 4 (down). Ties prefer z over x, and x or z over y.
// The zero vector gives 0.
int dir_to_facedir(Vec3 dir, bool six_directions = false);
// Where the front of a node with this facing points (facing 0: +z). Out of range: +z.
Pos facedir_to_dir(int facedir);
// Rotates a node-local offset (front +z, top +y) by the facing.
Pos rotate_by_facedir(int facedir, Pos local);
Vec3 rotate_by_facedir(int facedir, Vec3 local);
// Turns the facing a quarter to the right (+z -> +x) keeping the axis.
int facedir_turn(int facedir, int quarters);

// The wall-mounted value for a node placed against the surface that dir points at
// (dir y+ = ceiling). y counts only when strictly dominant; x and z tie to z. Zero: 1.
int dir_to_wallmounted(Vec3 dir);
// Towards the surface the node hangs on. Out of range: y- (floor).
Pos wallmounted_to_dir(int wallmounted);

// In [0, 2*pi); the zero vector (and a vertical one) gives 0.
double dir_to_yaw(Vec3 dir);
// Horizontal unit vector.
Vec3 yaw_to_dir(double yaw);

}  // namespace engine
