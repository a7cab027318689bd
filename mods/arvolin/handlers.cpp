// The arrows' own hit effects: admin, fire, build, dig, toxic, tetanus and rainbow.
#include <utility>

#include "engine/core/random.h"
#include "engine/inventory/inventory.h"
#include "engine/server/sound.h"
#include "mods/arvolin/arvolin.h"

namespace arvolin {

namespace {

using engine::ObjectHandle;
using engine::Vec3;

const char* const FLAME = "hobbern:basic_flame";
const char* const RAINBOW_TEXTURE = "arvolin_rainbow.png";

// Effects that run over time hold only the arrow's handle; if the arrow is gone by a later round,
// entity_as gives null and nothing happens.
void remove_arrow(engine::World& w, ObjectHandle arrow) {
  if (ArrowEntity* a = arrow.entity_as<ArrowEntity>()) arrow_remove(w, *a);
}

// The protection line for a refused fire or build arrow; false when the cell is protected.
bool allowed(engine::World& w, engine::Pos p, ObjectHandle shooter) {
  const std::string who = shooter.player_name();
  if (!w.is_protected(p, who)) return true;
  if (!who.empty()) w.chat_send(who, engine::pos_to_string(p) + " is protected");
  return false;
}

bool buildable(engine::World& w, engine::Pos p) {
  // An unloaded cell yields no node and so counts as not buildable.
  const std::optional<engine::Node> n = w.get_node_if_loaded(p);
  return n && w.def(*n).buildable_to;
}

void fire_at(engine::World& w, ArrowEntity& a, Vec3 at, ObjectHandle shooter) {
  const engine::Pos p = engine::round_to_node(at);
  // Protection is asked first, so a player refused in a protected cell gets the chat line even
  // where the cell could not take a flame.
  if (allowed(w, p, shooter) && buildable(w, p) && w.node_def(FLAME)) w.set_node(p, FLAME);
  arrow_remove(w, a);
}

engine::PunchSpec punch_from(ObjectHandle puncher, double time) {
  return engine::PunchSpec(puncher, time, arrow_punch_caps(), std::nullopt,
                           std::string(ARROW_WEAPON));
}

// Whether a 1-in-10 draw let an effect go on: not on a 4, never once the target is at 0.
bool goes_on(engine::World& w, ObjectHandle target) {
  // The draw comes first, so each call uses one random number even for a dead target. A target
  // that lasts gets about ten rounds on average.
  return w.random().next_int(1, 10) != 4 && target.valid() && target.get_hp() > 0;
}

}  // namespace

bool needs_own_placement(const engine::World& w, std::string_view node_name) {
  return node_name == "grundel:chest_locked" || w.item_group(node_name, "door") > 0 ||
         w.item_group(node_name, "bed") > 0;
}

void arrow_admin_object(engine::World& w, ArrowEntity& a, ObjectHandle object, int, ObjectHandle,
                        Vec3) {
  if (object.valid()) {
    object.set_hp(0);
    object.punch(punch_from(a.self(), 9000));
  }
  arrow_remove(w, a);
}

void arrow_fire(engine::World& w, ArrowEntity& a, Vec3, ObjectHandle shooter, Vec3 last) {
  fire_at(w, a, last, shooter);
}

void arrow_fire_object(engine::World& w, ArrowEntity& a, ObjectHandle object, int,
                       ObjectHandle shooter, Vec3 last) {
  fire_at(w, a, object.valid() ? object.get_pos() : last, shooter);
}

void arrow_build(engine::World& w, ArrowEntity& a, Vec3, ObjectHandle shooter, Vec3 last) {
  const engine::Pos p = engine::round_to_node(last);
  engine::Inventory* inv = shooter.get_inventory();
  if (inv && allowed(w, p, shooter)) {
    // The block comes from the slot after the wielded one: with the bow in slot 1 it is slot 2.
    const int slot = shooter.get_wield_index() + 1;
    engine::ItemStack block = inv->get_stack("main", slot);
    const engine::NodeDef* nd = block.empty() ? nullptr : w.node_def(block.name());
    if (nd && buildable(w, p) && !needs_own_placement(w, nd->name)) {
      w.set_node(p, nd->name, 0);
      if (pays(state(w))) {
        // block is a local copy, so the reduced stack must be written back or the shot would cost
        // nothing.
        block.take(1);
        inv->set_stack("main", slot, block);
      }
    }
  }
  arrow_remove(w, a);
}

void arrow_dig(engine::World& w, ArrowEntity& a, Vec3 pos, ObjectHandle shooter, Vec3) {
  // Only as its shooter: protection, drops and wear are his.
  if (shooter.valid()) w.dig_node(engine::round_to_node(pos), shooter);
  arrow_remove(w, a);
}

// Punches at once, then draws whether to go on, and if so calls itself again later. The lambda
// copies the three handles, and each round tests shooter and target afresh, since either may have
// left meanwhile. The arrow is removed only when the chain ends.
void arrow_toxic(engine::World& w, ObjectHandle arrow, ObjectHandle target, ObjectHandle shooter) {
  // The poison needs its shooter and its target; the arrow itself may be gone.
  if (!shooter.valid() || !target.valid()) {
    remove_arrow(w, arrow);
    return;
  }
  target.punch(punch_from(shooter, 3));
  if (goes_on(w, target)) {
    // Starts at 0.5 s and stays within 2 s: a draw of 0.5 gives 0.5 + 0.75 = 1.25 s.
    const double delay = 0.5 + 1.5 * w.random().next_double();
    w.after(delay, [arrow, target, shooter](engine::World& w2) {
      arrow_toxic(w2, arrow, target, shooter);
    });
  } else {
    remove_arrow(w, arrow);
  }
}

// Works in two phases, told apart by whether the target is attached. A call with a free target
// only seizes it and schedules nothing; a call with an attached one makes the draw and, while that
// succeeds, calls itself again after 1 to 4 whole seconds. It deals no punches itself.
void arrow_tetanus(engine::World& w, ObjectHandle arrow, ObjectHandle target,
                   ObjectHandle shooter) {
  ArrowEntity* a = arrow.entity_as<ArrowEntity>();
  if (!a || !shooter.valid() || !target.valid()) {
    remove_arrow(w, arrow);
    return;
  }
  if (!target.get_attach()) {
    // Seize it: the arrow takes the target's body and carries it.
    arrow.set_detach();
    engine::ObjectProperties p = *arrow.properties();
    p.collisionbox = target.properties()->collisionbox;
    p.physical = true;
    p.visual = "sprite";
    p.visual_size = {1, 1, 1};
    p.textures = {"arvolin_hidden.png"};
    arrow.set_properties(p);
    arrow.set_pos(target.get_pos());
    // The arrow was detached and moved to the target's position first, so the target hangs on a
    // free parent at its own place.
    target.set_attach(arrow);
    a->target = target;
    a->has_target = true;
    a->hp = arrow.get_hp();
    arrow.set_velocity({0, -3, 0});
    arrow.set_acceleration({0, -3, 0});
    return;
  }
  if (goes_on(w, target)) {
    const double delay = double(w.random().next_int(1, 4));
    w.after(delay, [arrow, target, shooter](engine::World& w2) {
      arrow_tetanus(w2, arrow, target, shooter);
    });
    return;
  }
  target.set_detach();
  // Up at 4 against a pull of 10: without collisions it peaks after 0.4 s, 0.8 nodes higher, then
  // falls.
  target.set_velocity({0, 4, 0});
  target.set_acceleration({0, -10, 0});
  arrow_remove(w, *a);
}

void arrow_rainbow_step(engine::World& w, ArrowEntity&, double, ObjectHandle, Vec3 pos, Vec3) {
  engine::ParticleSpawnerDef s;
  s.amount = 20;
  s.time = 0.5;
  s.minpos = pos;
  s.maxpos = pos;
  s.minvel = {-1, -1, -1};
  s.maxvel = {1, -0.5, 1};
  s.minacc = {};
  s.maxacc = {};
  s.minexptime = 1.0;
  s.maxexptime = 1.5;
  s.minsize = 1.6;
  s.maxsize = 0.2;
  s.texture = RAINBOW_TEXTURE;
  w.add_particle_spawner(s);
}

// Shows one large particle and a burst of 100 over 0.5 s in a cube 6 nodes wide round the hit.
// Unlike the admin and fire handlers, it does not remove the arrow.
void arrow_rainbow_object(engine::World& w, ArrowEntity&, ObjectHandle object, int, ObjectHandle,
                          Vec3 last) {
  const Vec3 at = object.valid() ? object.get_pos() : last;
  engine::ParticleDef p;
  p.pos = at;
  p.expirationtime = 0.4;
  p.size = 20;
  p.collisiondetection = false;
  p.vertical = false;
  p.texture = RAINBOW_TEXTURE;
  w.add_particle(p);

  engine::ParticleSpawnerDef s;
  s.amount = 100;
  s.time = 0.5;
  s.minpos = at - Vec3{3, 3, 3};
  s.maxpos = at + Vec3{3, 3, 3};
  s.minvel = {-10, -10, -10};
  s.maxvel = {10, 10, 10};
  s.minexptime = 1;
  s.maxexptime = 2.5;
  s.minsize = 3;
  s.maxsize = 9;
  s.texture = RAINBOW_TEXTURE;
  w.add_particle_spawner(s);
}

}  // namespace arvolin
