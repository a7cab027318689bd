// The creature's step: its own hook, despawning, gravity, floating and falls, jumps and the
// fear of drops every step; the fight every step while it attacks; about once a second its
// surroundings, eating, the hunt, following and wandering.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/objects/objects.h"
#include "engine/server/sound.h"
#include "mods/rostival/mob_inner.h"

namespace pemdrow {

namespace {

// Drives a creature through one state string and the marks in Inner. on_step handles what can't
// wait and, when enough time has gathered, calls think, which tries fleeing, hunting, following
// and wandering in that order and stops at the first that applies. The speed and yaw chosen there
// stay in force between rounds, while on_step corrects them at walls and drops. Damage and hooks
// can end the creature midway, so validity is tested after them and the rest of the step is
// dropped.
constexpr double pi = std::numbers::pi;
constexpr double despawn_guard = 10;  // players this close keep a creature whose time is up
constexpr double follow_stop = 2;     // a follower stops this close to its player
constexpr double sight_step = 1;      // the hunt's line of sight is tested this finely

bool any_player_within(engine::World& w, engine::Vec3 p, double r) {
  return !w.players_within(p, r).empty();
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

void play_sound(engine::World& w, const std::string& sound, engine::ObjectHandle at) {
  if (sound.empty()) return;
  engine::SoundParams sp;
  sp.object = at.id();
  w.sound_play({sound}, sp);
}

bool hurt(Mob& m, int amount) {
  engine::ObjectHandle me = m.self();
  // The sound comes first because it needs the object, which may be gone once the health is set.
  play_sound(m.world(), m.def().sounds.damage, me);
  me.set_hp(me.get_hp() - amount);
  return me.valid();
}

namespace {

// Water, lava and daylight in its own cell; false when it died of them.
bool surroundings(engine::World& w, Mob& m) {
  const MobDef& d = m.def();
  if (d.water_damage == 0 && d.lava_damage == 0 && d.light_damage == 0) return true;
  const engine::Pos cell = engine::round_to_node(m.self().get_pos());
  if (d.water_damage != 0 || d.lava_damage != 0) {
    const std::string& node = w.node_name(w.get_node(cell));
    // The order of the tests matters: hurt acts as well as answers, so it must come last. Water
    // and lava are separate, and a node in both groups hurts twice.
    if (d.water_damage != 0 && w.item_group(node, "water") != 0 && !hurt(m, d.water_damage))
      return false;
    if (d.lava_damage != 0 && w.item_group(node, "lava") != 0 && !hurt(m, d.lava_damage))
      return false;
  }
  if (d.light_damage != 0 && is_day(w)) {
    const std::optional<int> light = w.light_at(cell);
    // A cell whose light isn't known does no harm.
    if (light && *light >= 13 && !hurt(m, d.light_damage)) return false;
  }
  return true;
}

// Eats the node at its offset, now and then.
void eat_world(engine::World& w, Mob& m) {
  const MobDef& d = m.def();
  // The rate is tested before the draw, so 0 never reaches one_in. This runs once per think round,
  // so a rate of 10 means a bite about every ten rounds.
  if (d.replace_rate <= 0 || d.replace_what.empty() || !w.random().one_in(d.replace_rate)) return;
  const engine::Pos cell =
      engine::round_to_node(m.self().get_pos() + engine::Vec3{0, d.replace_offset, 0});
  const std::optional<engine::Node> n = w.get_node_if_loaded(cell);
  if (!n || !contains(d.replace_what, w.node_name(*n))) return;
  w.set_node(cell, d.replace_with);
}

// The nearest player alive within view range and in sight.
engine::ObjectHandle prey(engine::World& w, Mob& m) {
  const engine::Vec3 pos = m.self().get_pos();
  const double range = m.def().view_range;
  engine::ObjectHandle best;
  // Starts at the range and shrinks with each player accepted. With range 5 and players at 4 and
  // 3, the one at 3 wins in either order; one at exactly 5 is not prey.
  double best_d = range;
  for (const engine::ObjectHandle& p : w.players_within(pos, range)) {
    if (p.get_hp() <= 0) continue;
    const double d = p.get_pos().distance(pos);
    if (!(d < best_d)) continue;
    const engine::Vec3 eye{0, 1, 0};
    // Tested last, only for a player nearer than the best so far. A hidden player leaves best_d
    // alone, so a visible one further off can still be chosen.
    if (!w.line_of_sight(pos + engine::Vec3{0, 0.5, 0}, p.get_pos() + eye, sight_step).first)
      continue;
    best = p;
    best_d = d;
  }
  return best;
}

bool wields_food(const Mob& m, const engine::ObjectHandle& p) {
  return contains(m.def().follow, p.get_wielded_item().name());
}

}  // namespace

bool Mob::pit_ahead() {
  const double fear = def_->fear_height;
  if (!(fear > 0)) return false;
  engine::World& w = world();
  engine::ObjectHandle me = self();
  const engine::Vec3 pos = me.get_pos();
  const engine::Aabb& box = base_colbox;
  // Looks half a node beyond the widest side of the box: a box reaching 0.4 sideways looks 0.9
  // ahead of the centre.
  const double reach = std::max({-box.min.x, box.max.x, -box.min.z, box.max.z, 0.0}) + 0.5;
  const engine::Vec3 ahead = pos + engine::yaw_direction(me.get_yaw()) * reach;
  const engine::Pos from = engine::round_to_node(ahead);
  // The feet are at pos.y + box.min.y, and half a node lower is the centre of the node they stand
  // on: feet at 0.5 give ground 0.
  const int ground = engine::round_coord(pos.y + box.min.y - 0.5);
  const engine::Pos cell{from.x, ground, from.z};
  // The answer is kept until the cell ahead changes, so the nodes below are not read again on
  // every step.
  if (inner_->checked_cell && *inner_->checked_cell == cell) return inner_->blocked_ahead;
  inner_->checked_cell = cell;
  int drop = 0;
  // One node more than the fear is enough to decide. With a fear of 2.5 the count stops at 3,
  // which exceeds it; with 4, a drop of 4 passes and 5 blocks.
  const int limit = int(std::min(fear, 64.0)) + 1;
  while (drop < limit) {
    const std::optional<engine::Node> n = w.get_node_if_loaded(cell - engine::Pos{0, drop, 0});
    // Unknown ground counts as ground: better a missed pit than a creature that never moves.
    if (!n || n->content == engine::CONTENT_IGNORE || w.def(*n).walkable) break;
    ++drop;
  }
  inner_->blocked_ahead = drop > fear;
  return inner_->blocked_ahead;
}

void Mob::stop_attack() {
  // Back in this state, the next think round is free to pick prey again.
  state_ = "stand";
  attack = {};
  set_velocity(0);
  set_animation("stand");
}

void Mob::turn_randomly() {
  engine::ObjectHandle me = self();
  me.set_yaw(me.get_yaw() + double(world().random().next_int(-180, 180)) / 180 * pi);
}

bool Mob::follow_step() {
  engine::World& w = world();
  const engine::Vec3 pos = self().get_pos();
  const double range = def_->view_range;
  // The player already followed is kept while in range with food in hand, even if another comes
  // nearer. A new one is looked for only when this fails.
  if (!following.valid() || !wields_food(*this, following) ||
      !(following.get_pos().distance(pos) <= range)) {
    following = {};
    double best = range;
    for (const engine::ObjectHandle& p : w.players_within(pos, range)) {
      const double d = p.get_pos().distance(pos);
      if (d <= best && wields_food(*this, p)) {
        following = p;
        best = d;
      }
    }
    if (!following.valid()) return false;
  }
  const engine::Vec3 target = following.get_pos();
  face(target);
  if (target.distance(pos) > follow_stop) {
    set_velocity(def_->walk_velocity);
    set_animation("walk");
  } else {
    // Close enough still counts as following: the true below keeps wander from moving it off.
    // state_ is not changed here, so a follower may be in "stand" while it walks.
    set_velocity(0);
    set_animation("stand");
  }
  return true;
}

void Mob::wander() {
  engine::Random& r = world().random();
  if (state_ == "walk") {
    // The turn comes before set_velocity below, which takes its direction from the yaw. With 1 in
    // 4 to stop, a walk lasts about four rounds.
    if (r.one_in(3)) turn_randomly();
    if (r.one_in(4)) {
      state_ = "stand";
      set_velocity(0);
      set_animation("stand");
      return;
    }
    set_velocity(def_->walk_velocity);
    set_animation("walk");
    return;
  }
  // Whatever state other than "walk" arrives here becomes "stand". It then has 1 chance in 3 to
  // set off in this same round.
  state_ = "stand";
  if (r.one_in(4)) turn_randomly();
  set_velocity(0);
  set_animation("stand");
  if (r.one_in(3)) {
    state_ = "walk";
    set_velocity(def_->walk_velocity);
    set_animation("walk");
  }
}

void Mob::think() {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  if (!def_->sounds.random.empty() && w.random().one_in(100))
    play_sound(w, def_->sounds.random, me);
  if (!surroundings(w, *this)) return;
  eat_world(w, *this);
  if (!me.valid()) return;

  if (state_ == "runaway") {
    if (runaway_timer > 0) {
      // The direction is renewed each round while the pursuer exists; once that is gone the
      // creature keeps its course until the timer ends. on_step counts the timer down.
      if (runaway_from.valid())
        me.set_yaw(engine::yaw_facing(me.get_pos() - runaway_from.get_pos()));
      set_velocity(def_->run_velocity);
      set_animation("run");
      return;
    }
    state_ = "stand";
    runaway_from = {};
  }
  // The fight itself runs from on_step. Only the choices below are skipped; surroundings and
  // eating above still apply to a fighter.
  if (state_ == "attack") return;

  if (type == "monster" && w.settings().get_bool("enable_damage").value_or(true) &&
      !(def_->docile_by_day && is_day(w))) {
    if (engine::ObjectHandle p = prey(w, *this); p.valid()) {
      do_attack(p, p.get_pos().distance(me.get_pos()));
      return;
    }
  }
  if (!def_->follow.empty() && follow_step()) return;
  wander();
}

void Mob::on_step(double dtime, const engine::MoveResult& moves) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  if (def_->do_custom) {
    def_->do_custom(w, *this);
    if (!me.valid()) return;
  }

  // Read after the hook, which may have moved the creature.
  const engine::Vec3 pos = me.get_pos();
  lifetimer -= dtime;
  // While a condition holds the creature back, the timer goes on below zero, so it is removed on
  // the first step that none does.
  if (lifetimer <= 0 && !tamed && state_ != "attack" && !any_player_within(w, pos, despawn_guard)) {
    w.log().action("lifetimer expired, removed " + name_);
    me.remove();
    return;
  }

  // Gravity, or rising in a liquid.
  const engine::Node here = w.get_node(engine::round_to_node(pos));
  const bool in_liquid = w.def(here).liquidtype != engine::LiquidType::none;
  engine::Vec3 v = me.get_velocity();
  if (in_liquid && def_->floats == 1) {
    me.set_acceleration({0, 0, 0});
    // Only lifts a slower rise up to 1, so a creature already moving up faster keeps its speed.
    if (v.y < 1) me.set_velocity({v.x, 1, v.z});
  } else {
    me.set_acceleration({0, def_->fall_speed, 0});
  }

  // Falls: the drop from the highest point since it last stood.
  const bool grounded = moves.touching_ground || in_liquid;
  if (grounded) {
    if (inner_->fall_top && !in_liquid && def_->fall_damage != 0) {
      // A drop of 11 gives 11 - 5 = 6, and the tiny addition keeps 5.9999999 from being floored to
      // 5. The cap keeps the conversion to int in range.
      const double drop = *inner_->fall_top - pos.y;
      // Whole health points; resting heights carry rounding noise.
      if (drop > 5 && !hurt(*this, int(std::floor(std::min(drop - 5 + 1e-6, 1e6))))) return;
    }
    // Renewed on every grounded step, so walking down a stair never adds up to a fall, and
    // touching liquid wipes out the height fallen so far.
    inner_->fall_top = pos.y;
  } else if (!inner_->fall_top || pos.y > *inner_->fall_top) {
    inner_->fall_top = pos.y;
  }

  // A walker that meets a wall jumps; one that meets a drop too deep stops and turns.
  if (inner_->speed > 0 && moves.touching_ground) {
    // Drops are checked before walls, so a creature facing both turns back and doesn't jump over
    // the edge.
    if (pit_ahead()) {
      me.set_yaw(me.get_yaw() + pi);
      // The kept answer belongs to the old direction; clearing it makes the next check measure
      // afresh.
      inner_->checked_cell.reset();
      set_velocity(0);
      if (state_ == "walk") {
        state_ = "stand";
        set_animation("stand");
      }
    } else if (def_->jump) {
      for (const engine::Collision& c : moves.collisions)
        if (c.type == engine::Collision::Type::node && c.axis != 1) {
          // The upward speed must be set first: set_velocity then reads it back, keeps it, and
          // restores the forward speed that the wall took away.
          me.set_velocity({v.x, def_->jump_height, v.z});
          set_velocity(inner_->speed);
          play_sound(w, def_->sounds.jump, me);
          break;
        }
    }
  }

  if (runaway_timer > 0) runaway_timer -= dtime;
  if (state_ == "attack") {
    attack_step(dtime);
    if (!me.valid()) return;
  }

  inner_->think_timer += dtime;
  if (inner_->think_timer < 1) return;
  // Starts again from zero, not from the remainder: steps of 0.3 s think at 1.2 s, and one very
  // long step still thinks once.
  inner_->think_timer = 0;
  think();
}

}  // namespace pemdrow
