#pragma once
// The module state behind engine::World. Each module adds its own members here (one line
// each); construction and wiring live in world.cpp.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/server/world.h"

namespace engine {

struct Callbacks;    // engine/server/callbacks.h
class Persistence;   // engine/map/persistence.h
struct SimState;     // engine/server/sim.h
class ChunkWorkers;  // engine/mapgen/chunk_workers.h

struct World::Impl {
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Log> log;
  std::unique_ptr<Random> random;
  std::unique_ptr<Outbox> outbox;
  std::unique_ptr<Registry> registry;
  std::unique_ptr<Map> map;
  std::unique_ptr<Database> db;
  std::unique_ptr<Persistence> persistence;  // set up by World::open_database
  std::unique_ptr<Mapgen> mapgen;
  std::unique_ptr<ChunkWorkers> chunk_workers;  // engine/server/generation.h; before mapgen goes
  std::unique_ptr<ObjectManager> objects;
  std::unique_ptr<PlayerManager> players;  // made on first use (World::players)
  std::unique_ptr<Scheduler> scheduler;
  std::unique_ptr<Services> services;
  std::unique_ptr<Callbacks> callbacks;
  std::unique_ptr<SimState> sim;  // engine/server/sim.h
  bool loading = true;            // registrations allowed
  unsigned cores = std::thread::hardware_concurrency();  // asked once: it reads system files
  std::optional<int64_t> fixed_wall_clock;               // World::fix_wall_clock

  // Packages of this world: name -> data folder relative to a package root, in the list.
  std::map<std::string, std::string, std::less<>> packages;
  std::vector<std::string> package_roots;        // searched in order
  const std::string* current_package = nullptr;  // whose callback runs now (null: engine)
};

}  // namespace engine
