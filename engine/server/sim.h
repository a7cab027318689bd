#pragma once
// The timed work on the map: active blocks, node timers, periodic and load-time node actions,
// liquid flow and falling and attached nodes. State lives in World::Impl::sim; the server's
// step loop calls the entry points below in this order:
//   sim_update_active_blocks, sim_run_node_timers, sim_run_abms, (objects), sim_run_liquids,
//   sim_run_falling.
#include <memory>
#include <string>
#include <vector>

#include "engine/server/abm.h"
#include "engine/server/active_blocks.h"
#include "engine/server/falling.h"

namespace engine {

class World;
class LiquidSim;

struct SimState {
  // Registers the liquid and falling simulators with the world's map, so the map, registry
  // and objects must exist already.
  explicit SimState(World& w);
  ~SimState();
  SimState(const SimState&) = delete;
  SimState& operator=(const SimState&) = delete;

  World& world;
  AbmRunner abms;
  LbmRunner lbms;
  ActiveBlocks active;
  std::unique_ptr<LiquidSim> liquids;
  FallingSim falling;
  bool after_load_done = false;
  bool introductions_done = false;
  std::vector<Pos> due_timers;          // scratch of the timer run
  std::vector<MapBlock*> timer_blocks;  // scratch of the timer run

  // The package named by a node's name, from a table made after load, so that running a
  // node timer builds no string.
  const std::string& package_of_content(content_t id, const std::string& name);
  std::vector<std::string> content_packages;  // by content id
  std::string package_scratch;                // ids added after load
};

// The world's simulation state, made on first use.
SimState& sim_state(World& w);

// After the packages loaded and the registries froze: resolves the node-name sets of the
// actions and the liquid table, and records when new load-time actions first appeared.
// Runs by itself on the first step when not called.
void sim_after_load(World& w);

void sim_update_active_blocks(World& w);
void sim_run_node_timers(World& w, double dtime);
void sim_run_abms(World& w, double dtime);
void sim_run_liquids(World& w, double dtime);
void sim_run_falling(World& w);

}  // namespace engine
