// Fighting: the attack every step (close combat, shots or both), and a punched creature's
// answer (immunities, drops, blood, running away, striking back and calling its kind).
#include <algorithm>
#include <cmath>

#include "engine/content/tool.h"
#include "engine/core/random.h"
#include "engine/server/sound.h"
#include "mods/queddle/queddle.h"
#include "mods/rostival/mob_inner.h"

namespace pemdrow {

namespace {

// Used by attack_step for every creature kind, unlike the shot interval, which comes from the
// definition.
constexpr double punch_interval = 1;  // close-combat punches, seconds apart
// Seconds of flight after a punch; each further punch that it survives starts them again.
constexpr double runaway_time = 5;
constexpr double alert_radius = 5;  // its kind this close joins a fight

// Sends a short burst from a box of 0.2 either way around the creature's origin. Kinds without a
// blood texture show nothing.
void blood(engine::World& w, const Mob& m) {
  if (m.def().blood_texture.empty()) return;
  const engine::Vec3 p = m.self().get_pos();
  const engine::Vec3 spread{0.2, 0.2, 0.2};
  engine::ParticleSpawnerDef b;
  b.amount = 5;
  b.time = 0.25;
  b.minpos = p - spread;
  b.maxpos = p + spread;
  b.minvel = {-1, 0, -1};
  b.maxvel = {1, 2, 1};
  b.minacc = {0, -10, 0};
  b.maxacc = {0, -10, 0};
  b.minexptime = 0.1;
  b.maxexptime = 1;
  b.minsize = 0.5;
  b.maxsize = 1;
  b.texture = m.def().blood_texture;
  w.add_particle_spawner(b);
}

}  // namespace

// Runs one step of a fight: drop a lost target, turn to it, then shoot, close in or punch. Each
// branch returns once it has chosen, so one step never both shoots and punches.
void Mob::attack_step(double dtime) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  engine::ObjectHandle target = attack.target;
  if (!target.valid() || target.get_hp() <= 0) {
    stop_attack();
    return;
  }
  const engine::Vec3 pos = me.get_pos(), tpos = target.get_pos();
  const double dist = pos.distance(tpos);
  // Written as a negation so that a distance that is not a number also ends the attack.
  if (!(dist <= def_->view_range)) {
    stop_attack();
    return;
  }
  attack.dist = dist;
  // Both timers run whatever the creature is doing. One that was biting can therefore shoot at
  // once when its target steps out of reach.
  inner_->punch_timer += dtime;
  inner_->shoot_timer += dtime;
  const std::string& kind = def_->attack_type;
  // "dogshoot" picks its way by distance on every step: shots beyond reach, punches within it.
  const bool shoots = kind == "shoot" || (kind == "dogshoot" && dist > def_->reach);
  face(tpos);

  if (shoots) {
    set_velocity(0);
    set_animation("shoot");
    if (inner_->shoot_timer < def_->shoot_interval || def_->arrow.empty()) return;
    inner_->shoot_timer = 0;
    const engine::Vec3 from = pos + engine::Vec3{0, def_->shoot_offset, 0};
    // From the muzzle height to one unit above the target's origin. With both on level ground 6
    // apart and a shoot_offset of 0, this is {6, 1, 0} before scaling.
    const engine::Vec3 aim = tpos + engine::Vec3{0, 1, 0} - from;
    const double len = aim.length();
    // A zero length would divide by zero below.
    if (!(len > 0)) return;
    engine::ObjectHandle shot = w.spawn_entity(from, def_->arrow);
    Arrow* a = shot.entity_as<Arrow>();
    if (!a) {
      // The arrow name may belong to some other entity, which is taken away again and not left
      // lying at the shooter.
      shot.remove();
      return;
    }
    a->switch_flag = 1;
    a->launcher = me;
    // Dividing by len leaves only the direction, so the shot flies at the arrow's own speed at any
    // range.
    shot.set_velocity(aim * (a->velocity / len));
    play_sound(w, def_->sounds.shoot_attack, me);
    return;
  }

  if (kind != "dogfight" && kind != "dogshoot") return;
  if (dist > def_->reach) {
    set_velocity(def_->run_velocity);
    set_animation("run");
    return;
  }
  set_velocity(0);
  set_animation("punch");
  if (inner_->punch_timer < punch_interval) return;
  // Reset before the sight test, so a punch blocked by a wall also costs the full interval.
  inner_->punch_timer = 0;
  const engine::Vec3 up{0, 0.5, 0};
  if (!w.line_of_sight(pos + up, tpos + up).first) return;
  play_sound(w, def_->sounds.attack, me);
  engine::ToolCapabilities caps;
  caps.full_punch_interval = 1.0;
  caps.damage_groups = {{"fleshy", def_->damage}};
  target.punch(engine::PunchSpec(me, 1.0, caps, tpos - pos));
}

// Returns true when it has set the health itself, and false to leave the punch's normal damage to
// the caller. The reactions run in both cases, before any damage is applied.
bool Mob::on_punch(const engine::Punch& punch) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  const engine::ObjectHandle hitter = punch.puncher;
  // The weapon wears and sounds as on the own engine's creatures.
  queddle::process_weapon(w, hitter, &punch.tool_capabilities, punch.weapon);

  int damage = punch.damage;
  bool own = false;
  // The first entry for the weapon wins. An entry of 0 still counts as handled here, which is what
  // makes the creature immune.
  for (const auto& [item, instead] : def_->immune_to)
    if (!punch.weapon.empty() && item == punch.weapon) {
      damage = instead;
      own = true;
      break;
    }

  const int hp = me.get_hp();
  if (damage > 0) {
    blood(w, *this);
    play_sound(w, def_->sounds.damage, me);
  }
  // Health isn't lowered yet, so death is foreseen from hp - damage. The drops are thrown while
  // the creature still has a position.
  if (damage > 0 && hp - damage <= 0 && hitter.is_player()) {
    const engine::Vec3 at = me.get_pos() + engine::Vec3{0, 0.5, 0};
    for (const engine::ItemStack& s : engine::roll_drops(def_->drops, w.random()))
      w.throw_item(at, s);
  }

  // Only a survivor reacts, and never to a punch of its own.
  if (hitter.valid() && !(hitter == me) && hp - damage > 0) {
    if (def_->runaway) {
      state_ = "runaway";
      runaway_from = hitter;
      runaway_timer = runaway_time;
      // The old target is dropped, so that fleeing doesn't leave a fight behind.
      attack = {};
      // Hitter to creature is the direction away from the hitter.
      me.set_yaw(engine::yaw_facing(me.get_pos() - hitter.get_pos()));
      set_velocity(def_->run_velocity);
      set_animation("run");
    } else if (!def_->passive) {
      do_attack(hitter, hitter.get_pos().distance(me.get_pos()));
      if (def_->group_attack)
        for (const engine::ObjectHandle& o : w.objects_within(me.get_pos(), alert_radius)) {
          Mob* m = o.entity_as<Mob>();
          // Helpers need the same name and the group_attack flag too. They get do_attack directly,
          // so the call doesn't spread on from them.
          if (!m || m == this || m->name() != name_ || !m->def().group_attack) continue;
          m->do_attack(hitter, hitter.get_pos().distance(o.get_pos()));
        }
    }
  }

  if (!own) return false;
  // Negative damage heals: at 5 of 20, -10 gives 15; at 12 it stops at 20. The inner max keeps a
  // creature already above hp_max from losing health by it.
  if (damage < 0)
    me.set_hp(std::min(hp - damage, std::max(hp, hp_max)));
  else if (damage > 0)
    me.set_hp(hp - damage, "punch");
  return true;
}

}  // namespace pemdrow
