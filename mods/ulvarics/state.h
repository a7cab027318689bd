#pragma once
// The signal package's per-world state and the helpers its units share. Not for other packages.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/content/node.h"
#include "engine/map/map_buffer.h"
#include "mods/ulvarics/ulvarics.h"

namespace ulvaric {

// What the hot paths need of a node's record, by content id.
struct Compiled {
  const SignalRecord* rec = nullptr;
  bool receptor_on = false, receptor_off = false;
  bool has_on = false, has_off = false, has_change = false;
  // Single-state conductors: their state and the variant they turn into (IGNORE: none).
  bool cond_on = false, cond_off = false;
  engine::content_t on_id = engine::CONTENT_IGNORE, off_id = engine::CONTENT_IGNORE;
  // Multi-state conductors: the own state number (-1: missing from `states`) and the ids of
  // `states` (IGNORE where a name is not a node).
  bool multi = false;
  int number = -1;
  std::vector<engine::content_t> state_ids;

  // Effectors with listed rules (not a function): each rule's table form as a link and as the
  // key of a change, made once, so that reaching an effector builds no tables.
  const RuleList* effector_rules = nullptr;
  std::vector<engine::Value> link_values, change_keys;

  const Receptor* receptor() const { return rec && rec->receptor ? &*rec->receptor : nullptr; }
  const Effector* effector() const { return rec && rec->effector ? &*rec->effector : nullptr; }
  const Conductor* conductor() const { return rec && rec->conductor ? &*rec->conductor : nullptr; }
};

// One map block of an open transaction.
struct CacheEntry {
  int64_t key = 0;
  engine::MapBuffer buf;
  bool dirty = false;
};

struct Cache {
  std::vector<CacheEntry> entries;
  size_t used = 0;  // entries[0, used) belong to the open transaction; the rest are spare
  std::unordered_map<int64_t, size_t> by_key;
  size_t last = SIZE_MAX;  // the entry read last
};

struct State {
  State();

  Presets presets;
  Queue queue;
  double uptime = 0;
  double resumetime = 4;

  // Records by content id, built once the registry is frozen.
  std::vector<Compiled> records;
  bool records_built = false;
  Compiled none;
  std::deque<Compiled> load_records;  // entries handed out while packages load

  bool vm_active = false;
  Cache cache;

  std::map<std::string, HookFn, std::less<>> hooks;

  std::unordered_map<int64_t, double> heat;
  double overheat_max = 20, cooldown_time = 2, cooldown_granularity = 0.5;
  double cooldown_timer = 0;

  std::set<std::string, std::less<>> warned_settings;
};

State& state_of(engine::World& w);

// The hot paths take the state once and hand it on: finding it is a lookup by type.

// The record entry of a content id (an empty one for nodes without a record).
const Compiled& compiled(engine::World& w, State& st, engine::content_t id);
inline const Compiled& compiled(engine::World& w, State& st, engine::Node n) {
  return compiled(w, st, n.content);
}
inline const Compiled& compiled(engine::World& w, engine::Node n) {
  return compiled(w, state_of(w), n.content);
}

// A part's rules for a node: the stored list, `scratch` filled by the function, or `default`.
const RuleList& resolve_rules(engine::World& w, State& st, const Rules& rules, engine::Node node,
                              RuleList& scratch);
// Input / output rules of an entry; nullptr when it has none.
const RuleList* input_rules(engine::World& w, State& st, const Compiled& c, engine::Node node,
                            RuleList& scratch);
const RuleList* output_rules(engine::World& w, State& st, const Compiled& c, engine::Node node,
                             RuleList& scratch);

// The conductor tests and targets on an entry (the node must be that entry's conductor).
bool conductor_on_for(engine::World& w, State& st, const Compiled& c, engine::Node node,
                      const std::optional<Link>& link);
bool conductor_off_for(engine::World& w, State& st, const Compiled& c, engine::Node node,
                       const std::optional<Link>& link);
// IGNORE when there is no such variant.
engine::content_t conductor_target(engine::World& w, State& st, const Compiled& c,
                                   engine::Node node, const std::optional<Link>& link, bool on);

// get_node_force / swap_node_force with the state at hand.
std::optional<engine::Node> get_node_force(engine::World& w, State& st, engine::Pos p);
void swap_node_force(engine::World& w, State& st, engine::Pos p, engine::content_t id);

// Loading units (in init.cpp's order).
void load_settings(engine::Loader& l);
void load_presets(engine::Loader& l);
void load_actionqueue(engine::Loader& l);
void load_internal(engine::Loader& l);
void load_receptors(engine::Loader& l);
void load_forceload_cleanup(engine::Loader& l);
void load_services(engine::Loader& l);

// Parameter checks of queued functions: an "error" line naming the function on failure.
void report_bad_params(engine::World& w, std::string_view func, engine::Pos pos);

}  // namespace ulvaric
