// World construction and wiring, the clock, deferred calls, packages and world files.
#include "engine/server/world.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/worldfile.h"
#include "engine/map/database.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"
#include "engine/mapgen/chunk_workers.h"
#include "engine/mapgen/mapgen.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/outbox.h"
#include "engine/server/packages.h"
#include "engine/server/players.h"
#include "engine/server/scheduler.h"
#include "engine/server/server.h"
#include "engine/server/services.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// What a client would be told about an object change.
void record_object_event(World& w, const ObjectEvent& ev) {
  // The event carries just an id, so the object's present state is looked up here; when the
  // manager has no such object, nothing is recorded.
  const Object* o = w.impl().objects->get(ev.id);
  if (!o) return;
  OutboxEntry e;
  e.object = ev.id;
  auto num = [](double v) { return number_to_string(v); };
  switch (ev.kind) {
    case ObjectEvent::Kind::animation:
      e.kind = OutboxEntry::Kind::object_animation;
      e.details = {{"frame_start", num(o->animation.frame_start)},
                   {"frame_end", num(o->animation.frame_end)},
                   {"speed", num(o->animation.speed)},
                   {"blend", num(o->animation.blend)},
                   {"loop", o->animation.loop ? "true" : "false"}};
      break;
    case ObjectEvent::Kind::properties:
      e.kind = OutboxEntry::Kind::object_properties;
      // Properties, texture modifier and attachment share the kind object_properties, so a reader
      // tells them apart by `a`, and each carries a different set of details.
      e.a = "properties";
      e.details = {{"visual", o->props.visual},
                   {"mesh", o->props.mesh},
                   {"textures", join(o->props.textures, ",")},
                   {"visual_size", pos_to_string(o->props.visual_size)},
                   {"is_visible", o->props.is_visible ? "true" : "false"},
                   {"nametag", o->props.nametag},
                   {"infotext", o->props.infotext}};
      break;
    case ObjectEvent::Kind::texture_mod:
      e.kind = OutboxEntry::Kind::object_properties;
      e.a = "texture_mod";
      e.details = {{"texture_mod", o->texture_mod}};
      break;
    case ObjectEvent::Kind::attachment:
      e.kind = OutboxEntry::Kind::object_properties;
      e.a = "attachment";
      // An object attached to nothing is reported with parent "0", so the key is present in both
      // cases and a detachment is visible to the reader.
      e.details = {{"parent", o->attach ? std::to_string(o->attach->parent) : "0"}};
      break;
    default:
      return;  // additions and removals are not recorded
  }
  w.outbox().push(std::move(e));
}

}  // namespace

World::World(std::string world_dir) : world_dir_(std::move(world_dir)) {
  // The order of construction matters. Settings come first because the generator and the scheduler
  // are built from them, the registry precedes the map, and the object manager is handed the map,
  // the registry, the random source and this world.
  impl_ = std::make_unique<Impl>();
  Impl& m = *impl_;
  m.settings = std::make_unique<Settings>();
  // A world without a folder has no settings file to read. The path is not built for it, as it
  // would begin at the file system root.
  if (!world_dir_.empty()) m.settings->load(world_dir_ + "/" + WORLD_SETTINGS_FILE);
  m.log = std::make_unique<Log>();
  // The sink holds a bare pointer to this Log object, so replacing the log means installing the
  // sink again.
  m.settings->set_warning_sink(
      [log = m.log.get()](const std::string& line) { log->warning(line); });
  m.random = std::make_unique<Random>(0);  // seeded by the server once the seed is known
  m.outbox = std::make_unique<Outbox>();
  m.registry = std::make_unique<Registry>();
  m.map = std::make_unique<Map>(*m.registry);
  m.objects = std::make_unique<ObjectManager>(*m.map, *m.registry, *m.random, *this);
  // Capturing `this` holds for the world's whole life, because a World can be neither copied nor
  // moved.
  m.objects->event_sink = [this](const ObjectEvent& ev) { record_object_event(*this, ev); };
  // Replaced by the server once the seed and generator are known.
  m.mapgen =
      std::make_unique<Mapgen>(*m.registry, mapgen_params_from_settings(*m.settings, 0), *m.log);
  m.scheduler =
      std::make_unique<Scheduler>(time_speed_setting(*m.settings), start_time_setting(*m.settings));
  m.services = std::make_unique<Services>();
  install_default_services(*m.services);
  m.callbacks = std::make_unique<Callbacks>();
}

// Numbers come from one counter shared by all worlds of the process. package_state<T> calls this
// once per type and keeps the answer in its own static, so the first type asked for gets 0, the
// next 1, and a type has the same slot in each world. The counter is atomic because two types may
// be asked for first on different threads at once.
size_t World::next_state_index() {
  static std::atomic<size_t> next{0};
  return next++;
}

// After this body the members go in reverse order of declaration. impl_ goes first, and inside it
// the objects go before the map and the map before the registry; package_states_ outlives all of
// that, so the destructor of a package's state must not reach back into the world.
World::~World() {
  // Objects and deferred calls may hold handles into the map: drop them first.
  if (impl_) {
    impl_->chunk_workers.reset();
    impl_->callbacks.reset();
    impl_->scheduler.reset();
  }
}

Settings& World::settings() {
  return *impl_->settings;
}
Log& World::log() {
  return *impl_->log;
}
Random& World::random() {
  return *impl_->random;
}
Outbox& World::outbox() {
  return *impl_->outbox;
}

double World::game_time() const {
  return impl_->scheduler->game_time();
}
double World::time_of_day() const {
  return impl_->scheduler->time_of_day();
}
void World::set_time_of_day(double t) {
  impl_->scheduler->set_time_of_day(t);
}
int World::day_count() const {
  return impl_->scheduler->day_count();
}
double World::time_speed() const {
  return impl_->scheduler->time_speed();
}

// current_package is read now, at the time of the request, so the job is filed under the package
// that asked for it and not under whatever runs when it falls due.
JobId World::after(double seconds, std::function<void(World&)> fn) {
  return impl_->scheduler->after(seconds, std::move(fn), current_package(*this));
}
bool World::cancel(JobId job) {
  return impl_->scheduler->cancel(job);
}

bool World::package_present(std::string_view name) const {
  return impl_->packages.find(name) != impl_->packages.end();
}

// The list holds a folder relative to a package root, so the full path is worked out from
// package_roots on each call.
std::string World::package_path(std::string_view name) const {
  auto it = impl_->packages.find(name);
  if (it == impl_->packages.end()) return "";
  return find_package_dir(impl_->package_roots, it->second);
}

namespace {

// The file's path in the world folder, "" when the name is refused.
std::string world_file_path(const std::string& dir, std::string_view name) {
  // The empty string is the sign of refusal, and callers test for it before touching the disk.
  // Without the check on dir, a world with no folder would turn "sam" into "/sam" at the file
  // system root.
  if (dir.empty() || !valid_world_file_path(name)) return "";
  return dir + "/" + std::string(name);
}

// Makes the name's folder (if it has one) on the way to a write.
bool make_world_file_folder(const std::string& dir, std::string_view name) {
  // The name must already have passed world_file_path, since nothing is checked here. For
  // "lirrow/sam" the slash is at 6 and the folder "lirrow" is made; "sam" has no slash and
  // succeeds without touching the disk.
  size_t slash = name.find('/');
  return slash == std::string_view::npos ||
         ensure_dir(dir + "/" + std::string(name.substr(0, slash)));
}

}  // namespace

std::optional<std::string> World::read_world_file(std::string_view name) const {
  std::string path = world_file_path(world_dir_, name);
  if (path.empty()) return std::nullopt;
  return read_file(path);
}

bool World::write_world_file(std::string_view name, std::string_view data) {
  std::string path = world_file_path(world_dir_, name);
  // The path test must stay on the left: it keeps a refused name from making a folder.
  if (path.empty() || !make_world_file_folder(world_dir_, name)) return false;
  return write_file_atomic(path, data);
}

bool World::delete_world_file(std::string_view name) {
  std::string path = world_file_path(world_dir_, name);
  return !path.empty() && delete_file(path);
}

bool World::rename_world_file(std::string_view from, std::string_view to) {
  std::string a = world_file_path(world_dir_, from), b = world_file_path(world_dir_, to);
  // Both names are checked before the folder is made. Just `to` needs one, since a `from` that
  // exists already has its folder.
  if (a.empty() || b.empty() || !make_world_file_folder(world_dir_, to)) return false;
  return rename_file_no_replace(a, b);
}

bool World::is_singleplayer() const {
  return impl_->settings->get_bool("singleplayer").value_or(false);
}

int64_t World::wall_clock_seconds() const {
  // Presence is tested, not the value, so a clock pinned at 0 stays pinned.
  if (impl_->fixed_wall_clock) return *impl_->fixed_wall_clock;
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void World::fix_wall_clock(std::optional<int64_t> seconds) {
  impl_->fixed_wall_clock = seconds;
}

}  // namespace engine
