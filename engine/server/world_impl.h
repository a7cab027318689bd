#pragma once
// The module state behind engine::World. Each module adds its own members here (one line
// each); construction and wiring live in world.cpp.
#include <memory>

#include "engine/server/world.h"

namespace engine {

struct Callbacks;  // engine/server/callbacks.h

struct World::Impl {
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Log> log;
  std::unique_ptr<Random> random;
  std::unique_ptr<Outbox> outbox;
  std::unique_ptr<Registry> registry;
  std::unique_ptr<Map> map;
  std::unique_ptr<Database> db;
  std::unique_ptr<Mapgen> mapgen;
  std::unique_ptr<ObjectManager> objects;
  std::unique_ptr<PlayerManager> players;
  std::unique_ptr<Scheduler> scheduler;
  std::unique_ptr<Services> services;
  std::unique_ptr<Callbacks> callbacks;
  bool loading = true;  // registrations allowed
};

}  // namespace engine
