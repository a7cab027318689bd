#pragma once
// The players of a world: the player record beside each player's object, joining and
// leaving, health with death and respawn, node damage and drowning, privileges, saving
// records through the world database, and what the engine tells clients (windows, HUD,
// sounds, particles) plus the detached inventories they may see.
// Made by World::players() on first use; it hooks itself into the ObjectManager's player
// health and punch paths.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/vec.h"
#include "engine/inventory/inventory.h"
#include "engine/objects/object_handle.h"
#include "engine/objects/properties.h"
#include "engine/server/hud.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/sound.h"
#include "engine/server/world.h"

namespace engine {

class World;

inline constexpr int PLAYER_HP_MAX = 20;
inline constexpr int PLAYER_BREATH_MAX = 11;
inline constexpr int PLAYER_NAME_MAX = 20;
inline constexpr int HOTBAR_SIZE_MAX = 32;
// Damage clocks: node damage and drowning damage once a second; breath is lost (in a
// drowning node) and regained (outside) one point every half second.
inline constexpr double NODE_DAMAGE_INTERVAL = 1.0;
inline constexpr double BREATH_INTERVAL = 0.5;
inline constexpr double DROWN_INTERVAL = 1.0;
// Falls: no damage up to this landing speed (nodes per second, about a five-node drop), then
// one point per node per second above it.
inline constexpr double FALL_DAMAGE_SPEED = 10.0;

// Letters, digits, "_" and "-", 1 to 20 bytes.
bool valid_player_name(std::string_view name);

inline constexpr double REACH_TOLERANCE = 1.0;
// The eye of a player: its position plus the eye height.
Vec3 eye_position(ObjectHandle player);
// How far a player reaches with what it wields: the item's range (else the hand's, else 4)
// plus the tolerance, measured from the eye.
double reach_of(World& w, ObjectHandle player);
bool within_reach(World& w, ObjectHandle player, Vec3 target);

struct Player {
  std::string name;
  ObjectId object = 0;
  std::string address = "127.0.0.1";
  Inventory inventory;
  std::string wield_list = "main";
  int wield_index = 0;  // 0-based slot of the wield list
  double yaw = 0;       // look direction about the vertical axis; 0 looks to +z
  double pitch = 0;     // positive looks down
  PlayerControls controls;
  PhysicsOverride physics;
  int breath = PLAYER_BREATH_MAX;

  std::string inventory_form;
  std::string open_form;           // formname of the window shown last; "" none
  std::optional<Pos> node_window;  // the node whose stored window the player opened
  std::map<int, HudDef> hud;
  int next_hud_id = 0;
  int hotbar_size = 8;
  std::string hotbar_image, hotbar_selected_image;

  double node_damage_clock = 0, breath_clock = 0, drown_clock = 0;
  bool dead = false;     // health reached 0; waits for a respawn
  bool leaving = false;  // its leave callbacks run
};

// The saved form of a record.
struct PlayerSaved {
  Vec3 pos;
  double yaw = 0, pitch = 0;
  int hp = PLAYER_HP_MAX;
  int breath = PLAYER_BREATH_MAX;
  int wield_index = 0;
  std::vector<InventoryList> lists;
  bool operator==(const PlayerSaved&) const = default;
};
std::string serialize_player(const PlayerSaved& s);
// False (out untouched) on malformed or out-of-range data.
bool parse_player(std::string_view text, PlayerSaved& out);

struct DetachedInventory {
  Inventory inventory;
  DetachedCallbacks callbacks;
  std::string package;      // who made it
  std::string only_player;  // "" : every player may see it
};

class PlayerManager {
 public:
  explicit PlayerManager(World& w);
  ~PlayerManager();
  PlayerManager(const PlayerManager&) = delete;
  PlayerManager& operator=(const PlayerManager&) = delete;

  // ---- joining and leaving ----
  // Creates the player's object at the saved position (or the spawn point), restores the
  // record, and fires the new-player event (first join ever) and then the join callbacks.
  // Answers the player, or nullptr with the reason in `why`.
  Player* join(const std::string& name, std::string* why = nullptr,
               std::string address = "127.0.0.1");
  // Leave callbacks, then the record is saved and the object removed. False when not here.
  bool leave(std::string_view name, bool timed_out = false);

  Player* find(std::string_view name);
  const Player* find(std::string_view name) const;
  Player* find(ObjectId object);
  // In join order.
  const std::vector<std::unique_ptr<Player>>& connected() const { return players_; }
  ObjectHandle handle(const Player& p) const;
  // Whether the name ever joined this world.
  bool is_known(std::string_view name);
  Vec3 spawn_position() const;

  // ---- health ----
  // The ObjectManager's player health path: no drop while enable_damage reads false; clamps
  // to the maximum; hp-change callbacks; death at 0.
  void set_hp(ObjectId object, int hp, const std::string& reason, ObjectHandle source = {});
  // Respawn callbacks; when none answers true, the player goes to the spawn point. Health and
  // breath are full again. False when the player is not dead.
  bool respawn(std::string_view name);
  // Damage for a landing at this speed (0 below the threshold).
  static int fall_damage(double landing_speed);
  // A client reports a landing; the damage (if any) is taken with the reason "fall".
  void land(std::string_view name, double landing_speed);
  void set_breath(Player& p, int breath);
  int breath_max(const Player& p) const;

  // ---- privileges ----
  bool has_privilege(std::string_view name, std::string_view priv);
  std::vector<std::string> privileges(std::string_view name);  // ascending
  void grant(std::string_view name, std::string_view priv);
  void revoke(std::string_view name, std::string_view priv);
  // The privileges a new player gets: the setting default_privs, "interact, shout" unset.
  std::set<std::string, std::less<>> default_privileges() const;
  bool is_admin(std::string_view name) const;

  // ---- saving ----
  // With a database, records are written by the save rounds: save() hands the record to the
  // next round (a player who leaves) and round_rows() gives every connected player's record as
  // a copy for the round being taken.
  PlayerSaved snapshot(const Player& p) const;
  bool save(const Player& p);
  bool save_all();
  std::vector<std::function<bool(Database&)>> round_rows() const;  // RowWrite

  // ---- what clients are told ----
  int hud_add(Player& p, const HudDef& def);
  bool hud_change(Player& p, int id, const HudDef& def);
  bool hud_remove(Player& p, int id);
  void set_hotbar_size(Player& p, int size);
  void set_hotbar_image(Player& p, const std::string& image);
  void set_hotbar_selected_image(Player& p, const std::string& image);
  void set_physics(Player& p, const PhysicsOverride& physics);
  // Where the player's eye is above its feet (reach and drowning measure from it).
  void set_eye_height(Player& p, double height);
  void record_state(const Player& p, std::string what, Fields details);

  SoundHandle sound_play(const std::string& name, double gain, double pitch,
                         const SoundParams& params);
  void sound_stop(SoundHandle h);
  void add_particle(const ParticleDef& def);
  int add_particle_spawner(const ParticleSpawnerDef& def);
  void delete_particle_spawner(int id);

  // ---- detached inventories ----
  DetachedInventory* create_detached(std::string_view name, const DetachedCallbacks& cbs,
                                     std::string_view only_player, const std::string& package);
  bool remove_detached(std::string_view name);
  DetachedInventory* detached(std::string_view name);

  // ---- the step ----
  // Node damage, drowning, looped sounds of objects that went, periodic saving.
  void step(double dtime);

 private:
  struct PrivRecord {
    std::set<std::string, std::less<>> privs;
  };
  PrivRecord* load_privs(std::string_view name);  // nullptr when the player has none
  PrivRecord& privs_for_join(const std::string& name);
  void store_privs(const std::string& name, const PrivRecord& r);
  std::optional<std::string> load_record(const std::string& name);
  // Stores a damaged record under a name no player can have ("<name>.damaged", then
  // "<name>.damaged.2", ...) beside every copy kept before; a copy already kept is not kept
  // twice. False when it could not be stored.
  bool keep_damaged_record(const std::string& name, const std::string& text, std::string& kept_as);
  void restore(Player& p, const PlayerSaved& s, Vec3& pos, int& hp);
  void die(Player& p, const std::string& reason, ObjectHandle source);
  void damage_step(Player& p, double dtime);
  bool damage_enabled() const;

  World& w_;
  std::vector<std::unique_ptr<Player>> players_;
  std::map<std::string, PrivRecord, std::less<>> privs_;
  std::set<std::string, std::less<>> known_;
  // The newest record of each player who left this run (with a database, until a round wrote
  // it, and after: it is the same record).
  std::map<std::string, std::string, std::less<>> records_;

  struct LoopedSound {
    SoundHandle handle;
    ObjectId object;
  };
  std::vector<LoopedSound> looped_;
  SoundHandle next_sound_ = 1;
  std::set<int> spawners_;
  int next_spawner_ = 0;
  std::map<std::string, DetachedInventory, std::less<>> detached_;
  double save_clock_ = 0;
};

}  // namespace engine
