// World facade of the database and the saving of the map and the environment.

#include <charconv>
#include <cmath>
#include <filesystem>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/map/database.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"
#include "engine/objects/objects.h"
#include "engine/server/players.h"
#include "engine/server/scheduler.h"
#include "engine/server/sim.h"
#include "engine/server/world.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

constexpr const char* WORLD_DB_FILE = "world.db";

std::string number_text(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

// Saved text back to a number; nothing for malformed or non-finite text.
std::optional<double> parse_number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

PersistConfig config_from(const Settings& s) {
  PersistConfig c;
  if (auto v = s.get_number("autosave_interval"); v && *v >= 0) c.autosave_interval = *v;
  if (auto v = s.get_number("unload_timeout"); v && *v >= 0) c.unload_timeout = *v;
  return c;
}

}  // namespace

bool World::open_database() {
  Impl& m = impl();
  if (m.db) return true;
  if (world_dir_.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(world_dir_, ec);
  auto db = std::make_unique<Database>();
  db->set_error_sink([this](const std::string& line) { log().error(line); });
  if (!db->open((std::filesystem::path(world_dir_) / WORLD_DB_FILE).string())) return false;

  // The saved clock; rows that are missing or damaged leave the current values.
  Scheduler& clock = *m.scheduler;
  double saved_time = parse_number(db->get_env(ENV_GAME_TIME)).value_or(clock.game_time());
  double saved_tod = parse_number(db->get_env(ENV_TIME_OF_DAY)).value_or(clock.time_of_day());
  double saved_days = parse_number(db->get_env(ENV_DAY_COUNT)).value_or(clock.day_count());
  if (!(saved_days >= 0 && saved_days <= 1e9)) saved_days = clock.day_count();
  clock.restore(saved_time, saved_tod, int(saved_days));
  m.map->set_clock(clock.game_time());

  m.db = std::move(db);
  m.persistence =
      std::make_unique<Persistence>(*m.map, *m.db, *m.registry, *m.log, config_from(*m.settings));
  m.persistence->set_now(clock.game_time());
  m.persistence->env_state = [this] {
    return Persistence::EnvRows{{ENV_GAME_TIME, number_text(game_time())},
                                {ENV_TIME_OF_DAY, number_text(time_of_day())},
                                {ENV_DAY_COUNT, std::to_string(day_count())}};
  };
  // The players of the same moment as the blocks, so that an item moved between a player and
  // a chest is saved in exactly one of them.
  m.persistence->round_rows = [this] { return players().round_rows(); };
  // An active block's time is the present: stamped when a round takes it, rather than a share
  // of the active set every step.
  m.persistence->stamp_block = [this](MapBlock& b) {
    const SimState* sim = impl().sim.get();
    if (sim && sim->active.contains(b.pos())) b.timestamp = game_time();
  };
  return true;
}

bool World::has_database() const {
  return impl().db != nullptr;
}

bool World::save() {
  Impl& m = impl();
  if (!m.persistence) return false;
  return m.persistence->save_all();
}

namespace {
// A mob's text takes up to 40 us to make: a few a step keep the step's cost flat.
constexpr size_t kTextsMadeAStep = 4;
}  // namespace

bool World::save_step(double dtime) {
  Impl& m = impl();
  if (!m.persistence) return true;
  Persistence& p = *m.persistence;
  p.run_after_load();
  // Settings may change while the server runs.
  PersistConfig wanted = config_from(*m.settings);
  p.config().autosave_interval = wanted.autosave_interval;
  p.config().unload_timeout = wanted.unload_timeout;
  // Entity texts made a few a step (every entity looked at four times an interval), so that
  // a round makes only those that changed since.
  if (m.objects && wanted.autosave_interval > 0)
    m.objects->prepare_saved_texts(4 * dtime / wanted.autosave_interval, kTextsMadeAStep);
  bool ok = p.save_step(dtime);
  const Map& map = *m.map;
  const SimState* sim = m.sim.get();
  // The node arrays of unloaded blocks give their pages back themselves (node_pool); the heap
  // is not trimmed here: what is left is a few hundred bytes a block, and a trim of a large
  // heap stalls the step for tens of milliseconds.
  p.unload_old(game_time(), [&map, sim](Pos bp) {
    return map.is_kept_loaded(bp) || (sim && sim->active.contains(bp));
  });
  return ok;
}

bool World::shutdown_persistence() {
  Impl& m = impl();
  if (!m.persistence) return true;
  // Active blocks carry the time only roughly while they stay active: exactly now.
  if (m.sim) m.sim->active.stamp_all(*this);
  bool ok = m.persistence->shutdown();
  m.persistence.reset();
  m.db->close();
  m.db.reset();
  return ok;
}

}  // namespace engine
