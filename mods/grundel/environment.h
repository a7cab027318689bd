#pragma once
// The world rules of the base package: lava cooling, grass cover, cactus and papyrus growth,
// leaf decay with its per-step search budget and trunk cache, and the leaf placement hook.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/content/defs.h"
#include "engine/server/world.h"

namespace grundel {

// Searches for a trunk allowed per second of game time.
inline constexpr int LEAFDECAY_SEARCHES_PER_SECOND = 5000;

struct LeafDecayState {
  struct CacheEntry {
    engine::Pos trunk;         // the trunk (or unloaded cell) the last search found
    engine::content_t leaf{};  // the leaf the entry was made for
  };
  // Leaf position -> what kept it alive last time.
  std::unordered_map<engine::Pos, CacheEntry> leafdecay_trunk_cache;
  bool leafdecay_enable_cache = true;
  // Trunk searches still allowed in the current server step.
  int64_t leafdecay_trunk_find_allow_accumulator = 0;
  // Past this many entries the cache drops entries whose leaf is gone, and is cleared when
  // that does not bring it back under the limit. Dropping only costs a new search.
  std::size_t cache_limit = std::size_t(1) << 18;
};

LeafDecayState& leafdecay_state(engine::World& w);

void cool_lava_flowing(engine::World& w, engine::Pos p);
void cool_lava_source(engine::World& w, engine::Pos p);
// Grow the column standing on that node by one; true when a node was added.
bool grow_cactus(engine::World& w, engine::Pos p, engine::Node node);
bool grow_papyrus(engine::World& w, engine::Pos p, engine::Node node);

// The after-place hook of leaves: marks the placed node as player-made (state byte 1), so it
// never decays.
bool after_place_leaves(engine::World& w, engine::Pos p, engine::ObjectHandle placer,
                        engine::ItemStack& stack, const engine::PointedThing& pointed);

// The single runs of the periodic actions, for callers that drive them directly.
// Whether light reaches through the node: registered, light-carrying and not a liquid.
bool lets_light_through(const engine::World& w, engine::Node n);
void grass_grow_at(engine::World& w, engine::Pos p);
void grass_remove_at(engine::World& w, engine::Pos p);
void leafdecay_visit(engine::World& w, engine::Pos p, engine::Node node);
// The per-step budget: floor(dtime x 5000) searches, replacing what was left.
void leafdecay_budget_step(engine::World& w, double dtime);

}  // namespace grundel
