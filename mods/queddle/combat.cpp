// A punched creature: the weapon's wear and sound, drops for a player's kill, blood,
// knockback and pause, the counter-attack and the call for help; and the distance helper.
#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/inventory/inventory.h"
#include "engine/server/sound.h"
#include "mods/queddle/queddle.h"

namespace queddle {

namespace {

// The share of a tool's life one full punch uses: 75 punches of a 1 s weapon wear it out.
constexpr double punches_per_life = 75;
// Creatures within this distance of a hitter answer the call for help.
constexpr double alert_radius = 5;

}  // namespace

int get_distance(std::optional<engine::Vec3> a, std::optional<engine::Vec3> b) {
  if (!a || !b) return 0;
  const double dx = a->x - b->x, dz = a->z - b->z;
  const double d = std::floor(std::sqrt(dx * dx + dz * dz));
  // Positions are finite but not bounded; the answer is.
  return int(std::clamp(std::abs(d), 0.0, 1e9));
}

void process_weapon(engine::World& w, engine::ObjectHandle hitter,
                    const engine::ToolCapabilities* caps, std::string_view weapon) {
  if (!hitter.valid()) return;
  const engine::ItemDef* def = w.item_def(weapon);
  if (caps && def && def->type == engine::ItemType::tool) {
    engine::ItemStack hand = hitter.get_wielded_item();
    const double wear = std::floor(caps->full_punch_interval / punches_per_life * 65535);
    // Only the weapon the punch was dealt with, and only where the hand still holds it (an
    // arrow's hit must not wear the bow).
    if (hand.name() == weapon && wear > 0) {
      hand.add_wear(int(std::min(wear, 65536.0)));
      hitter.set_wielded_item(hand);
    }
  }
  // A node's sound table has no sound for hitting with it.
  if (def && def->type == engine::ItemType::node) return;
  engine::SoundParams sp;
  sp.object = hitter.id();
  w.sound_play({"grundel_sword_wood"}, sp);
}

void Mob::blood() {
  if (!(def_->blood_amount > 0)) return;
  const engine::Vec3 p = self().get_pos() + engine::Vec3{0, def_->blood_offset, 0};
  const engine::Vec3 spread{0.2, 0.2, 0.2};
  engine::ParticleSpawnerDef b;
  b.amount = 5;
  b.time = 0.25;
  b.minpos = p - spread;
  b.maxpos = p + spread;
  b.minvel = {0, -2, 0};
  b.maxvel = {2, 2, 2};
  b.minacc = {-4, -4, -4};
  b.maxacc = {4, -4, 4};
  b.minexptime = 0.1;
  b.maxexptime = 1;
  b.minsize = 0.5;
  b.maxsize = 1;
  b.collisiondetection = false;
  b.texture = def_->blood_texture;
  world().add_particle_spawner(b);
}

void Mob::knock_back(const engine::Punch& punch) {
  double kb = def_->knock_back, r = def_->recovery_time;
  const double interval = punch.tool_capabilities.full_punch_interval;
  if (punch.time_from_last_punch < interval) {
    const double share = punch.time_from_last_punch / interval;
    kb *= share;
    r *= share;
  }
  engine::ObjectHandle me = self();
  const double kick = me.get_velocity().y == 0 ? 2 : 0;
  me.set_velocity({punch.dir.x * kb, kick, punch.dir.z * kb});
  pause_timer = r;
}

void Mob::alert(engine::ObjectHandle hitter) {
  for (const engine::ObjectHandle& o : world().objects_within(hitter.get_pos(), alert_radius)) {
    // A creature that punched is never made to attack itself.
    if (o == hitter) continue;
    engine::Creature* c = o.entity_as<engine::Creature>();
    if (!c || !c->group_attack() || c->state() == "attack") continue;
    c->do_attack(hitter, 1);
  }
}

bool Mob::on_punch(const engine::Punch& punch) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  const engine::ObjectHandle hitter = punch.puncher;
  process_weapon(w, hitter, &punch.tool_capabilities, punch.weapon);

  // The engine takes the damage after this handler and removes the creature at 0.
  if (me.get_hp() - punch.damage <= 0 && hitter.is_player() && hitter.get_inventory()) {
    const engine::Vec3 at = me.get_pos() + engine::Vec3{0, 0.5, 0};
    for (const engine::ItemStack& s : engine::roll_drops(def_->drops, w.random()))
      w.throw_item(at, s);
    if (!def_->sounds.death.empty()) {
      // Where it dies: the creature itself is gone at the end of the step.
      engine::SoundParams sp;
      sp.pos = me.get_pos();
      w.sound_play({def_->sounds.death}, sp);
    }
  }

  blood();
  knock_back(punch);

  // A creature that hits itself is neither its own target nor a reason to call for help.
  if (!def_->passive && hitter.valid() && !(hitter == me)) {
    if (state_ != "attack") do_attack(hitter, 1);
    alert(hitter);
  }
  return false;
}

}  // namespace queddle
