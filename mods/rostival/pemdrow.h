#pragma once
// The creature framework: creature content (animals, monsters) is declared as definition
// records; the framework gives each one an entity with its behaviour, natural spawning,
// inventory items, capture and taming, projectiles and a small explosion. Its own items
// (nametag, leather, meat, lasso, net, shears) come with it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/objects/creature.h"
#include "engine/objects/entity.h"
#include "engine/objects/punch.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"
#include "mods/rostival/flavour.h"

namespace pemdrow {

// Loads the creature API, the framework items with their recipes and the spawner, then
// prints "[MOD] Rostival loaded".
void load(engine::Loader& l);

// ---- the package's fields ----

using Translator = std::function<std::string(std::string_view)>;

// The fields of the framework's table, per world (w.package_state<pemdrow::Fields>(), or
// fields(w)). `mod` is also written into the Flavour record of flavour.h.
struct Fields {
  // The translator slot: the content packages overwrite it at their load; it starts as the
  // identity.
  Translator plovar = [](std::string_view s) { return std::string(s); };
  std::string mod;      // "vantle" once the framework loaded
  bool entity = false;  // nothing reads it as true
};
Fields& fields(engine::World& w);

// ---- the creature definition ----

struct MobSounds {
  std::string random;        // now and then while it thinks
  std::string war_cry;       // when an attack starts
  std::string attack;        // each close-combat punch
  std::string shoot_attack;  // each shot
  std::string damage;        // when hurt
  std::string death;         // when it dies
  std::string jump;          // when it jumps
};

// Frame ranges; a kind without both frames is never shown.
struct MobAnimation {
  double speed_normal = 15;
  std::optional<double> speed_run;  // unset: speed_normal
  std::optional<double> stand_start, stand_end, walk_start, walk_end;
  std::optional<double> run_start, run_end, punch_start, punch_end;
  std::optional<double> shoot_start, shoot_end;
};

class Mob;
using MobRightClickFn =
    std::function<void(engine::World&, Mob& self, engine::ObjectHandle clicker)>;
using MobCustomFn = std::function<void(engine::World&, Mob& self)>;
using MobDieFn = std::function<void(engine::World&, Mob& self, engine::Vec3 pos)>;

// The record given to register_mob. Fields left out keep these values.
struct MobDef {
  // ---- kind and combat ----
  std::string type = "animal";  // "animal" or "monster" (hunts players)
  bool passive = false;         // true: never answers punches
  std::string attack_type;      // "dogfight", "shoot" or "dogshoot"
  double reach = 3;             // nodes
  int damage = 0;               // `fleshy` damage of one close-combat punch
  bool group_attack = false;    // answers a fellow creature's call for help
  bool docile_by_day = false;   // hunts only at night
  bool pathfinding = false;     // accepted, unused
  // Item name and the damage a punch with it does instead (negative heals).
  std::vector<std::pair<std::string, int>> immune_to;
  std::string arrow;           // projectile entity of a shooter
  double shoot_interval = 1;   // seconds
  double shoot_offset = 0;     // height above the position the shot starts at
  int dogshoot_switch = 0;     // accepted, unused
  int dogshoot_count_max = 0;  // accepted, unused

  // ---- health and looks ----
  int hp_min = 5, hp_max = 10;
  int armor = 100;  // its `fleshy` armor group
  engine::Aabb collisionbox{{-0.25, -0.25, -0.25}, {0.25, 0.25, 0.25}};
  std::string visual = "mesh";
  engine::Vec3 visual_size{1, 1, 1};
  std::string mesh;
  // Alternatives; one is chosen at random for a new creature. Each is a list of textures.
  std::vector<std::vector<std::string>> textures;
  std::vector<std::vector<std::string>> child_texture;  // looks of a young one
  std::vector<std::string> gotten_texture;              // looks after its product was taken
  std::string gotten_mesh;
  std::string blood_texture = "pemdrow_blood.png";
  std::string drawtype;  // "side" and "front" accepted; the yaw is its facing
  bool makes_footstep_sound = false;

  // ---- movement ----
  double walk_velocity = 1, run_velocity = 2;  // nodes per second
  bool runaway = false;                        // flees its hitter for 5 s
  bool jump = true;                            // jumps when blocked
  double jump_height = 6;                      // upward speed of a jump
  double stepheight = 0.6;                     // heights it climbs without jumping
  double fear_height = 0;                      // never steps toward a deeper drop; 0: no check
  int floats = 1;                              // 1: rises in liquids
  double fall_speed = -10;                     // gravity
  int fall_damage = 1;                         // 0: falls never hurt
  double view_range = 5;                       // nodes

  // ---- surroundings: health lost per second ----
  int water_damage = 0, lava_damage = 0, light_damage = 0;

  // ---- food and products ----
  std::vector<engine::DropEntry> drops;  // given at a death by a player's hand
  std::vector<std::string> follow;       // its food; a player wielding one is followed
  int replace_rate = 0;                  // 1 in this per second it eats; 0: never
  std::vector<std::string> replace_what;
  std::string replace_with = "air";
  double replace_offset = 0;  // height of the eaten cell relative to its position

  MobSounds sounds;
  std::optional<MobAnimation> animation;

  // ---- hooks ----
  MobRightClickFn on_rightclick;
  MobCustomFn do_custom;  // every step
  MobDieFn on_die;        // at death, with the position it died at
};

// Registers the creature's entity type at load.
void register_mob(engine::Loader& l, std::string name, MobDef def);

// Natural spawning: every 30 s on `nodes` (names or "group:" entries) beside air, with chance
// 1 in `chance`, when the light above is within [min_light, max_light], at most
// `active_object_count` objects are around, at or below `max_height`, and two free cells
// stand above the node. `day`: true by day only, false by night only, unset any time.
void register_spawn(engine::Loader& l, std::string name, std::vector<std::string> nodes,
                    int max_light, int min_light, int chance, int active_object_count,
                    int max_height, std::optional<bool> day = std::nullopt);
// The same rule as data, for content that keeps its rules in a table.
struct SpawnRule {
  std::string_view name;
  std::vector<std::string_view> nodes;
  int max_light, min_light, chance, active_object_count, max_height;
  std::optional<bool> day;
};
void register_spawn(engine::Loader& l, const SpawnRule& r);

// The creature's inventory item, named exactly as the creature. `addegg` and `no_creative`
// are accepted and unused.
void register_egg(engine::Loader& l, std::string name, std::string description, std::string image,
                  int addegg = 0, bool no_creative = false);

// Items and entities under the old name become the new ones.
void alias_mob(engine::Loader& l, std::string old_name, std::string new_name);

// ---- projectiles ----

// A full punch by `by` of `fleshy` damage, as a shot's hit gives it.
engine::PunchSpec hit_with(engine::ObjectHandle by, int fleshy);

class Arrow;
struct ArrowDef {
  std::string visual = "sprite";
  engine::Vec3 visual_size{1, 1, 1};
  std::vector<std::string> textures;
  double velocity = 6;  // nodes per second of a framework shot
  std::function<void(engine::World&, Arrow& self, engine::ObjectHandle player)> hit_player;
  std::function<void(engine::World&, Arrow& self, engine::ObjectHandle creature)> hit_mob;
  std::function<void(engine::World&, Arrow& self, engine::Pos pos, engine::Node node)> hit_node;
};

void register_arrow(engine::Loader& l, std::string name, ArrowDef def);

// A creature projectile: flies until it hits a player, a creature or a walkable node (each
// hit once), or 10 s are up. Never hits its launcher. Not saved.
class Arrow : public engine::Entity {
 public:
  Arrow(std::string name, std::shared_ptr<const ArrowDef> def);
  const std::string& name() const { return name_; }
  const ArrowDef& def() const { return *def_; }

  double velocity = 0;            // starts as the definition's
  int switch_flag = 0;            // the `switch` field: 1 once launched; a shot without it ends
  std::string playername;         // a thrower's name: never hit
  engine::ObjectHandle launcher;  // never hit
  double timer = 0;               // seconds flown

  void on_activate(std::string_view saved, double dtime_unloaded) override;
  void on_step(double dtime, const engine::MoveResult& moves) override;

 private:
  std::string name_;
  std::shared_ptr<const ArrowDef> def_;
};

// ---- the creature ----

class Mob : public engine::Creature {
 public:
  Mob(std::string name, std::shared_ptr<const MobDef> def);

  const std::string& name() const { return name_; }
  const MobDef& def() const { return *def_; }

  // engine::Creature
  bool group_attack() const override { return def_->group_attack; }
  std::string state() const override { return state_; }
  // Attacks any object; nothing while it already attacks.
  void do_attack(engine::ObjectHandle target, double distance) override;

  // Public state, read and changed by the content's hooks.
  std::string type;  // starts as the definition's; "monster" hunts
  bool tamed = false;
  std::string owner;
  bool child = false;
  bool gotten = false;
  std::vector<std::vector<std::string>> child_texture;
  engine::Vec3 base_size;
  engine::Aabb base_colbox;
  std::vector<std::string> base_texture;  // the texture set it was given
  std::string base_mesh;
  int hp_max = 0;  // its health range's top; feeding heals up to it
  int food = 0;    // feedings counted towards the next clearing of `gotten`
  double lifetimer = 600;

  void set_state(std::string s) { state_ = std::move(s); }
  // Horizontal speed along its facing; the vertical speed is kept.
  void set_velocity(double speed);
  double get_velocity() const;  // horizontal speed
  // "stand", "walk", "run", "punch" or "shoot".
  void set_animation(std::string_view kind);
  // Turns it to face the point (horizontally).
  void face(engine::Vec3 point);
  // Sets its textures (the visible ones; saved with it).
  void set_textures(std::vector<std::string> textures);
  // Sets its mesh (saved with it).
  void set_mesh(std::string mesh);
  // Sets its drawn size and its collision and selection box (saved with it); a young one
  // gets half of base_size and base_colbox.
  void set_size(engine::Vec3 visual_size, engine::Aabb collisionbox);

  struct AttackRecord {
    engine::ObjectHandle target;
    double dist = 0;
  };
  AttackRecord attack;
  engine::ObjectHandle following;
  engine::ObjectHandle runaway_from;
  double runaway_timer = 0;

  void on_activate(std::string_view saved, double dtime_unloaded) override;
  void on_step(double dtime, const engine::MoveResult& moves) override;
  bool on_punch(const engine::Punch& punch) override;
  void on_right_click(engine::ObjectHandle clicker) override;
  void on_death(engine::ObjectHandle killer) override;
  std::string on_save() override;
  std::optional<uint64_t> saved_digest() override;

  // Behaviour internals, public for the framework's units.
  struct Inner;
  Inner& inner() { return *inner_; }

 private:
  void think();
  void wander();
  bool follow_step();  // true: it follows a player this time
  void attack_step(double dtime);
  void stop_attack();
  void turn_randomly();
  bool pit_ahead();  // a drop deeper than fear_height lies in its way

  std::string name_;
  std::shared_ptr<const MobDef> def_;
  std::string state_ = "stand";
  std::shared_ptr<Inner> inner_;
};

// ---- run time, from a creature's right-click handler ----

// Feeds the creature when the clicker wields one of its `follow` items: one is used unless
// creative, +4 health up to hp_max; at `feed_count` feedings the count restarts, `gotten`
// clears and, with `tame`, an unowned creature becomes the clicker's. True when it fed.
// `breed` is accepted and unused.
bool feed_tame(engine::World& w, Mob& self, engine::ObjectHandle clicker, int feed_count,
               bool breed, bool tame);

// Tries to catch the creature into the clicker's "main" list as its item: chances in percent
// by empty hand, with "pemdrow:net" and with "pemdrow:magic_lasso"; another player's tamed
// creature never, and with `force_take` false only the clicker's own tamed ones. A non-empty
// `replace_with` is given instead of the creature's own item. True when it was caught.
bool capture_mob(engine::World& w, Mob& self, engine::ObjectHandle clicker, int chance_hand,
                 int chance_net, int chance_lasso, bool force_take, std::string replace_with = "");

// A small explosion: cells within `radius` are cleared (protected ones skipped, blast
// handlers called instead); with `fire`, flames in cleared cells above walkable nodes;
// `smoke` shows particles.
void explosion(engine::World& w, engine::Pos pos, double radius, int fire, int smoke);

}  // namespace pemdrow
