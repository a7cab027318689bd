// The arrow entity: flight, sticking in nodes and objects, falling back, and the generic hits.
#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/objects/objects.h"
#include "engine/server/sound.h"
#include "mods/arvolin/arvolin.h"
#include "mods/arvolin/units.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/grundel.h"

namespace arvolin {

namespace {

using engine::ObjectHandle;
using engine::Vec3;

// Radius within which an arrow in flight hits an object.
constexpr double HIT_RADIUS = 1;
// Seconds between the acting steps of a stuck arrow.
constexpr double STUCK_INTERVAL = 0.2;
// Life left below which a flying arrow stops where it is (it has flown 4 s).
constexpr double FLIGHT_END = 16;

engine::PunchSpec arrow_punch(ObjectHandle puncher, double time_from_last_punch) {
  return engine::PunchSpec(puncher, time_from_last_punch, arrow_punch_caps(), std::nullopt,
                           std::string(ARROW_WEAPON));
}

void play_hit_sound(engine::World& w, const ArrowDef& def, Vec3 pos) {
  engine::SoundParams sp;
  sp.pos = pos;
  sp.gain = 1.0;
  sp.max_hear_distance = 7;
  w.sound_play({def.on_hit_sound}, sp);
}

// Whether a flying arrow hits this object.
bool qualifies(engine::World& w, const ArrowEntity& a, const engine::Object& o) {
  if (o.removed || o.id == a.self().id()) return false;
  if (o.is_player) return state(w).pvp && o.name != a.user_name;
  if (!o.props.physical || o.name == carrowby::ITEM_ENTITY) return false;
  return dynamic_cast<const ArrowEntity*>(o.entity.get()) == nullptr;
}

}  // namespace

// The launch data comes through State::tmp, which has to be filled before the entity is activated.
// It is used once: both the normal path and the unknown-name path clear it, so that the next arrow
// can't pick it up.
void ArrowEntity::on_activate(std::string_view, double) {
  State& st = state(world());
  ObjectHandle me = self();
  if (!st.tmp || st.tmp->arrow.empty()) {
    // Arrows are never saved: one that comes back with its block goes.
    me.remove();
    return;
  }
  arrow = st.tmp->arrow;
  user = st.tmp->user;
  user_name = user.player_name();
  name = st.tmp->name;
  auto it = st.registed_arrows.find(name);
  if (it == st.registed_arrows.end()) {
    st.tmp.reset();
    me.remove();
    return;
  }
  def = it->second;
  dmg = def->damage;
  st.tmp.reset();
  // Where it starts, so that a hit in the first flight step has a sensible previous position.
  const Vec3 p = me.get_pos();
  x = p.x;
  y = p.y;
  z = p.z;
  if (engine::ObjectProperties* props = me.properties_mut()) {
    props->textures = {arrow};
    props->wield_item = arrow;
  }
}

// Ends the flight but not the arrow: on_step now acts once per STUCK_INTERVAL and checks what the
// arrow is stuck in.
void ArrowEntity::stop() {
  ObjectHandle me = self();
  me.set_velocity({});
  me.set_acceleration({});
  stuck = true;
  timer2 = STUCK_INTERVAL;
}

// Turns the arrow into an item at its position. The entity itself stays; on_step sets timer to -1
// afterwards to have it removed.
void ArrowEntity::drop_back() {
  engine::World& w = world();
  engine::Random& r = w.random();
  const Vec3 v{r.next_double() - 0.5, 0.5, r.next_double() - 0.5};
  grundel::drop_item(w, self().get_pos(), engine::ItemStack(name), v);
}

// timer is the life left and timer3 the time since the last acting step, with timer2 as the gap to
// wait between two of them.
void ArrowEntity::on_step(double dtime, const engine::MoveResult&) {
  if (!def) return;
  timer -= dtime;
  timer3 += dtime;
  if (timer3 < timer2) return;
  timer3 = 0;
  if (!stuck) {
    flight_step(dtime);
    return;
  }
  engine::World& w = world();
  ObjectHandle me = self();
  if (node) {
    if (w.node_name(w.get_node(node_pos)) != *node) {
      drop_back();
      timer = -1;
    }
  } else {
    // No node was recorded, so the arrow has to hang on an object. One that was never attached,
    // for example because the hit killed its target, is dropped here as well.
    const std::optional<engine::Attachment> at = me.get_attach();
    if (!at || !w.object(at->parent).valid()) {
      drop_back();
      timer = -1;
    }
  }
  // A negative timer also comes from plain old age, in which case no item is dropped.
  if (timer < 0) arrow_remove(w, *this);
}

void ArrowEntity::flight_step(double dtime) {
  engine::World& w = world();
  ObjectHandle me = self();
  const Vec3 pos = me.get_pos();
  const engine::Node n = w.get_node(engine::round_to_node(pos));
  // Unloaded map ("ignore") and saved names no package registers.
  if (n.content == engine::CONTENT_IGNORE || w.registry().is_unknown(n.content)) {
    arrow_remove(w, *this);
    return;
  }
  // The local copy keeps the definition alive while its callbacks run, whatever they do to the
  // arrow.
  const std::shared_ptr<const ArrowDef> d = def;
  const ObjectHandle shooter = user.valid() ? user : ObjectHandle();
  const engine::NodeDef& nd = w.def(n);
  if (timer < FLIGHT_END || nd.walkable) {
    const State& st = state(w);
    if (st.ulvarics && w.node_name(n) == TARGET) {
      const engine::Pos t{int32_t(rnd(pos.x)), int32_t(rnd(pos.y)), int32_t(rnd(pos.z))};
      receptor_on_target(w, t);
    }
    stop();
    // x, y and z still hold the position of the previous flight step, since they are updated only
    // past this branch.
    if (d->on_hit_node) d->on_hit_node(w, *this, pos, shooter, last());
    play_hit_sound(w, *d, pos);
    return;
  }
  x = pos.x;
  y = pos.y;
  z = pos.z;
  if (d->on_step) d->on_step(w, *this, dtime, shooter, pos, pos);
  if (!me.valid()) return;

  engine::ObjectManager& om = w.objects();
  ObjectHandle hit;
  for (engine::ObjectId id : om.objects_within(pos, HIT_RADIUS)) {
    const engine::Object* o = om.get(id);
    if (o && qualifies(w, *this, *o)) {
      // The first match wins, in the order objects_within returns them; distances aren't compared.
      hit = om.handle(id);
      break;
    }
  }
  if (!hit.valid()) return;
  stop();
  // The generic damage and attachment come before the definition's own handler, which therefore
  // sees their result.
  arvolin::on_hit_object(w, *this, hit, dmg, shooter, pos);
  if (d->on_hit_object) d->on_hit_object(w, *this, hit, dmg, shooter, pos);
  play_hit_sound(w, *d, pos);
}

// While has_target is set, damage to the arrow is passed on to the target. The link ends when the
// hit uses up the arrow's own hit points, say 10 damage at 10, or exceeds 100; the target is then
// detached and tossed upwards.
bool ArrowEntity::on_punch(const engine::Punch& punch) {
  if (!has_target) return true;
  ObjectHandle me = self();
  const int now = me.get_hp();
  if (!hp) hp = now;
  // This punch's damage, before the engine takes it.
  const int hurt = punch.damage;
  hp = now - hurt;
  if (target.valid()) {
    target.set_hp(target.get_hp() - hurt, "punch");
    target.punch(arrow_punch(me, double(hurt)));
  }
  if (hurt > 100 || now <= hurt) {
    if (target.valid()) {
      target.set_detach();
      target.set_velocity({0, 4, 0});
      target.set_acceleration({0, -10, 0});
    }
    has_target = false;
    target = ObjectHandle();
    me.remove();
    return true;
  }
  return false;
}

void on_hit_object(engine::World&, ArrowEntity& arrow, ObjectHandle object, int damage,
                   ObjectHandle shooter, Vec3) {
  if (!object.valid()) return;
  // Taken before the punch: the later test of h counts this damage only, while the valid() calls
  // catch objects that went away during the punch.
  const int h = object.get_hp() - damage;
  object.set_hp(h);
  // The shooter deals the blow while online, so that the target sees who attacked it.
  ObjectHandle me = arrow.self();
  object.punch(arrow_punch(shooter.valid() ? shooter : me, 1));
  if (h > 0 && object.valid() && me.valid()) {
    const Vec3 o = object.get_pos(), a = me.get_pos();
    // The offset is four times the distance, with y reversed: an object at (2, 1, 0) and an arrow
    // at (1.5, 1.5, 0) give (2, 2, 0).
    me.set_attach(object, "", {(o.x - a.x) * 4, (a.y - o.y) * 4, (a.z - o.z) * 4}, {0, -90, 0});
  }
}

void on_hit_node(engine::World& w, ArrowEntity& arrow, Vec3 pos, ObjectHandle, Vec3 last) {
  const engine::Pos cell = engine::round_to_node(pos);
  const engine::Node n = w.get_node(cell);
  arrow.node = w.node_name(n);
  arrow.node_pos = cell;
  const engine::NodeDef& d = w.def(n);
  // A node box (the target among them) keeps the arrow where it is.
  if (d.drawtype == "nodebox" || d.node_box.type != engine::NodeBoxDef::Type::regular) return;
  const Vec3 m = pos - last;
  const double mx = std::abs(m.x), my = std::abs(m.y), mz = std::abs(m.z);
  // The axis of the longest travel tells which face was hit; ties go to x, then y.
  const int axis = (mx >= my && mx >= mz) ? 0 : (my >= mz ? 1 : 2);
  const double along = axis == 0 ? m.x : axis == 1 ? m.y : m.z;
  const double centre = axis == 0 ? rnd(pos.x) : axis == 1 ? rnd(pos.y) : rnd(pos.z);
  // Flying towards +x into a node centred at 5 gives 4.4, just outside its face at 4.5; flying the
  // other way gives 5.6.
  const double face = along >= 0 ? centre - 0.6 : centre + 0.6;
  Vec3 to = pos;
  (axis == 0 ? to.x : axis == 1 ? to.y : to.z) = face;
  arrow.self().set_pos(to);
}

void arrow_remove(engine::World&, ArrowEntity& arrow) {
  ObjectHandle me = arrow.self();
  if (me.get_attach()) me.set_detach();
  if (arrow.has_target) {
    ObjectHandle t = arrow.target;
    // Cleared before the punch, so that code it triggers finds no target left on this arrow.
    arrow.has_target = false;
    arrow.target = ObjectHandle();
    if (t.valid()) {
      t.set_detach();
      t.punch(arrow_punch(me, 1));
    }
  }
  me.set_hp(0);
  me.remove();
}

}  // namespace arvolin
