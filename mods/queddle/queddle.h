#pragma once
// The game's own creature engine: a creature definition becomes an entity type whose
// creatures wander, hunt players they see, fight up close or shoot, suffer from their
// surroundings and despawn when their time is up; plus its spawn rules, projectiles and the
// jungle spider.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/node.h"
#include "engine/content/tool.h"
#include "engine/core/vec.h"
#include "engine/objects/creature.h"
#include "engine/objects/entity.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace queddle {

void load(engine::Loader& l);

// ---- the definition ----

// Sound names; "" plays nothing.
struct MobSounds {
  std::string random;   // now and then while it thinks
  std::string war_cry;  // when an attack starts
  std::string attack;   // each punch or shot
  std::string death;    // killed by a player
};

// Frame ranges and speeds; a kind whose frames or speed are missing is never shown.
struct MobAnimation {
  std::optional<double> speed_normal, speed_run;
  std::optional<double> stand_start, stand_end, walk_start, walk_end;
  std::optional<double> run_start, run_end, punch_start, punch_end;
};

class Mob;
using MobRightClickFn =
    std::function<void(engine::World&, Mob& self, engine::ObjectHandle clicker)>;

// Numbers a definition leaves out read 0.
struct MobDef {
  int hp_min = 5;  // health at the world origin
  int hp_max = 0;  // added per 20000 nodes of horizontal distance from the origin
  // The body and looks, handed to the engine as they are; a creature is always physical.
  engine::Aabb collisionbox{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};
  std::string visual = "cube";
  engine::Vec3 visual_size{1, 1, 1};
  std::string mesh;
  std::vector<std::string> textures;
  bool makes_footstep_sound = false;

  double view_range = 0;  // hunts, chases and follows within this distance
  double walk_velocity = 0, run_velocity = 0;
  int damage = 0;  // `fleshy` damage of one close-combat punch
  // Health lost per surroundings tick in daylight, in water, in lava; 0: none.
  int light_damage = 0, water_damage = 0, lava_damage = 0;
  // True switches fall damage on (the name says otherwise; saved definitions rely on it).
  bool disable_fall_damage = false;
  std::vector<engine::DropEntry> drops;  // given only to a player who kills it
  // Its `fleshy` armor group; unset keeps the engine's 100.
  std::optional<int> armor;
  std::string drawtype;     // "side": every yaw it uses is turned a quarter
  std::string type;         // "monster": hunts players, removed in peaceful mode
  std::string attack_type;  // "dogfight" or "shoot"; anything else: attacking does nothing
  std::string arrow;        // the projectile entity a shooter fires
  double shoot_interval = 0;
  MobSounds sounds;
  std::optional<MobAnimation> animation;
  std::string follow;  // item name: a player wielding it is followed
  bool jump = true;
  double walk_chance = 50;  // percent per think step that a standing creature walks off
  bool group_attack = false;
  double fov = 120;  // degrees
  bool passive = false;
  double recovery_time = 0.5;  // seconds of pause after a full punch
  double knock_back = 3;
  double blood_offset = 0;
  double blood_amount = 5;  // 0 or less: no blood
  std::string blood_texture = "queddle_blood.png";
  MobRightClickFn on_rightclick;
};

// Registers the entity type `name` at load.
void register_mob(engine::Loader& l, std::string name, MobDef def);

// ---- the creature ----

class Mob : public engine::Creature {
 public:
  Mob(std::string name, std::shared_ptr<const MobDef> def)
      : name_(std::move(name)), def_(std::move(def)) {}

  const std::string& name() const { return name_; }
  const MobDef& def() const { return *def_; }

  // engine::Creature
  bool group_attack() const override { return def_->group_attack; }
  std::string state() const override { return state_; }
  // Nothing while it attacks; otherwise the war cry (90 chances in 101) and the attack.
  void do_attack(engine::ObjectHandle target, double distance) override;

  void set_state(std::string s) { state_ = std::move(s); }
  // Horizontal speed along its facing; the vertical speed is kept.
  void set_velocity(double speed);
  double get_velocity() const;  // horizontal speed
  bool in_fov(engine::Vec3 point) const;
  // "stand", "walk", "run" or "punch"; nothing when it already shows that kind or its
  // animation table lacks the frames or the speed.
  void set_animation(std::string_view kind);
  // Turns it to face the point (horizontally).
  void face(engine::Vec3 point);
  // The yaw it moves, faces and sees along: its own, a quarter turn more for "side".
  double facing_yaw() const;

  struct AttackRecord {
    engine::ObjectHandle player;  // any object
    double dist = 0;
  };
  AttackRecord attack;
  double timer = 0;  // think timer; also times punches and shots
  double env_damage_timer = 0;
  double pause_timer = 0;  // recovery pause left
  bool v_start = false;    // already set off toward its target or followed player
  std::optional<double> old_y;
  double lifetimer = 600;
  bool tamed = false;
  engine::ObjectHandle following;
  std::string current_animation;

  void on_activate(std::string_view saved, double dtime_unloaded) override;
  void on_step(double dtime, const engine::MoveResult& moves) override;
  bool on_punch(const engine::Punch& punch) override;
  void on_right_click(engine::ObjectHandle clicker) override;
  std::string on_save() override;

 private:
  // Each answers false when the creature was removed.
  bool surroundings_damage();
  bool hurt(int amount);
  void search_target();
  bool follow_step();  // true: it follows someone and the step ends
  void stand_step();
  void walk_step();
  void dogfight_step();
  void shoot_step();
  void stop_attack();
  void turn_randomly();
  void blood();
  void knock_back(const engine::Punch& punch);
  void alert(engine::ObjectHandle hitter);

  std::string name_;
  std::shared_ptr<const MobDef> def_;
  std::string state_ = "stand";
};

// hp_min + floor(hp_max x d / nodes_per_hp_max), d the horizontal distance of pos from the
// origin (get_distance).
int health_at(const MobDef& def, engine::Vec3 pos, double nodes_per_hp_max);

// Whether monsters are removed (the setting `only_peaceful_queddle`, read at every use).
bool only_peaceful(engine::World& w);
// Whether creatures hunt (the setting `enable_damage`, read at every use).
bool damage_enabled(engine::World& w);

// ---- combat ----

// The horizontal distance, floored; 0 when either position is missing.
int get_distance(std::optional<engine::Vec3> a, std::optional<engine::Vec3> b);

// Wear and sound of the weapon a punch was dealt with. Wear (full punch interval / 75 of the
// whole, floored) is added only when capabilities are given, the weapon is a tool and the
// hitter's hand holds it; the sound plays at the hitter unless the weapon is a node.
void process_weapon(engine::World& w, engine::ObjectHandle hitter,
                    const engine::ToolCapabilities* caps, std::string_view weapon);

// ---- spawning ----

struct Bounds {
  double x = 0, z = 0;
};

// Per-world state of the package.
struct State {
  // Entity names whose spawn rules may add creatures; a rule whose name is missing adds none.
  std::map<std::string, bool, std::less<>> spawning_queddle;
  // Bounds of the absolute x and z of spawn positions; set to their defaults at the first
  // spawn that finds them unset.
  std::optional<Bounds> min_dist, max_dist;
};
inline constexpr Bounds default_min_dist{-1, -1};
inline constexpr Bounds default_max_dist{33000, 33000};

// Answers true for the spawn to go ahead.
using SpawnFn = std::function<bool(engine::World&, engine::Pos spawn_pos, engine::Node node)>;

// A periodic action every 30 s on `nodes` beside air: with chance 1 in `chance` it adds
// `name` three nodes above the node, when the light above is within [min_light, max_light],
// no more than `active_object_count` objects are around and the spawn tests pass.
void register_spawn(engine::Loader& l, std::string name, std::vector<std::string> nodes,
                    int max_light, int min_light, int chance, int active_object_count,
                    int max_height, SpawnFn spawn_func = {});

// Whether creatures and spawns count the cell as solid: walkable nodes, and cells that are
// not loaded or hold a node nothing registers.
bool is_solid(const engine::World& w, engine::Pos p);

// ---- projectiles ----

class Arrow;
struct ArrowDef {
  std::string visual = "sprite";
  engine::Vec3 visual_size{1, 1, 1};
  std::vector<std::string> textures;
  double velocity = 0;  // nodes per second, read by a shooting creature
  std::function<void(engine::World&, Arrow& self, engine::ObjectHandle player)> hit_player;
  std::function<void(engine::World&, Arrow& self, engine::Pos pos, engine::Node node)> hit_node;
};

// Flies until it meets a node other than air or comes within 1 node of a player; passes
// through everything else. Not physical, and never saved.
class Arrow : public engine::Entity {
 public:
  explicit Arrow(std::shared_ptr<const ArrowDef> def) : def_(std::move(def)) {}
  const ArrowDef& def() const { return *def_; }
  void on_step(double dtime, const engine::MoveResult& moves) override;

 private:
  std::shared_ptr<const ArrowDef> def_;
};

void register_arrow(engine::Loader& l, std::string name, ArrowDef def);

}  // namespace queddle
