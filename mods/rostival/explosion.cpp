// A creature's small explosion: cells within the radius are cleared, protected ones kept,
// blast handlers called instead of clearing, and flames set where asked.
#include <cmath>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/sound.h"
#include "mods/rostival/mob_inner.h"

namespace pemdrow {

// Works in two passes. Clearing comes first and collects the emptied cells; the flames come after
// it, so they are placed against the ground that is left.
void explosion(engine::World& w, engine::Pos pos, double radius, int fire, int smoke) {
  if (!std::isfinite(radius) || radius < 0) return;
  // Bounds the cube to 33 cells a side however large the radius is.
  const int r = int(std::ceil(std::min(radius, 16.0)));
  std::vector<engine::Pos> cleared;
  for (int dz = -r; dz <= r; ++dz)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        // Cuts the cube to a ball. A radius of 1.5 gives r = 2 and a limit of 2.25, so offset (1,
        // 1, 0) is in with 2 and (1, 1, 1) is out with 3.
        if (double(dx * dx + dy * dy + dz * dz) > radius * radius) continue;
        const engine::Pos p = pos + engine::Pos{dx, dy, dz};
        const std::optional<engine::Node> n = w.get_node_if_loaded(p);
        if (!n || n->content == engine::CONTENT_IGNORE) continue;
        // The empty name is a stranger everywhere: owned ground stays whole.
        if (w.is_protected(p, "")) continue;
        const engine::NodeDef& def = w.def(*n);
        if (def.blast_handler) {
          // The node decides its own fate, and its cell is not listed for flames.
          def.blast_handler(w, p, 1);
          continue;
        }
        // Air was open already but can still hold a flame.
        if (n->content == engine::CONTENT_AIR) {
          cleared.push_back(p);
          continue;
        }
        if (!def.diggable) continue;
        if (w.remove_node(p)) cleared.push_back(p);
      }
  // Does nothing where no package has registered the flame node.
  if (fire != 0 && w.node_def("hobbern:basic_flame")) {
    for (const engine::Pos& p : cleared) {
      const std::optional<engine::Node> below = w.get_node_if_loaded(p - engine::Pos{0, 1, 0});
      if (!below || !w.def(*below).walkable) continue;
      // Looked at again because handlers run in the first pass may have filled the cell since.
      if (w.get_node(p).content == engine::CONTENT_AIR) w.set_node(p, "hobbern:basic_flame");
    }
  }
  if (smoke != 0) {
    const engine::Vec3 c(pos);
    engine::ParticleSpawnerDef s;
    s.amount = 16;
    s.time = 0.5;
    s.minpos = c - engine::Vec3{radius, radius, radius};
    s.maxpos = c + engine::Vec3{radius, radius, radius};
    s.minvel = {-1, 0, -1};
    s.maxvel = {1, 2, 1};
    s.minexptime = 0.5;
    s.maxexptime = 1.5;
    s.minsize = 2;
    s.maxsize = 4;
    s.texture = "pemdrow_smoke.png";
    w.add_particle_spawner(s);
  }
}

}  // namespace pemdrow
