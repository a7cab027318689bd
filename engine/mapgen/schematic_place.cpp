/*
 * Maps a schematic's palette names to content ids once, then writes its cells into a map buffer
 * under a quarter-turn rotation. resolve_schematic has to run first, and its result keeps only a
 * pointer, so the schematic must outlive each placement made with it. place_schematic settles the
 * rotation, then the origin, then walks the cells in y, z, x order while drawing from the caller's
 * generator. Written cells get their state byte from turn_state, which uses a table of turned
 * facings built on first use.
 */
#include "engine/mapgen/schematic_place.h"

#include <array>

#include "engine/content/registry.h"
#include "engine/core/facing.h"

namespace engine {

namespace {

// A quarter turn of the world around y: +z -> +x, +x -> -z.
Pos turn_dir(Pos d, int quarters) {
  // The mask wraps the count into 0..3, negatives too: -1 becomes 3. Two quarters take (0,0,1) to
  // (1,0,0) and then to (0,0,-1).
  for (int i = 0; i < (quarters & 3); ++i) d = {d.z, d.y, -d.x};
  return d;
}

// For each full facing and quarter count, the facing whose front and top are the turned
// front and top.
std::array<std::array<uint8_t, 4>, 24> make_facedir_turns() {
  std::array<std::array<uint8_t, 4>, 24> t{};
  for (int f = 0; f < 24; ++f) {
    Pos front = rotate_by_facedir(f, Pos{0, 0, 1});
    Pos top = rotate_by_facedir(f, Pos{0, 1, 0});
    for (int q = 0; q < 4; ++q) {
      Pos tf = turn_dir(front, q), tt = turn_dir(top, q);
      // Falls back to the unturned facing if the search below finds no match.
      t[size_t(f)][size_t(q)] = uint8_t(f);
      for (int g = 0; g < 24; ++g)
        if (rotate_by_facedir(g, Pos{0, 0, 1}) == tf && rotate_by_facedir(g, Pos{0, 1, 0}) == tt) {
          t[size_t(f)][size_t(q)] = uint8_t(g);
          break;
        }
    }
  }
  return t;
}

const std::array<std::array<uint8_t, 4>, 24>& facedir_turns() {
  // Immutable geometry, not world state.
  static const auto table = make_facedir_turns();
  return table;
}

}  // namespace

// Only the direction bits change; the higher bits of the byte are carried over as they are.
uint8_t turn_state(uint8_t state, uint8_t kind, int quarters) {
  quarters &= 3;
  if (quarters == 0 || kind == 0) return state;
  if (kind == 1) {
    // The low five bits can hold up to 31, but the table has 24 rows, so 24..31 must leave before
    // the lookup.
    int f = state & 0x1f;
    if (f >= 24) return state;
    return uint8_t((state & ~0x1f) | facedir_turns()[size_t(f)][size_t(quarters)]);
  }
  int w = state & 0x07;
  if (w < 2 || w > 5) return state;
  // 2 +x, 3 -x, 4 +z, 5 -z
  static constexpr Pos dirs[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  // State 4 is +z, dirs[2]; one quarter makes it (1,0,0), which maps back to 2.
  Pos d = turn_dir(dirs[w - 2], quarters);
  int nw = d.x > 0 ? 2 : d.x < 0 ? 3 : d.z > 0 ? 4 : 5;
  return uint8_t((state & ~0x07) | nw);
}

ResolvedSchematic resolve_schematic(const Schematic& s, const Registry& reg,
                                    const std::vector<std::pair<std::string, std::string>>& repl) {
  ResolvedSchematic rs;
  rs.schematic = &s;
  // An invalid schematic returns with empty ids, so usable() is false and place_schematic writes
  // nothing.
  if (!s.valid()) return rs;
  rs.ids.reserve(s.palette.size());
  for (const auto& raw : s.palette) {
    std::string_view name = raw;
    // The first matching pair wins. Both names also go through reg.resolve, so a pair matches when
    // the two resolve to the same name.
    for (const auto& [from, to] : repl)
      if (from == raw || reg.resolve(from) == reg.resolve(raw)) {
        name = to;
        break;
      }
    content_t id = name == "air" ? CONTENT_AIR : reg.id(name);
    const NodeDef* def = reg.node(name);
    // The entry is still pushed, because ids and turn_kind must keep the palette's indexing.
    if (id == CONTENT_UNKNOWN || !def) id = CONTENT_IGNORE;
    rs.ids.push_back(id);
    uint8_t kind = 0;
    if (def) {
      if (def->paramtype2 == StateUse::facedir || def->paramtype2 == StateUse::colorfacedir)
        kind = 1;
      else if (def->paramtype2 == StateUse::wallmounted ||
               def->paramtype2 == StateUse::colorwallmounted)
        kind = 2;
    }
    rs.turn_kind.push_back(kind);
  }
  return rs;
}

Pos place_schematic(MapBuffer& buf, const VoxelArea& clip, Pos p, const ResolvedSchematic& rs,
                    const SchematicPlacement& pl, PcgRandom& rng,
                    const std::vector<uint8_t>* also_replace) {
  if (!rs.usable()) return p;
  const Schematic& s = *rs.schematic;
  Rotation rot = pl.rotation;
  // Drawn before the size and origin are worked out, since both depend on the turn.
  if (rot == Rotation::random) rot = Rotation(rng.next(0, 3));
  int quarters = int(rot);
  Pos ts = rotated_size(s.size, rot);
  Pos origin = placement_origin(p, ts, pl);
  const VoxelArea& area = buf.area();
  auto& content = buf.content();
  auto& state = buf.state();
  // The turn is affine: the placed position of local (x, y, z) is base + x ex + y ey + z ez.
  const Pos base = origin + rotate_local({0, 0, 0}, s.size, rot);
  // Subtracting the image of the local origin leaves a pure direction. For size (3,1,2) and r90,
  // ex is (0,0,-1), ez is (1,0,0) and base is origin + (0,0,2).
  const Pos ex = rotate_local({1, 0, 0}, s.size, rot) - rotate_local({0, 0, 0}, s.size, rot);
  const Pos ey = rotate_local({0, 1, 0}, s.size, rot) - rotate_local({0, 0, 0}, s.size, rot);
  const Pos ez = rotate_local({0, 0, 1}, s.size, rot) - rotate_local({0, 0, 0}, s.size, rot);
  for (int y = 0; y < s.size.y; ++y) {
    uint8_t lc = s.layer_chance[size_t(y)];
    // 0 and 255 are decided without a draw. A chance of 128 keeps the layer for 128 of the 255
    // possible draws; a dropped layer makes no draws for its cells.
    if (lc < 255 && (lc == 0 || uint32_t(rng.next(1, 255)) > lc)) continue;
    for (int z = 0; z < s.size.z; ++z)
      for (int x = 0; x < s.size.x; ++x) {
        const SchematicCell& c = s.cell(x, y, z);
        if (c.chance == 0) continue;
        if (c.chance < 255 && uint32_t(rng.next(1, 255)) > c.chance) continue;
        content_t id = rs.ids[c.palette];
        // Tested after the chance draw, so a name that places nothing still uses up its draw and
        // later cells come out the same.
        if (id == CONTENT_IGNORE) continue;
        const Pos at{base.x + x * ex.x + y * ey.x + z * ez.x,
                     base.y + x * ex.y + y * ey.y + z * ez.y,
                     base.z + x * ex.z + y * ey.z + z * ez.z};
        if (!clip.contains(at) || !area.contains(at)) continue;
        size_t i = area.index(at);
        content_t cur = content[i];
        // An unforced cell may overwrite air, ignore or a marked content. Ids past the end of
        // also_replace count as unmarked.
        if (!pl.force_placement && !c.force && cur != CONTENT_AIR && cur != CONTENT_IGNORE &&
            !(also_replace && cur < also_replace->size() && (*also_replace)[cur]))
          continue;
        content[i] = id;
        state[i] = turn_state(c.state, rs.turn_kind[c.palette], quarters);
      }
  }
  return origin;
}

}  // namespace engine
