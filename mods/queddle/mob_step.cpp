// The creature's step: despawning, gravity, falls, the recovery pause, then about once a
// second (every step while it attacks) its surroundings, the hunt, following and its state.
#include <cmath>
#include <numbers>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/objects/objects.h"
#include "engine/server/sound.h"
#include "mods/queddle/queddle.h"

namespace queddle {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double gravity = -10;
// Players within this distance keep a creature whose life has run out.
constexpr double despawn_guard = 10;
// The hunt tests the line of sight at points this far apart.
constexpr double hunt_sight_step = 2;

// An empty name means that the definition has no such sound. The sound is tied to the object, not
// to a fixed point.
void play(engine::World& w, const std::string& sound, engine::ObjectHandle at) {
  if (sound.empty()) return;
  engine::SoundParams sp;
  sp.object = at.id();
  w.sound_play({sound}, sp);
}

bool any_player_within(engine::World& w, engine::Vec3 p, double r) {
  for (engine::ObjectId id : w.objects().objects_within(p, r))
    if (const engine::Object* o = w.objects().get(id); o && o->is_player) return true;
  return false;
}

}  // namespace

// Takes health directly, without a punch, so there is no knockback, counter-attack or drop. False
// means that the creature is gone, and the caller must then leave its step at once.
bool Mob::hurt(int amount) {
  engine::ObjectHandle me = self();
  me.set_hp(me.get_hp() - amount);
  return me.valid();
}

// Daylight, water and lava in its own cell, in that order.
bool Mob::surroundings_damage() {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  const engine::Vec3 pos = me.get_pos();
  const engine::Pos cell = engine::round_to_node(pos);
  // Daylight hurts above height 0, in light over 4 and between 0.2 and 0.8 of the day. The call to
  // hurt stands last in the condition, so it runs once all of these hold.
  if (def_->light_damage != 0 && pos.y > 0) {
    const std::optional<int> light = w.light_at(cell);
    const double t = w.time_of_day();
    if (light && *light > 4 && t > 0.2 && t < 0.8 && !hurt(def_->light_damage)) return false;
  }
  // Saves the node lookup for creatures that neither water nor lava can harm.
  if (def_->water_damage == 0 && def_->lava_damage == 0) return true;
  const std::string& node = w.node_name(w.get_node(cell));
  // Water and lava are tested separately: a node in both groups costs both amounts, provided the
  // creature survives the first.
  if (def_->water_damage != 0 && w.item_group(node, "water") != 0 && !hurt(def_->water_damage))
    return false;
  if (def_->lava_damage != 0 && w.item_group(node, "lava") != 0 && !hurt(def_->lava_damage))
    return false;
  return true;
}

// Attacks the first player found that is alive, closer than view_range, inside the field of view
// and not hidden. That is the first in the object manager's order, not necessarily the nearest.
void Mob::search_target() {
  engine::World& w = world();
  // Both ends of the sight line are raised by 1, so the distance between them equals the one
  // between the two positions.
  const engine::Vec3 eye = self().get_pos() + engine::Vec3{0, 1, 0};
  const double range = def_->view_range;
  engine::ObjectManager& om = w.objects();
  for (engine::ObjectId id : om.objects_within(self().get_pos(), range)) {
    const engine::Object* o = om.get(id);
    // A dead player is no prey: the fight would end on the same step, with a war cry each
    // second until the respawn.
    if (!o || !o->is_player || o->hp <= 0) continue;
    const engine::Vec3 p = o->pos + engine::Vec3{0, 1, 0};
    const double dist = eye.distance(p);
    if (!(dist < range) || !in_fov(p)) continue;
    if (!w.line_of_sight(eye, p, hunt_sight_step).first) continue;
    do_attack(om.handle(id), dist);
    return;
  }
}

// Walks after a player who holds the item named in the definition. True means that it has moved
// the creature for this step, and on_step then skips standing, walking and attacking.
bool Mob::follow_step() {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  const engine::Vec3 pos = me.get_pos();
  const double range = def_->view_range;
  // A handle that has a world but is no longer valid once pointed at somebody. An empty one has no
  // world, and there is nothing to reset.
  if (following.world() && !following.valid()) {
    // The followed player left.
    following = {};
    v_start = false;
  }
  if (!following.valid()) {
    for (const engine::ObjectHandle& p : w.players_within(pos, range))
      if (p.get_pos().distance(pos) < range) {
        following = p;
        break;
      }
    if (!following.valid()) return false;
  }
  // Tested on each call, so putting the item away ends the following at the next one.
  if (following.get_wielded_item().name() != def_->follow) {
    following = {};
    return false;
  }
  const engine::Vec3 target = following.get_pos();
  const double dist = target.distance(pos);
  if (dist > range) {
    following = {};
    v_start = false;
    return false;
  }
  face(target);
  if (dist > 2) {
    // The first step just starts the creature moving. From the second on, a low speed with no
    // vertical motion means that something blocks the way, and it jumps. Without v_start it would
    // jump on setting off, when it is naturally still slow.
    if (!v_start) {
      v_start = true;
    } else if (def_->jump && get_velocity() <= 1.5 && me.get_velocity().y == 0) {
      engine::Vec3 v = me.get_velocity();
      me.set_velocity({v.x, 6, v.z});
    }
    set_velocity(def_->walk_velocity);
    set_animation("walk");
  } else {
    v_start = false;
    set_velocity(0);
    set_animation("stand");
  }
  return true;
}

// The turn is relative to the present yaw, from -180 to 180 degrees. It changes the yaw alone; the
// creature keeps moving the old way until set_velocity is called.
void Mob::turn_randomly() {
  engine::ObjectHandle me = self();
  const double degrees = double(world().random().next_int(0, 360) - 180);
  me.set_yaw(me.get_yaw() + degrees / 180 * pi);
}

// Turns in one of four calls, then may set off. The turn comes first so that the walk starts in
// the new direction.
void Mob::stand_step() {
  engine::Random& r = world().random();
  if (r.next_int(1, 4) == 1) turn_randomly();
  set_velocity(0);
  set_animation("stand");
  // The draw runs from 1 to 100, so a walk_chance of 0 keeps it standing and 100 makes it walk at
  // once.
  if (double(r.next_int(1, 100)) <= def_->walk_chance) {
    set_velocity(def_->walk_velocity);
    state_ = "walk";
    set_animation("walk");
  }
}

// Called about once a second. With 30 chances in 100 to stop each time, a walk lasts a little over
// three calls on average.
void Mob::walk_step() {
  engine::Random& r = world().random();
  engine::ObjectHandle me = self();
  if (r.next_int(1, 100) <= 30) turn_randomly();
  if (def_->jump && get_velocity() <= 0.5 && me.get_velocity().y == 0) {
    engine::Vec3 v = me.get_velocity();
    me.set_velocity({v.x, 5, v.z});
  }
  set_animation("walk");
  // Set again on every call, because a turn above does not redirect the motion by itself and an
  // obstacle may have slowed the creature down.
  set_velocity(def_->walk_velocity);
  if (r.next_int(1, 100) <= 30) {
    set_velocity(0);
    state_ = "stand";
    set_animation("stand");
  }
}

// Ends the fight completely: the target is dropped and the creature halts. v_start is cleared so
// that the next chase does not open with a jump.
void Mob::stop_attack() {
  state_ = "stand";
  v_start = false;
  set_velocity(0);
  attack = {};
  set_animation("stand");
}

// Runs on every step of the attack. Beyond 2 it chases, closer it stands still and strikes about
// once a second. Facing comes before set_velocity because the speed is laid along the facing.
void Mob::dogfight_step() {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  engine::ObjectHandle target = attack.player;
  if (!target.valid()) {
    w.log().print("stop attacking");
    state_ = "stand";
    set_animation("stand");
    return;
  }
  const engine::Vec3 pos = me.get_pos(), tpos = target.get_pos();
  const double dist = pos.distance(tpos);
  if (dist > def_->view_range || target.get_hp() <= 0) {
    stop_attack();
    return;
  }
  attack.dist = dist;
  face(tpos);
  if (dist > 2) {
    if (!v_start) {
      v_start = true;
    } else if (def_->jump && get_velocity() <= 0.5 && me.get_velocity().y == 0) {
      engine::Vec3 v = me.get_velocity();
      me.set_velocity({v.x, 5, v.z});
    }
    set_velocity(def_->run_velocity);
    set_animation("run");
    return;
  }
  set_velocity(0);
  set_animation("punch");
  v_start = false;
  // on_step adds to timer on each step and leaves the reset during an attack to the attack itself.
  if (!(timer > 1)) return;
  // Reset before the line of sight is tested, so a blocked strike also waits a full second before
  // the next try.
  timer = 0;
  const engine::Vec3 up{0, 1.5, 0};
  if (!w.line_of_sight(tpos + up, pos + up).first) return;
  play(w, def_->sounds.attack, me);
  engine::ToolCapabilities caps;
  caps.full_punch_interval = 1.0;
  caps.damage_groups = {{"fleshy", def_->damage}};
  // The time since the last punch equals full_punch_interval, so the strike lands at full
  // strength. The direction points from the creature to its target.
  target.punch(engine::PunchSpec(me, 1.0, caps, tpos - pos));
  if (target.get_hp() <= 0) {
    state_ = "stand";
    set_animation("stand");
  }
}

// Shoots from where it stands for as long as the target is within view_range; it does not chase.
// Targets that are not players end the attack at once.
void Mob::shoot_step() {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  engine::ObjectHandle target = attack.player;
  if (!target.valid() || !target.is_player()) {
    state_ = "stand";
    set_animation("stand");
    return;
  }
  // The target's point is lowered by half a node and the shooter's raised by half, so d.y is 1
  // less than the real height difference. The + 1 at the end puts that back.
  const engine::Vec3 p = target.get_pos() - engine::Vec3{0, 0.5, 0};
  const engine::Vec3 s = me.get_pos() + engine::Vec3{0, 0.5, 0};
  const double dist = p.distance(s);
  if (dist > def_->view_range || target.get_hp() <= 0) {
    stop_attack();
    return;
  }
  attack.dist = dist;
  const engine::Vec3 d = p - s;
  me.set_yaw(engine::yaw_facing(d, def_->drawtype == "side"));
  set_velocity(0);
  // Straight on top of its target there is no direction to shoot in.
  if (!(timer > def_->shoot_interval) || !(dist > 0)) return;
  // A failed draw leaves timer alone, so the creature draws again on the next step. The interval
  // is thus the shortest time between two shots, with a short random wait on top.
  if (w.random().next_int(1, 100) > 60) return;
  timer = 0;
  set_animation("punch");
  play(w, def_->sounds.attack, me);
  // The shot starts at mid-height of the collision box.
  const engine::Aabb& box = def_->collisionbox;
  engine::ObjectHandle shot =
      w.spawn_entity(me.get_pos() + engine::Vec3{0, (box.min.y + box.max.y) / 2, 0}, def_->arrow);
  if (!shot.valid()) return;
  const Arrow* a = shot.entity_as<Arrow>();
  // An entity that is not an Arrow has no velocity to read, and the shot then gets speed 0.
  const double v = a ? a->def().velocity : 0;
  // Level with a target 10 away, d is (10, -1, 0) and dist about 10.05, so the shot flies flat at
  // about 0.995 of the arrow's velocity.
  shot.set_velocity(engine::Vec3{d.x, d.y + 1, d.z} * (v / dist));
}

// The order matters: removal first, then gravity and falls, which go on during a pause, then the
// thinking, which does not. Each call that can remove the creature is followed by a return when it
// did.
void Mob::on_step(double dtime, const engine::MoveResult&) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  if (def_->type == "monster" && only_peaceful(w)) {
    me.remove();
    return;
  }

  // Counts for tamed and fighting creatures too. They are spared by the test below, so one whose
  // fight ends after its time has run out goes on the next step, unless a player is near.
  lifetimer -= dtime;
  if (lifetimer <= 0 && !tamed && state_ != "attack" &&
      !any_player_within(w, me.get_pos(), despawn_guard)) {
    w.log().action("lifetimer expired, removed mob " + name_);
    me.remove();
    return;
  }

  engine::Vec3 v = me.get_velocity();
  if (v.y > 0.1) {
    // Rising: a push forward helps it over what it jumps onto.
    const engine::Vec3 f = engine::yaw_direction(facing_yaw()) * 2;
    me.set_acceleration({f.x, gravity, f.z});
  } else {
    me.set_acceleration({0, gravity, 0});
  }

  // This part runs when the flag is set. old_y is the height at which the creature last had no
  // vertical speed, so the whole drop is counted at landing, however many steps it took.
  if (def_->disable_fall_damage && v.y == 0) {
    const double y = me.get_pos().y;
    if (old_y) {
      const double drop = *old_y - y;
      // Whole health points; resting heights carry rounding noise, so a fall of 7 costs 2.
      if (drop > 5 && !hurt(int(std::floor(std::min(drop - 5 + 1e-6, 1e6))))) return;
    }
    old_y = y;
  }

  // The step in which the pause reaches 0 still returns here, so thinking resumes one step later.
  // timer stands still meanwhile.
  if (pause_timer > 0) {
    pause_timer = std::max(0.0, pause_timer - dtime);
    return;
  }

  timer += dtime;
  const bool attacking = state_ == "attack";
  if (!attacking) {
    // Outside an attack the rest runs about once a second. During an attack it runs on each step,
    // and the attack code uses timer for its own intervals.
    if (timer < 1) return;
    timer = 0;
  }

  if (!def_->sounds.random.empty() && w.random().next_int(1, 100) == 1)
    play(w, def_->sounds.random, me);

  env_damage_timer += dtime;
  if (attacking) {
    // An attacking creature gets here on every step, so a second timer holds the damage to about
    // once a second. The others arrive at that pace already.
    if (env_damage_timer > 1) {
      env_damage_timer = 0;
      if (!surroundings_damage()) return;
    }
  } else if (!surroundings_damage()) {
    return;
  }

  // A target found here sets state_ to "attack", and the attack's first step follows below in this
  // same call. That is why attacking is kept from before.
  if (def_->type == "monster" && !attacking && damage_enabled(w)) search_target();

  if (!def_->follow.empty() && follow_step()) return;

  if (state_ == "stand") {
    stand_step();
  } else if (state_ == "walk") {
    walk_step();
  } else if (state_ == "attack") {
    if (def_->attack_type == "dogfight")
      dogfight_step();
    else if (def_->attack_type == "shoot")
      shoot_step();
  }
}

}  // namespace queddle
