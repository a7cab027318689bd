/*
 * Changes the world node by node as periodic actions visit it: lava beside water hardens, dirt
 * gains or loses its cover, plant columns lengthen, and leaves with no trunk near them decay.
 * load_environment registers these rules together with the step callback that refills the leaf
 * search budget. Leaf decay keeps state between visits: a search spends from the budget, and a
 * trunk it finds goes into a cache that later visits try first.
 */
#include "mods/grundel/environment.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/server/abm.h"
#include "engine/server/sound.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

using engine::Node;
using engine::Pos;
using engine::World;

const Pos up{0, 1, 0};
// Unloaded cells count as trunks, so leaves at the edge of the loaded map stay.
const std::vector<std::string> trunk_or_unloaded{"ignore", "group:tree"};
const std::vector<std::string> water_group{"group:water"};

bool registered(const World& w, Node n) {
  return n.content != engine::CONTENT_IGNORE && !w.registry().is_unknown(n.content);
}

void play_cool_sound(World& w, Pos p) {
  engine::SoundParams sp;
  sp.pos = engine::Vec3(p);
  sp.gain = 0.25;
  sp.max_hear_distance = 16;
  w.sound_play({"grundel_cool_lava"}, sp);
}

// Counts the column of `name` upward from p (at most 4) and sets one more node on top when
// the cell there is air.
bool grow_column(World& w, Pos p, engine::content_t name) {
  int height = 0;
  Node n = w.get_node(p);
  while (n.content == name && height < 4) {
    ++height;
    p += up;
    n = w.get_node(p);
  }
  // A column of 3 with air above passes and becomes 4. Anything else above, an unloaded cell
  // included, stops growth.
  if (height == 4 || n.content != engine::CONTENT_AIR) return false;
  return w.set_node(p, Node{name, 0, 0});
}

void prune_cache(World& w, LeafDecayState& st) {
  auto& cache = st.leafdecay_trunk_cache;
  for (auto it = cache.begin(); it != cache.end();) {
    std::optional<Node> n = w.get_node_if_loaded(it->first);
    if (!n || n->content != it->second.leaf)
      it = cache.erase(it);
    else
      ++it;
  }
  // Clearing above half the limit leaves room for many new entries before the next full scan. With
  // a limit of 8, four survivors are kept, while five lead to a clear.
  if (cache.size() > st.cache_limit / 2) cache.clear();
}

// The new entry is stored before the size is checked, so pruning can discard it as well.
void remember_trunk(World& w, LeafDecayState& st, Pos leaf, Node node, Pos trunk) {
  st.leafdecay_trunk_cache[leaf] = {trunk, node.content};
  if (st.leafdecay_trunk_cache.size() > st.cache_limit) prune_cache(w, st);
}

void decay(World& w, Pos p, Node node) {
  const engine::NodeDef& def = w.def(node);
  const bool drops_itself = engine::group_of(def.groups, "leafdecay_drop") > 0;
  const std::string& own_name = w.node_name(node);
  for (const engine::ItemStack& item : w.drops_of(node, "")) {
    if (item.empty()) continue;
    // A drop named like the node itself is skipped unless the node has a positive leafdecay_drop
    // group; other drops, such as saplings, are still thrown.
    if (item.name() == own_name && !drops_itself) continue;
    engine::Random& r = w.random();
    const double dx = r.next_double() - 0.5, dy = r.next_double() - 0.5, dz = r.next_double() - 0.5;
    w.throw_item(engine::Vec3(p) + engine::Vec3{dx, dy, dz}, item);
  }
  w.remove_node(p);
  w.check_for_falling(p);
}

}  // namespace

LeafDecayState& leafdecay_state(World& w) {
  return w.package_state<LeafDecayState>();
}

void cool_lava_flowing(World& w, Pos p) {
  w.set_node(p, "grundel:stone");
  play_cool_sound(w, p);
}

void cool_lava_source(World& w, Pos p) {
  w.set_node(p, "grundel:obsidian");
  play_cool_sound(w, p);
}

bool grow_cactus(World& w, Pos p, Node node) {
  if (node.state >= 4) return false;  // lies on its side
  // This also rules out the upper nodes of a column, since what lies below them is cactus and not
  // sand.
  if (w.item_group(w.node_name(w.get_node(p - up)), "sand") == 0) return false;
  return grow_column(w, p, w.content_id("grundel:cactus"));
}

bool grow_papyrus(World& w, Pos p, Node) {
  const Pos below = p - up;
  const std::string& ground = w.node_name(w.get_node(below));
  if (ground != "grundel:dirt_with_grass" && ground != "grundel:dirt") return false;
  // The distance is measured from the ground node, not the plant: water 3 nodes away along x is
  // enough, 4 is too far.
  if (!w.find_node_near(below, 3, water_group)) return false;
  return grow_column(w, p, w.content_id("grundel:papyrus"));
}

bool after_place_leaves(World& w, Pos p, engine::ObjectHandle, engine::ItemStack&,
                        const engine::PointedThing&) {
  std::optional<Node> n = w.get_node_if_loaded(p);
  if (n) {
    n->state = 1;
    w.swap_node(p, *n);
  }
  return false;
}

bool lets_light_through(const World& w, Node n) {
  if (!registered(w, n)) return false;
  const engine::NodeDef& d = w.def(n);
  // Liquids are excluded even when they carry light, so water above dirt blocks growth and counts
  // as cover for removal.
  return (d.sunlight_propagates || d.carries_light) && d.liquidtype == engine::LiquidType::none;
}

void grass_grow_at(World& w, Pos p) {
  const Pos above = p + up;
  const Node a = w.get_node(above);
  if (!lets_light_through(w, a)) return;
  // A missing light value counts as 0. Light 12 is too dark, 13 is enough.
  if (w.light_at(above).value_or(0) < 13) return;
  w.set_node(
      p, w.node_name(a) == "grundel:snow" ? "grundel:dirt_with_snow" : "grundel:dirt_with_grass");
}

void grass_remove_at(World& w, Pos p) {
  const Node a = w.get_node(p + up);
  // lets_light_through is also false for unloaded and unknown nodes, so without the first test
  // grass at the edge of the loaded map would turn to dirt.
  if (!registered(w, a) || lets_light_through(w, a)) return;
  w.set_node(p, "grundel:dirt");
}

// Tests run from cheap to costly: group, state byte, cached trunk, then a search paid from the
// budget. A leaf met with no budget left stays until a later visit.
void leafdecay_visit(World& w, Pos p, Node node) {
  const int d = engine::group_of(w.def(node).groups, "leafdecay");
  if (d <= 0) return;
  if (node.state != 0) return;  // placed by a player
  LeafDecayState& st = leafdecay_state(w);
  if (st.leafdecay_enable_cache) {
    auto it = st.leafdecay_trunk_cache.find(p);
    if (it != st.leafdecay_trunk_cache.end()) {
      // The cached trunk may have been dug since, so its cell is read again. If it no longer holds
      // a trunk, the visit goes on to a search, because another one may be in range.
      const Node t = w.get_node(it->second.trunk);
      if (t.content == engine::CONTENT_IGNORE || engine::group_of(w.def(t).groups, "tree") > 0)
        return;
      st.leafdecay_trunk_cache.erase(it);
    }
  }
  if (st.leafdecay_trunk_find_allow_accumulator <= 0) return;
  --st.leafdecay_trunk_find_allow_accumulator;
  // The group value doubles as the search radius.
  if (std::optional<Pos> trunk = w.find_node_near(p, d, trunk_or_unloaded)) {
    if (st.leafdecay_enable_cache) remember_trunk(w, st, p, node, *trunk);
    return;
  }
  decay(w, p, node);
}

void leafdecay_budget_step(World& w, double dtime) {
  const double budget = std::floor(dtime * LEAFDECAY_SEARCHES_PER_SECOND);
  // A step of 0.05 gives 250 and 0.00019 gives floor(0.95) = 0. Negative, infinite and NaN values
  // give 0, and the cap is applied before the cast so that the result fits.
  leafdecay_state(w).leafdecay_trunk_find_allow_accumulator =
      std::isfinite(budget) && budget > 0 ? int64_t(std::min(budget, 1e9)) : 0;
}

void load_environment(engine::Loader& l) {
  auto abm = [&](const char* label, std::vector<std::string> nodes,
                 std::vector<std::string> neighbors, double interval, int chance, auto fn) {
    engine::AbmDef d;
    d.label = label;
    d.nodenames = std::move(nodes);
    d.neighbors = std::move(neighbors);
    d.interval = interval;
    d.chance = chance;
    d.action = [fn](World& w, Pos p, Node n, int, int) { fn(w, p, n); };
    l.register_abm(std::move(d));
  };

  abm("Cool flowing lava", {"grundel:lava_flowing"}, {"group:water"}, 1, 2,
      [](World& w, Pos p, Node) { cool_lava_flowing(w, p); });
  abm("Cool lava source", {"grundel:lava_source"}, {"group:water"}, 1, 2,
      [](World& w, Pos p, Node) { cool_lava_source(w, p); });
  abm("Grass growth", {"grundel:dirt"}, {}, 2, 200,
      [](World& w, Pos p, Node) { grass_grow_at(w, p); });
  // Snow-covered dirt is not listed, so it keeps its cover under any node.
  abm("Grass removal", {"grundel:dirt_with_grass", "grundel:dirt_with_dry_grass"}, {}, 2, 20,
      [](World& w, Pos p, Node) { grass_remove_at(w, p); });
  abm("Grow cactus", {"grundel:cactus"}, {"group:sand"}, 50, 20,
      [](World& w, Pos p, Node n) { grow_cactus(w, p, n); });
  abm("Grow papyrus", {"grundel:papyrus"},
      {"grundel:dirt", "grundel:dirt_with_grass", "grundel:sand"}, 50, 20,
      [](World& w, Pos p, Node n) { grow_papyrus(w, p, n); });
  abm("Leaf decay", {"group:leafdecay"}, {"air", "group:liquid"}, 2, 5,
      [](World& w, Pos p, Node n) { leafdecay_visit(w, p, n); });

  l.register_globalstep(leafdecay_budget_step);
}

}  // namespace grundel
