/*
 * Turns saplings into trees by two routes. The periodic action registered at load hands each
 * sapling to grow_sapling, which tests soil and light, logs, and picks a builder by node name. In
 * a "v6" world three kinds are built by code: a box of the map is read into a TreeBuffer, trunk,
 * leaves and snow are decided there cell by cell, and one write at the end puts the result back.
 * The other cases place a schematic file. The code builders draw from the world's random source,
 * so the order of draws is part of a tree's shape.
 */
#include "mods/grundel/trees.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/content/groups.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/map/map_buffer.h"
#include "engine/mapgen/schematic.h"
#include "engine/server/abm.h"
#include "mods/grundel/mapgen.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

using engine::CONTENT_AIR;
using engine::CONTENT_IGNORE;
using engine::content_t;
using engine::Pos;

// CONTENT_IGNORE counts as empty because TreeBuffer::get returns it for cells outside the box.
// Such a cell passes this test, and the set that follows then drops the write.
bool empty_cell(content_t c) {
  return c == CONTENT_AIR || c == CONTENT_IGNORE;
}

// Code-built trees change only contents: leaves keep the cell's state byte (0 for air), so
// they decay like generated ones.
class TreeBuffer {
 public:
  TreeBuffer(engine::World& w, Pos a, Pos b) : w_(w), buf_(w.read_buffer(a, b)) {}
  content_t get(Pos p) const {
    return buf_.area().contains(p) ? buf_.content()[buf_.area().index(p)] : CONTENT_IGNORE;
  }
  void set(Pos p, content_t c) {
    if (buf_.area().contains(p)) buf_.content()[buf_.area().index(p)] = c;
  }
  // Nothing reaches the map before this call, so a builder that leaves early changes nothing.
  void write() { w_.write_buffer(buf_); }

 private:
  engine::World& w_;
  engine::MapBuffer buf_;
};

// With apples false the apple id is not read, so a kind without fruit can pass any id there.
struct LeafIds {
  content_t leaves, apple;
  bool apples;
};

// Fills empty cells only, so walls, trunk and earlier leaves stay. Where clusters overlap, a
// filled cell is not rolled again, which keeps the apple share at one in eight.
void put_leaf(engine::World& w, TreeBuffer& buf, Pos p, const LeafIds& ids) {
  if (!empty_cell(buf.get(p))) return;
  if (ids.apples && w.random().next_int(1, 8) == 1)
    buf.set(p, ids.apple);
  else
    buf.set(p, ids.leaves);
}

// The trunk takes height cells from pos upward, then comes a solid 3 x 3 core around its top, then
// random 2 x 2 x 2 clusters. The trunk must come first, since put_leaf would otherwise fill its
// cells.
void add_trunk_and_leaves(engine::World& w, TreeBuffer& buf, Pos pos, content_t tree,
                          const LeafIds& ids, int height, int size, int clusters) {
  engine::Random& r = w.random();
  // The base is set without a test because the sapling still stands there and is not an empty
  // cell.
  buf.set(pos, tree);
  for (int dy = 1; dy < height; ++dy) {
    Pos p = pos + Pos{0, dy, 0};
    content_t c = buf.get(p);
    // A foreign block in the column is skipped, not a stop: the trunk goes on above it.
    if (empty_cell(c) || c == ids.leaves) buf.set(p, tree);
  }
  for (int z = pos.z - 1; z <= pos.z + 1; ++z)
    for (int y = pos.y + height - size; y <= pos.y + height + 1; ++y)
      for (int x = pos.x - 1; x <= pos.x + 1; ++x) put_leaf(w, buf, {x, y, z}, ids);
  // Corners run from -size to size - 1 and each cluster is two cells wide, so leaves stay within
  // size of the trunk. For size 2 that is -2 to 2, and at most height + 1 up, just the box
  // grow_tree reads.
  for (int i = 0; i < clusters; ++i) {
    const auto cx = int32_t(pos.x + r.next_int(-size, size - 1));
    const auto cy = int32_t(pos.y + height + r.next_int(-size, 0));
    const auto cz = int32_t(pos.z + r.next_int(-size, size - 1));
    for (int z = cz; z <= cz + 1; ++z)
      for (int y = cy; y <= cy + 1; ++y)
        for (int x = cx; x <= cx + 1; ++x) put_leaf(w, buf, {x, y, z}, ids);
  }
}

struct PineIds {
  content_t needles, snow;
};

// Needles may replace snow, because an upper layer can fall on snow laid over the layer below it.
void needle_rule(TreeBuffer& buf, Pos p, const PineIds& ids) {
  content_t c = buf.get(p);
  if (empty_cell(c) || c == ids.snow) buf.set(p, ids.needles);
}

void snow_rule(TreeBuffer& buf, Pos p, const PineIds& ids) {
  if (empty_cell(buf.get(p))) buf.set(p, ids.snow);
}

// A square of needles of half-width d at height y, each cell with chance 0.95 - 0.05 d.
void pine_layer(engine::World& w, TreeBuffer& buf, Pos pos, int y, int d, bool snowy,
                const PineIds& ids) {
  // The widest layer, d = 3, gets 0.80 and d = 1 gets 0.90, so squares thin out as they widen.
  const double chance = 0.95 - 0.05 * d;
  for (int z = pos.z - d; z <= pos.z + d; ++z)
    for (int x = pos.x - d; x <= pos.x + d; ++x) {
      // A cell that fails the draw gets neither needles nor snow.
      if (w.random().next_double() >= chance) continue;
      needle_rule(buf, {x, y, z}, ids);
      if (snowy) snow_rule(buf, {x, y + 1, z}, ids);
    }
}

// The offset leads from the sapling to the schematic's corner. With {-2, -1, -2} the schematic
// cell {2, 1, 2} lands on pos and layer 0 on the soil. Without a schematic the call returns and
// the sapling stays.
void place_tree_schematic(engine::World& w, Pos pos, const char* file, Pos offset,
                          engine::Rotation turn) {
  auto s = w.schematic(schematic_path(w, file));
  if (!s) return;
  engine::SchematicPlacement pl;
  pl.rotation = turn;
  w.place_schematic(pos + offset, *s, pl);
}

void log_growth(engine::World& w, const char* what, Pos pos) {
  w.log().action(std::string(what) + " grows into a tree at " + engine::pos_to_string(pos));
}

}  // namespace

void grow_tree(engine::World& w, Pos pos, bool is_apple_tree, bool deprecated) {
  if (deprecated) throw std::runtime_error("Deprecated use of grundel.grow_tree");
  const int height = int(w.random().next_int(4, 5));
  TreeBuffer buf(w, pos + Pos{-2, 0, -2}, pos + Pos{2, height + 1, 2});
  const LeafIds ids{w.content_id("grundel:leaves"), w.content_id("grundel:apple"), is_apple_tree};
  add_trunk_and_leaves(w, buf, pos, w.content_id("grundel:tree"), ids, height, 2, 8);
  buf.write();
}

void grow_jungle_tree(engine::World& w, Pos pos, bool deprecated) {
  if (deprecated) throw std::runtime_error("Deprecated use of grundel.grow_jungle_tree");
  engine::Random& r = w.random();
  const int height = int(r.next_int(8, 12));
  // The box starts one cell below pos because roots may go down into gaps under the sapling's
  // level.
  TreeBuffer buf(w, pos + Pos{-3, -1, -3}, pos + Pos{3, height + 1, 3});
  const content_t tree = w.content_id("grundel:jungletree");
  const LeafIds ids{w.content_id("grundel:jungleleaves"), CONTENT_AIR, false};
  add_trunk_and_leaves(w, buf, pos, tree, ids, height, 3, 30);
  for (int z = pos.z - 1; z <= pos.z + 1; ++z)
    for (int x = pos.x - 1; x <= pos.x + 1; ++x) {
      // Two of the three values pass, so about two thirds of the cells try for a root: first
      // below, and at the sapling's level only if the cell below is taken.
      if (r.next_int(1, 3) < 2) continue;
      Pos below{x, pos.y - 1, z}, level{x, pos.y, z};
      if (empty_cell(buf.get(below)))
        buf.set(below, tree);
      else if (empty_cell(buf.get(level)))
        buf.set(level, tree);
    }
  buf.write();
}

void grow_pine_tree(engine::World& w, Pos pos) {
  engine::Random& r = w.random();
  // top is the y of the highest trunk cell, so the trunk has 10 to 14 cells. Needles reach top + 2
  // and snow top + 3, which sets the box's upper edge.
  const int top = pos.y + int(r.next_int(9, 13));
  TreeBuffer buf(w, pos + Pos{-3, -1, -3}, {pos.x + 3, top + 3, pos.z + 3});
  const PineIds ids{w.content_id("grundel:pine_needles"), w.content_id("grundel:snow")};
  const content_t trunk = w.content_id("grundel:pine_tree");

  const content_t snowblock = w.content_id("grundel:snowblock");
  const content_t dirt_snow = w.content_id("grundel:dirt_with_snow");
  bool snowy = false;
  // One snowy cell among the 27 around the sapling is enough, and all three loops stop at it.
  for (int z = pos.z - 1; z <= pos.z + 1 && !snowy; ++z)
    for (int y = pos.y - 1; y <= pos.y + 1 && !snowy; ++y)
      for (int x = pos.x - 1; x <= pos.x + 1 && !snowy; ++x) {
        content_t c = buf.get({x, y, z});
        snowy = c == ids.snow || c == snowblock || c == dirt_snow;
      }

  // d = 3 lies at top - 1, d = 2 at top and d = 1 at top + 1.
  for (int d = 3; d >= 1; --d) pine_layer(w, buf, pos, top + 2 - d, d, snowy, ids);

  needle_rule(buf, {pos.x, top + 1, pos.z}, ids);
  needle_rule(buf, {pos.x, top + 2, pos.z}, ids);
  if (snowy) snow_rule(buf, {pos.x, top + 3, pos.z}, ids);

  // Starts at the lowest height a branch can draw. It ends at top - 6 or top - 5, so the two
  // layers above end at top - 3 at the highest and leave top - 2 free of needles.
  int highest = top - 6;
  for (int i = 0; i < 20; ++i) {
    const auto xi = int32_t(pos.x + r.next_int(-3, 2));
    const auto yi = int32_t(top + r.next_int(-6, -5));
    const auto zi = int32_t(pos.z + r.next_int(-3, 2));
    highest = std::max(highest, yi);
    for (int z = zi; z <= zi + 1; ++z)
      for (int x = xi; x <= xi + 1; ++x) {
        needle_rule(buf, {x, yi, z}, ids);
        if (snowy) snow_rule(buf, {x, yi + 1, z}, ids);
      }
  }
  pine_layer(w, buf, pos, highest + 1, 2, snowy, ids);
  pine_layer(w, buf, pos, highest + 2, 1, snowy, ids);

  // Here the trunk comes last, so it has to replace needles and snow in its column. Other blocks
  // there stay.
  buf.set(pos, trunk);
  for (int y = pos.y + 1; y <= top; ++y) {
    Pos p{pos.x, y, pos.z};
    content_t c = buf.get(p);
    if (empty_cell(c) || c == ids.needles || c == ids.snow) buf.set(p, trunk);
  }
  buf.write();
}

void grow_new_apple_tree(engine::World& w, Pos pos) {
  place_tree_schematic(w, pos, "apple_tree_from_sapling.vxm", {-2, -1, -2}, engine::Rotation::r0);
}

void grow_new_jungle_tree(engine::World& w, Pos pos) {
  place_tree_schematic(w, pos, "jungle_tree_from_sapling.vxm", {-2, -1, -2}, engine::Rotation::r0);
}

void grow_new_pine_tree(engine::World& w, Pos pos) {
  place_tree_schematic(w, pos, "pine_tree_from_sapling.vxm", {-2, -1, -2}, engine::Rotation::r0);
}

void grow_new_acacia_tree(engine::World& w, Pos pos) {
  place_tree_schematic(w, pos, "acacia_tree_from_sapling.vxm", {-4, -1, -4},
                       engine::Rotation::random);
}

void grow_new_birch_tree(engine::World& w, Pos pos) {
  place_tree_schematic(w, pos, "birch_tree_from_sapling.vxm", {-2, -1, -2}, engine::Rotation::r0);
}

bool can_grow(engine::World& w, Pos pos) {
  auto below = w.get_node_if_loaded(pos + Pos{0, -1, 0});
  if (!below || engine::group_of(w.def(*below).groups, "soil") == 0) return false;
  // A cell with no light value refuses growth just as a dark one does.
  auto light = w.light_at(pos);
  return light && *light >= sapling_min_light;
}

// The kind is taken from the node argument, not read again from the map, so callers must pass what
// stands at pos. Other names do nothing.
void grow_sapling(engine::World& w, Pos pos, engine::Node node) {
  if (!can_grow(w, pos)) return;
  const bool v6 = w.mapgen_name() == "v6";
  const std::string& name = w.node_name(node);
  if (name == "grundel:sapling") {
    log_growth(w, "A sapling", pos);
    if (v6)
      grow_tree(w, pos, w.random().next_int(1, 4) == 1);
    else
      grow_new_apple_tree(w, pos);
  } else if (name == "grundel:junglesapling") {
    log_growth(w, "A jungle sapling", pos);
    if (v6)
      grow_jungle_tree(w, pos);
    else
      grow_new_jungle_tree(w, pos);
  } else if (name == "grundel:pine_sapling") {
    log_growth(w, "A pine sapling", pos);
    if (v6)
      grow_pine_tree(w, pos);
    else
      grow_new_pine_tree(w, pos);
  } else if (name == "grundel:acacia_sapling") {
    log_growth(w, "An acacia sapling", pos);
    // Acacia and birch have no code-built form, so they use their schematics under "v6" too.
    grow_new_acacia_tree(w, pos);
  } else if (name == "grundel:birch_sapling") {
    log_growth(w, "An birch sapling", pos);
    grow_new_birch_tree(w, pos);
  }
}

void load_trees(engine::Loader& l) {
  engine::AbmDef abm;
  abm.label = "grundel:grow_sapling";
  // Each name here needs its branch in grow_sapling, or the action would run on that node without
  // effect.
  abm.nodenames = {"grundel:sapling", "grundel:junglesapling", "grundel:pine_sapling",
                   "grundel:acacia_sapling", "grundel:birch_sapling"};
  abm.interval = 10;
  abm.chance = 50;
  abm.action = [](engine::World& w, Pos pos, engine::Node node, int, int) {
    grow_sapling(w, pos, node);
  };
  l.register_abm(std::move(abm));
}

}  // namespace grundel
