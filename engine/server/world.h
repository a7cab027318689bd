#pragma once
// engine::World: all state of one running world, passed explicitly to packages and callbacks.
// The facade methods are implemented by the module that owns the mechanism, in
// engine/server/world_<module>.cpp (world_map.cpp, world_objects.cpp, ...); world.cpp holds
// construction, time, deferred calls and package state.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/content/defs.h"
#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/inventory/inventory.h"
#include "engine/objects/object_handle.h"

namespace engine {

class Settings;
class Log;
class Random;
class Registry;
class Map;
class MapBuffer;
class Mapgen;
struct Schematic;
struct SchematicPlacement;
class ObjectManager;
class PlayerManager;
class Outbox;
class Database;
class Scheduler;
struct Player;
struct Services;
struct HudDef;
struct SoundParams;
struct ParticleDef;
struct ParticleSpawnerDef;
struct DetachedCallbacks;
struct CraftResult;

using JobId = uint64_t;
using SoundHandle = int32_t;

// Where an inventory lives.
struct InvLocation {
  enum class Kind { player, node, detached } kind = Kind::player;
  std::string name;  // player or detached inventory name
  Pos pos;           // node
  static InvLocation of_player(std::string n) { return {Kind::player, std::move(n), {}}; }
  static InvLocation of_node(Pos p) { return {Kind::node, "", p}; }
  static InvLocation of_detached(std::string n) { return {Kind::detached, std::move(n), {}}; }
  bool operator==(const InvLocation&) const = default;
};

struct FoundNodes {
  std::vector<Pos> positions;  // in scan order (z, then y, then x ascending)
  std::map<std::string, int, std::less<>> counts;  // every wanted name, 0 included
};

class World {
 public:
  explicit World(std::string world_dir = "");
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- core (world.cpp) ----
  Settings& settings();
  Log& log();
  Random& random();
  Outbox& outbox();
  const std::string& world_dir() const { return world_dir_; }

  double game_time() const;      // seconds since the world was created
  double time_of_day() const;    // 0..1, 0.5 noon
  void set_time_of_day(double t);
  int day_count() const;
  double time_speed() const;     // game-days per real day factor (72 = 20 minute days)

  // The setting `singleplayer` (false when unset).
  bool is_singleplayer() const;
  // The wall clock in whole seconds since 1970-01-01 UTC; fix_wall_clock pins it (tests),
  // nullopt gives the real clock back.
  int64_t wall_clock_seconds() const;
  void fix_wall_clock(std::optional<int64_t> seconds);

  // Deferred calls: a delay of 0 runs on the next step; calls due together run in the order made.
  JobId after(double seconds, std::function<void(World&)> fn);
  bool cancel(JobId job);

  // Per-world package state, made on first use. Asked for in every object's step: a slot
  // per state type, numbered once per process, not a lookup by type.
  template <class T>
  T& package_state() {
    static const size_t index = next_state_index();
    if (index >= package_states_.size()) package_states_.resize(index + 1);
    auto& slot = package_states_[index];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  bool package_present(std::string_view name) const;
  // A package's folder (data files), "" when unknown.
  std::string package_path(std::string_view name) const;

  // World files: a bare name ("ulvaric_actionqueue") or one bare folder and a bare name
  // ("lirrow/sam"); anything else is refused. Written to a temporary file and renamed into
  // place; the folder is made on the first write into it.
  std::optional<std::string> read_world_file(std::string_view name) const;
  bool write_world_file(std::string_view name, std::string_view data);
  bool delete_world_file(std::string_view name);
  // Refused (false, nothing changed) when `from` is missing or `to` already exists.
  bool rename_world_file(std::string_view from, std::string_view to);

  // ---- content (world_content.cpp) ----
  const Registry& registry() const;
  Registry& registry_mut();  // load time only
  const NodeDef& def(content_t id) const;  // never null: unknown ids give the "unknown" def
  const NodeDef& def(Node n) const { return def(n.content); }
  const NodeDef* node_def(std::string_view name) const;  // aliases resolved; nullptr if none
  const ItemDef* item_def(std::string_view name) const;  // any item; nullptr if none
  content_t content_id(std::string_view name) const;     // CONTENT_UNKNOWN if not a node
  const std::string& node_name(content_t id) const;
  const std::string& node_name(Node n) const { return node_name(n.content); }
  Node make_node(std::string_view name, uint8_t state = 0) const;
  int item_group(std::string_view item_name, std::string_view group) const;

  // ---- map (world_map.cpp) ----
  Map& map();
  Node get_node(Pos p) const;  // "ignore" where not loaded
  std::optional<Node> get_node_if_loaded(Pos p) const;
  // Runs the old node's destruction callbacks and the new node's construction; clears the
  // cell's metadata and timer. False (and nothing done) where not loaded.
  bool set_node(Pos p, Node n);
  bool set_node(Pos p, std::string_view name, uint8_t state = 0);
  // Name and state byte only; metadata and timers kept; no callbacks.
  bool swap_node(Pos p, Node n);
  bool swap_node(Pos p, std::string_view name, uint8_t state = 0);
  bool remove_node(Pos p);
  // Writes a node without any callback (map generation, bulk work); light is updated.
  bool set_node_raw(Pos p, Node n);
  bool is_loaded(Pos p) const;

  // Metadata of a loaded cell, created empty on first use (the block is marked changed);
  // nullptr where not loaded.
  NodeMeta* meta(Pos p);
  const NodeMeta* find_meta(Pos p) const;  // nullptr when the cell has none

  // Node timers.
  void timer_start(Pos p, double timeout);
  void timer_set(Pos p, double timeout, double elapsed);
  void timer_stop(Pos p);
  double timer_timeout(Pos p) const;  // 0 when not started
  double timer_elapsed(Pos p) const;
  bool timer_started(Pos p) const;

  // Searches; names may be "group:x". Nearest first, ties in scan order.
  std::optional<Pos> find_node_near(Pos center, int radius, const std::vector<std::string>& names,
                                    bool include_center = false) const;
  FoundNodes find_nodes_in_area(Pos a, Pos b, const std::vector<std::string>& names) const;
  FoundNodes find_nodes_in_area_under_air(Pos a, Pos b,
                                          const std::vector<std::string>& names) const;

  // Bulk map buffers (never generate; "ignore" cells are never written back).
  MapBuffer read_buffer(Pos a, Pos b);
  void write_buffer(MapBuffer& buf);

  // Light 0..15 blended by the day-night ratio at the given (or current) time of day.
  std::optional<int> light_at(Pos p, std::optional<double> time_of_day = std::nullopt) const;

  // Keep the block holding p loaded and active until released.
  bool keep_loaded(Pos p);
  void release_loaded(Pos p);
  std::vector<Pos> kept_loaded_blocks() const;

  // Load from the database or generate every block of the box (synchronous).
  void generate_area(Pos a, Pos b);
  // Keeps the cube of blocks around center active (tests and the server program) until
  // deactivate_all_areas.
  void activate_area(Pos center, int radius_blocks);
  void deactivate_all_areas();

  // Line of sight between two real positions; the first blocking node when blocked.
  std::pair<bool, std::optional<Pos>> line_of_sight(Vec3 a, Vec3 b) const;
  // Tested at points `step` nodes apart instead of in every cell (see Map::line_of_sight).
  std::pair<bool, std::optional<Pos>> line_of_sight(Vec3 a, Vec3 b, double step) const;

  // The falling and attached-node check for p and its neighbours.
  void check_for_falling(Pos p);
  bool spawn_falling_node(Pos p);

  // ---- saving (world_persist.cpp) ----
  // Opens world.db in the world folder (created when missing), brings the saved time back
  // and installs the block loading and saving. False (logged) when it cannot be opened; a
  // world without a folder has no database and answers false.
  bool open_database();
  bool has_database() const;
  // Saves the world now in one save round (every changed block, the players' records and the
  // environment, in one transaction) and waits for it. False when it failed (the unsaved
  // blocks are retried later).
  bool save();
  // The periodic part of a step: activation hooks of blocks loaded during the step, the results
  // of finished save rounds, a new round every autosave_interval seconds (written off the step
  // thread), and unloading of blocks unused for unload_timeout seconds (kept-loaded and active
  // blocks stay). False when a round had failed.
  bool save_step(double dtime);
  // Moves every block's objects into it, saves everything and closes the database.
  bool shutdown_persistence();

  // ---- map generation (world_mapgen.cpp) ----
  Mapgen& mapgen();
  std::string mapgen_name() const;
  uint64_t seed() const;
  int water_level() const;
  std::optional<Pos> find_spawn_point() const;
  // Makes the map generator (before packages load): the generator name ("" : the setting
  // map_generator, default "v7") and the world seed; other parameters from the settings.
  void setup_mapgen(std::string name, uint64_t seed);
  // While map-generated callbacks run: a buffer over the chunk being generated, read on first
  // use and written back whole (light updated) when the callback returns, so it overwrites
  // whatever that callback set in the chunk through the world meanwhile (set_node and the
  // like); each callback gets a fresh one. nullptr otherwise.
  MapBuffer* current_chunk_buffer();
  // A schematic file, read once and kept; nullptr (error logged) when it cannot be read.
  std::shared_ptr<const Schematic> schematic(const std::string& path);
  // Places through one bulk read and write of the loaded map; false when nothing of it is
  // loaded. Random turns and cell chances draw from the world's random source.
  bool place_schematic(Pos p, const Schematic& s, const SchematicPlacement& placement);

  // ---- objects (world_objects.cpp) ----
  ObjectManager& objects();
  // Runs the entity's activation inside the call; an invalid handle when it failed.
  ObjectHandle spawn_entity(Vec3 pos, std::string_view name, std::string_view saved = "");
  ObjectHandle object(ObjectId id);
  // Ascending id order; removed objects left out.
  std::vector<ObjectHandle> objects_within(Vec3 p, double radius);
  std::vector<ObjectHandle> objects_in_box(Vec3 a, Vec3 b);

  // ---- players, windows, sounds (world_players.cpp) ----
  PlayerManager& players();
  ObjectHandle player(std::string_view name);
  std::vector<ObjectHandle> connected_players();  // in join order
  // The players within `radius` of p (distance at most radius), in join order; cheap enough
  // for every creature's every step, whatever the number of players.
  std::vector<ObjectHandle> players_within(Vec3 p, double radius);
  Player* player_record(std::string_view name);

  bool has_privilege(std::string_view player, std::string_view priv) const;
  std::vector<std::string> privileges(std::string_view player) const;
  void grant_privilege(std::string_view player, std::string_view priv);
  void revoke_privilege(std::string_view player, std::string_view priv);

  void chat_send(std::string_view player, std::string_view text);
  void chat_send_all(std::string_view text);

  void show_window(std::string_view player, std::string_view formname, std::string_view form);
  void close_window(std::string_view player, std::string_view formname);
  void set_inventory_window(std::string_view player, std::string_view form);
  std::string inventory_window(std::string_view player) const;

  int hud_add(std::string_view player, const HudDef& def);  // -1 when no such player
  bool hud_change(std::string_view player, int id, const HudDef& def);
  bool hud_remove(std::string_view player, int id);

  SoundHandle sound_play(const SoundSpec& spec, const SoundParams& params);
  void sound_stop(SoundHandle h);
  void add_particle(const ParticleDef& def);
  int add_particle_spawner(const ParticleSpawnerDef& def);
  void delete_particle_spawner(int id);

  // nullptr when there is no such inventory (or the node is not loaded).
  Inventory* inventory(const InvLocation& loc);
  // Refused (nullptr) when the name is taken, unless the same package made it for the same
  // player (`only_player`, "" for everyone); then it is made again, empty.
  Inventory* create_detached_inventory(std::string_view name, const DetachedCallbacks& cbs,
                                       std::string_view only_player = "");
  bool remove_detached_inventory(std::string_view name);

  // ---- game services (world_services.cpp) ----
  Services& services();
  // The dig service; works without a digger. Answers whether the node was dug.
  bool dig_node(Pos p, ObjectHandle digger = {});
  // Places the stack's item; answers the stack as it stays.
  ItemStack place_item(ItemStack stack, ObjectHandle placer, const PointedThing& pointed,
                       std::optional<uint8_t> state = std::nullopt);
  std::vector<ItemStack> drops_of(Node n, std::string_view tool_name);
  // The eat action: heals, replaces one item with `replace_with` (may be empty).
  ItemStack eat(int hp_change, std::string_view replace_with, ItemStack stack, ObjectHandle user);
  // The replaceable slots (see Services).
  void handle_node_drops(Pos p, const std::vector<ItemStack>& drops, ObjectHandle digger);
  ObjectHandle throw_item(Vec3 pos, const ItemStack& stack);
  bool is_protected(Pos p, std::string_view player_name);
  void report_protection_violation(Pos p, std::string_view player_name);
  bool is_creative(std::string_view player_name);

 private:
  std::string world_dir_;
  static size_t next_state_index();
  std::vector<std::shared_ptr<void>> package_states_;
  friend class Server;
  friend class Loader;

 public:
  // Module state, owned here; see each module. Not for package code.
  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
