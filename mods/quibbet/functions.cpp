/*
 * Registers rail nodes and works out where a cart goes on them. get_rail_direction chooses one
 * step from a node, and pathfinder repeats that step, feeding each direction and switch value into
 * the next, to tell whether a position lies further along the track. Both compare nodes by their
 * connect_to_raillike number. No state is kept here: the switch value travels through arguments
 * and results, seating goes into the player model's table and boosts into node metadata.
 */
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/content/groups.h"
#include "engine/core/strings.h"
#include "engine/inventory/metadata.h"
#include "mods/grundel/player.h"
#include "mods/quibbet/quibbet.h"

namespace quibbet {

namespace {

using engine::Pos;
using engine::Vec3;

constexpr Pos kUp{0, 1, 0};

int raillike_at(const engine::World& w, Pos p) {
  return engine::group_of(w.def(w.get_node(p)).groups, "connect_to_raillike");
}

// The horizontal main axis of a heading; zero when it has none.
Pos horizontal_axis(Pos h) {
  // A tie goes to x, and y is ignored: the slope heading (1, 1, 0) gives (1, 0, 0), while (-1, 0,
  // 2) gives (0, 0, 1).
  if (h.x != 0 && std::abs(h.x) >= std::abs(h.z)) return {h.x > 0 ? 1 : -1, 0, 0};
  if (h.z != 0) return {0, 0, h.z > 0 ? 1 : -1};
  return {};
}

}  // namespace

void register_rail(engine::Loader& l, std::string name, engine::NodeDef def) {
  // The fields from here on replace whatever the caller put into def.
  def.drawtype = "raillike";
  if (!def.tiles.empty()) def.inventory_image = def.wield_image = def.tiles.front();
  def.carries_light = true;
  def.sunlight_propagates = true;
  def.walkable = false;
  def.is_ground_content = false;
  def.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // A slab one sixteenth of a node high, from -0.5 to -0.4375.
  def.selection_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, -0.5 + 1.0 / 16, 0.5}}};
  l.register_node(std::move(name), std::move(def));
}

bool is_rail(const engine::World& w, Pos p) {
  return engine::group_of(w.def(w.get_node(p)).groups, "rail") != 0;
}

bool is_rail_of(const engine::World& w, Pos p, int railtype) {
  // A node without the group reads as 0, so without the first test a type of 0 would match bare
  // ground.
  return railtype != 0 && raillike_at(w, p) == railtype;
}

RailWay get_rail_direction(const engine::World& w, Vec3 pos, Pos heading,
                           const engine::PlayerControls* controls, int old_switch, int railtype) {
  const Pos p = engine::round_to_node(pos);
  const Pos dir = horizontal_axis(heading);
  if (dir == Pos{}) return {};
  auto rail = [&](Pos q) { return is_rail_of(w, q, railtype); };
  // A key held now is remembered for the next node unless this node used it.
  const int key = controls && controls->left ? 1 : controls && controls->right ? 2 : 0;
  // Going on in line comes before any turn, and level before up before down, so a key cannot leave
  // the line where it continues. A switch remembered from before is dropped here unless the key is
  // still held.
  if (rail(p + dir)) return {dir, key};
  if (rail(p + dir + kUp)) return {dir + kUp, key};
  if (rail(p + dir - kUp)) return {dir - kUp, key};
  // Quarter turns of dir: for (1, 0, 0) left is (0, 0, 1) and right is (0, 0, -1).
  const Pos left{-dir.z, 0, dir.x}, right{dir.z, 0, -dir.x};
  const int want = key != 0 ? key : old_switch;
  const bool has_left = rail(p + left), has_right = rail(p + right);
  if (want == 2 && has_right) return {right, 0};
  // Also the fallback when right was wanted but is not there. A key that did not decide the turn
  // is handed on: a left key at a right-only curve returns right with switch 1.
  if (has_left) return {left, want == 1 ? 0 : key};
  if (has_right) return {right, want == 2 ? 0 : key};
  return {};
}

bool pathfinder(const engine::World& w, Vec3 pos, Vec3 expected, Pos old_dir,
                const engine::PlayerControls* controls, int old_switch, int railtype) {
  const Pos target = engine::round_to_node(pos);
  Pos at = engine::round_to_node(expected);
  if (at == target) return true;
  // Every node of the way changes the position by one along an axis (two on a slope), so a
  // way to the target is never longer than the distance in nodes.
  const Pos d = target - at;
  // From (4, 1, 0) to (6, 1, 3) this allows 2 + 0 + 3 + 1 = 6 steps, and the way round the curve
  // takes 5. The bound also ends the walk on a closed loop of track, and 64 caps it for distant
  // targets.
  const int limit = std::min(64, std::abs(d.x) + std::abs(d.y) + std::abs(d.z) + 1);
  Pos dir = old_dir;
  int sw = old_switch;
  for (int i = 0; i < limit; ++i) {
    const RailWay way = get_rail_direction(w, Vec3(at), dir, controls, sw, railtype);
    if (way.dir == Pos{}) return false;
    at += way.dir;
    dir = way.dir;
    sw = way.switch_value;
    if (at == target) return true;
  }
  return false;
}

Pos velocity_to_dir(Vec3 v) {
  const double ax = std::abs(v.x), ay = std::abs(v.y), az = std::abs(v.z);
  // (0.2, -1, 0.3) is vertical, as 1 > 0.6; (2, 2, 0) is not, as 2 > 4 fails, and goes along x.
  if (ay > 2 * std::max(ax, az)) return {0, get_sign(v.y), 0};
  if (ax > 0 && ax >= az) return {get_sign(v.x), 0, 0};
  if (az > 0) return {0, 0, get_sign(v.z)};
  return {};
}

int get_sign(double n) {
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}

void manage_attachment(engine::World& w, engine::ObjectHandle player, bool seat,
                       engine::ObjectHandle cart) {
  if (!player.valid()) return;
  const std::string name = player.player_name();
  // Seating with an invalid cart falls through to the detach below.
  if (seat && cart.valid()) {
    player.set_attach(cart, "", SEAT_OFFSET, {});
    // An object without a player name is still attached, but gets no entry in the table and no
    // animation.
    if (!name.empty()) {
      grundel::player_attached(w)[name] = true;
      grundel::player_set_animation(w, player, "sit");
    }
    return;
  }
  player.set_detach();
  if (!name.empty()) grundel::player_attached(w)[name] = false;
}

void boost_rail(engine::World& w, Pos p, double amount) {
  // The factor is stored as text, 0.5 as "0.5"; a null meta leaves the world unchanged.
  if (engine::NodeMeta* m = w.meta(p))
    m->set_string(std::string(ACCELERATION_KEY), engine::number_to_string(amount));
}

}  // namespace quibbet
