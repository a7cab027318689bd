// The creature entity: registration, its methods, activation and saved data.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/value.h"
#include "engine/objects/properties.h"
#include "engine/server/sound.h"
#include "mods/queddle/queddle.h"

namespace queddle {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double gravity = -10;
// Saved data is a small record; anything bigger or deeper is not one of ours.
const engine::ParseLimits saved_limits{64 * 1024, 8};

// Builds the engine properties that creatures of one definition start with. Selection uses the
// collision box, so what can be pointed at is also what collides. hp_max is kept at 1 or more even
// when hp_min is 0 or negative; the real health is set later, in on_activate.
engine::ObjectProperties body(const MobDef& d) {
  engine::ObjectProperties p;
  p.physical = true;
  p.collisionbox = d.collisionbox;
  p.selectionbox = d.collisionbox;
  p.visual = d.visual;
  p.visual_size = d.visual_size;
  p.mesh = d.mesh;
  p.textures = d.textures;
  p.makes_footstep_sound = d.makes_footstep_sound;
  p.hp_max = std::max(1, d.hp_min);
  return p;
}

}  // namespace

// Adds hp_max once for every nodes_per_hp_max of distance, rounded down to whole points: with 15,
// 30 and 20000, a distance of 15000 gives 15 + 22 = 37. The clamp comes before the cast because
// converting a double outside the range of int is undefined.
int health_at(const MobDef& def, engine::Vec3 pos, double nodes_per_hp_max) {
  const double d = get_distance(engine::Vec3{}, pos);
  const double hp = double(def.hp_min) + std::floor(double(def.hp_max) * d / nodes_per_hp_max);
  return int(std::clamp(hp, -1e6, 1e6));
}

// Unset and malformed values both count as off. The setting is read on each call, so a change
// needs no restart.
bool only_peaceful(engine::World& w) {
  return w.settings().get_bool("only_peaceful_queddle").value_or(false);
}

// Unlike the peaceful setting this one counts as on when unset.
bool damage_enabled(engine::World& w) {
  return w.settings().get_bool("enable_damage").value_or(true);
}

// All creatures of one type share a single constant definition, kept alive by the factory and by
// each creature made from it. A change meant for one creature therefore belongs in Mob, not in the
// definition.
void register_mob(engine::Loader& l, std::string name, MobDef def) {
  auto shared = std::make_shared<const MobDef>(std::move(def));
  engine::EntityTypeDef t;
  t.initial_properties = body(*shared);
  // Worked out before name is moved into register_entity below; the factory keeps its own copy.
  const std::string full = l.full_name(name);
  t.factory = [full, shared] { return std::make_unique<Mob>(full, shared); };
  l.register_entity(std::move(name), std::move(t));
}

// Starts an attack unless one is running. The early return keeps the present target when another
// call arrives, and stops the war cry from sounding again.
void Mob::do_attack(engine::ObjectHandle target, double distance) {
  if (state_ == "attack") return;
  engine::World& w = world();
  if (!def_->sounds.war_cry.empty() && w.random().next_int(0, 100) < 90) {
    engine::SoundParams sp;
    sp.object = self().id();
    w.sound_play({def_->sounds.war_cry}, sp);
  }
  state_ = "attack";
  attack = {target, distance};
}

// Models of drawtype "side" are built a quarter turn off, so their yaw and their forward direction
// differ by 90 degrees. Movement and sight go through this method; face makes the matching
// correction when it sets the yaw.
double Mob::facing_yaw() const {
  const double yaw = self().get_yaw();
  return def_->drawtype == "side" ? yaw + pi / 2 : yaw;
}

// Replaces the horizontal speed and passes the vertical one through, so a jump or fall in progress
// goes on. The direction is the facing at this moment: turn first, then call this.
void Mob::set_velocity(double speed) {
  engine::ObjectHandle me = self();
  me.set_velocity(engine::velocity_along_yaw(facing_yaw(), speed, me.get_velocity().y));
}

double Mob::get_velocity() const {
  return engine::horizontal_speed(self().get_velocity());
}

bool Mob::in_fov(engine::Vec3 point) const {
  return engine::in_field_of_view(self().get_pos(), facing_yaw(), def_->fov, point);
}

void Mob::face(engine::Vec3 point) {
  engine::ObjectHandle me = self();
  me.set_yaw(engine::yaw_facing(point - me.get_pos(), def_->drawtype == "side"));
}

void Mob::set_animation(std::string_view kind) {
  if (!def_->animation || kind == current_animation) return;
  const MobAnimation& a = *def_->animation;
  std::optional<double> start, end, speed = a.speed_normal;
  if (kind == "stand") {
    start = a.stand_start, end = a.stand_end;
  } else if (kind == "walk") {
    start = a.walk_start, end = a.walk_end;
  } else if (kind == "run") {
    start = a.run_start, end = a.run_end, speed = a.speed_run;
  } else if (kind == "punch") {
    start = a.punch_start, end = a.punch_end;
  }
  // Leaves current_animation as it was, so it still names the frames on show.
  if (!start || !end || !speed) return;
  engine::AnimationSpec spec;
  spec.frame_start = *start;
  spec.frame_end = *end;
  spec.speed = *speed;
  spec.blend = 0;
  self().set_animation(spec);
  current_animation = std::string(kind);
}

// Sets up a new or reloaded creature. Health, armor, motion and yaw are made afresh; life and
// tameness come from the saved text when it is usable. The creature may be gone on return, so the
// caller has to test its handle.
void Mob::on_activate(std::string_view saved, double dtime_unloaded) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  const engine::Vec3 pos = me.get_pos();
  // Set afresh at every activation: tougher the farther from the origin.
  me.set_hp(health_at(*def_, pos, 20000));
  // Health of 0 or less removes the creature, and nothing below may work on a removed object.
  if (!me.valid()) return;
  if (def_->armor) {
    // The present groups are read and written back with one entry changed, so the others keep
    // their values.
    engine::Groups g = me.get_armor_groups();
    g["fleshy"] = *def_->armor;
    me.set_armor_groups(g);
  }
  me.set_acceleration({0, gravity, 0});
  state_ = "stand";
  me.set_velocity({0, me.get_velocity().y, 0});
  me.set_yaw(double(w.random().next_int(1, 360)) / 180 * pi);
  if (def_->type == "monster" && only_peaceful(w)) {
    me.remove();
    return;
  }
  lifetimer = 600 - dtime_unloaded;
  if (!saved.empty()) {
    // Outside input: each field counts only with its own kind of value.
    std::optional<engine::Value> v = engine::deserialize(saved, saved_limits);
    if (v && v->is_table()) {
      const engine::Value& life = (*v)["lifetimer"];
      // With NaN or infinity the test lifetimer <= 0 would stay false and the creature would not
      // expire.
      if (life.is_number() && std::isfinite(life.as_number()))
        lifetimer = life.as_number() - dtime_unloaded;
      const engine::Value& t = (*v)["tamed"];
      if (t.is_bool() && t.as_bool()) tamed = true;
    }
  }
  if (lifetimer <= 0 && !tamed) me.remove();
}

// Writes life, tameness and the definition's textures. on_activate reads the first two back and
// takes no notice of the textures.
std::string Mob::on_save() {
  engine::Value textures = engine::Value::table();
  for (const std::string& t : def_->textures) textures.push_back(t);
  engine::Value record = engine::Value::table();
  record.set("textures", std::move(textures));
  engine::Value t = engine::Value::table();
  t.set("lifetimer", lifetimer);
  t.set("tamed", tamed);
  t.set("textures", std::move(record));
  return engine::serialize(t);
}

void Mob::on_right_click(engine::ObjectHandle clicker) {
  if (def_->on_rightclick) def_->on_rightclick(world(), *this, clicker);
}

}  // namespace queddle
