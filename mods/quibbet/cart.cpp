/*
 * Moves a rideable cart along rails and provides the item that places it. A punch does not move
 * the cart at once: push() stores a velocity and sets punched, and the next on_step adds it.
 * on_step acts about once per node: it asks get_rail_direction for the way on, corrects position
 * and speed, and sets an acceleration that holds until the next node. old_pos, old_dir and
 * old_switch carry the last acting step over to the next, which is how curves, slopes and a lost
 * track are noticed. The driver is stored by name and checked against the real attachment at each
 * use.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/groups.h"
#include "engine/core/strings.h"
#include "engine/inventory/metadata.h"
#include "engine/server/sound.h"
#include "mods/carrowby/carrowby.h"
#include "mods/quibbet/quibbet.h"
#include "mods/quibbet/units.h"

namespace quibbet {

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using engine::World;

constexpr double kIdleSeconds = 10;
constexpr double kPunchSpeed = 3;
constexpr double kStopSpeed = 0.9;
constexpr double kFriction = 0.4;
// Serves twice: as the extra deceleration and as the speed the cart must exceed for the brake to
// act.
constexpr double kHandBrake = 1.2;
// Multiplied by the direction's y, so climbing costs 1.8 and descending gains 1.8.
constexpr double kSlope = -1.8;
// Scales the factor stored in a rail's metadata: 0.5 gives +5, -0.2 gives -2.
constexpr double kBoost = 10;

bool is_zero(Pos p) {
  return p == Pos{};
}

// on_punch takes 0 to mean that there is no rail type at this node.
int raillike_at(const World& w, Pos p) {
  return engine::group_of(w.def(w.get_node(p)).groups, "connect_to_raillike");
}

double& axis(Vec3& v, int i) {
  return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

engine::ObjectProperties initial_properties() {
  engine::ObjectProperties p;
  // Without collisions nothing but on_step holds the cart to its track.
  p.physical = false;
  p.collisionbox = {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};
  p.selectionbox = p.collisionbox;
  p.visual = "mesh";
  p.mesh = "cart.x";
  p.textures = {"cart.png"};
  p.visual_size = {1, 1, 1};
  return p;
}

// The yaw that turns the cart's model along the direction.
double yaw_of(Pos d) {
  // Height is ignored, so a slope keeps the heading of its level direction. Both +z and a zero
  // direction give 0.
  if (d.x < 0) return std::numbers::pi / 2;
  if (d.x > 0) return 3 * std::numbers::pi / 2;
  if (d.z < 0) return std::numbers::pi;
  return 0;
}

std::optional<engine::ItemStack> place_cart(World& w, engine::ItemStack stack, ObjectHandle,
                                            const engine::PointedThing& pt) {
  if (pt.type != engine::PointedThing::Type::node) return std::nullopt;
  Pos at;
  // The pointed node goes first, then the one in front of it, so clicking the floor under a rail
  // works as well.
  if (is_rail(w, pt.under))
    at = pt.under;
  else if (is_rail(w, pt.above))
    at = pt.above;
  else
    return std::nullopt;
  // Spawned before the item is taken, so a failed spawn costs the player nothing.
  if (!w.spawn_entity(Vec3(at), CART).valid()) return std::nullopt;
  // Taken in creative mode too: a cart is an object, not a node the creative rule covers.
  stack.take(1);
  return stack;
}

}  // namespace

// A stored name counts only while that player is in the world and attached to this very cart.
// Otherwise the name is cleared, so asking also frees the seat of someone who left or sits
// elsewhere.
ObjectHandle Cart::driver_player() {
  if (driver.empty()) return {};
  ObjectHandle p = world().player(driver);
  std::optional<engine::Attachment> a = p.get_attach();
  if (p.valid() && a && a->parent == self().id()) return p;
  driver.clear();
  return {};
}

void Cart::stop_sound() {
  if (handle) world().sound_stop(*handle);
  handle.reset();
  snd = 0;
}

// Saved data is ignored: the cart starts at rest with no driver, items or rail type. The existing
// armor groups are read first so that adding one keeps the others.
void Cart::on_activate(std::string_view, double) {
  driver.clear();
  punched = false;
  velocity = {};
  old_dir = {};
  old_pos.reset();
  old_switch = 0;
  railtype.reset();
  attached_items.clear();
  count = 0;
  snd = 0;
  handle.reset();
  engine::Groups armor = self().get_armor_groups();
  armor["immortal"] = 1;
  self().set_armor_groups(armor);
}

// A click by the driver gets them off, a click on an empty cart seats the clicker, and a click on
// a cart someone else drives does nothing.
void Cart::on_right_click(ObjectHandle clicker) {
  if (!clicker.valid() || !clicker.is_player()) return;
  World& w = world();
  ObjectHandle seated = driver_player();
  if (seated.valid() && seated == clicker) {
    driver.clear();
    manage_attachment(w, clicker, false);
  } else if (!seated.valid()) {
    driver = clicker.player_name();
    manage_attachment(w, clicker, true, self());
  }
}

// A second push before the next step replaces the first instead of adding to it. Without old_pos
// that step skips the lost-track check.
void Cart::push(Pos dir, double speed) {
  velocity = Vec3(dir) * speed;
  old_pos.reset();
  punched = true;
}

void Cart::pick_up(ObjectHandle puncher) {
  World& w = world();
  ObjectHandle me = self();
  if (ObjectHandle d = driver_player(); d.valid()) {
    // The driver gets off where the cart last acted, so the cart must move there before the
    // detaching.
    if (old_pos) me.set_pos(*old_pos);
    stop_sound();
    driver.clear();
    manage_attachment(w, d, false);
  }
  for (ObjectHandle& item : attached_items) {
    // An item may since have been detached or attached to something else; only those still on this
    // cart are released.
    std::optional<engine::Attachment> a = item.get_attach();
    if (a && a->parent == me.id()) item.set_detach();
  }
  // Starts as the whole cart, so a puncher without an inventory, or with a full one, leaves it to
  // be thrown into the world.
  engine::ItemStack left{std::string(CART)};
  if (engine::Inventory* inv = puncher.get_inventory()) left = inv->add_item("main", left);
  if (!left.empty()) w.throw_item(me.get_pos(), left);
  me.remove();
}

bool Cart::on_punch(const engine::Punch& punch) {
  ObjectHandle me = self();
  if (!me.valid()) return true;
  World& w = world();
  const Vec3 pos = me.get_pos();
  if (!railtype) {
    // The node the cart is in; a cart off the rails reads again at its next punch.
    if (int rt = raillike_at(w, engine::round_to_node(pos)); rt != 0) railtype = rt;
  }
  const int rt = railtype.value_or(0);
  const ObjectHandle puncher = punch.puncher;
  if (!puncher.valid() || !puncher.is_player()) {
    // Without a player there is no look direction, so +x is the direction asked for.
    const RailWay way = get_rail_direction(w, pos, {1, 0, 0}, nullptr, 0, rt);
    if (!is_zero(way.dir)) push(way.dir, kPunchSpeed);
    return true;
  }
  if (puncher.get_player_control().sneak) {
    pick_up(puncher);
    return true;
  }
  const Vec3 v = me.get_velocity();
  // Adding x and z gives the speed because a cart on rails moves along one of them at a time.
  if (driver_player() == puncher && std::abs(v.x + v.z) > punch_speed_min) return true;
  Pos dir = velocity_to_dir(puncher.get_look_dir());
  // Looking straight up or down leaves a zero direction, and then no push follows.
  dir.y = 0;
  const RailWay way = get_rail_direction(w, pos, dir, nullptr, 0, rt);
  if (is_zero(way.dir)) return true;
  const double full = punch.tool_capabilities.full_punch_interval;
  const double t = punch.time_from_last_punch;
  // Half the interval gives half the push, 1.5; waiting longer than the interval gives no more
  // than 3. A zero, negative or non-finite interval counts as a full punch.
  const double share =
      full > 0 && std::isfinite(full) && std::isfinite(t) ? std::min(t, full) / full : 1.0;
  push(way.dir, kPunchSpeed * share);
  return true;
}

void Cart::on_step(double dtime, const engine::MoveResult&) {
  ObjectHandle me = self();
  if (!me.valid()) return;
  World& w = world();
  const ObjectHandle seated = driver_player();

  // 1. Idle carts turn back into items.
  count += dtime;
  // The count runs while an empty cart is rolling too; only a driver or collected items reset it.
  if (count > kIdleSeconds && !seated.valid()) {
    w.throw_item(me.get_pos(), engine::ItemStack(std::string(CART)));
    stop_sound();
    me.remove();
    return;
  }
  if (seated.valid() || !attached_items.empty()) count = 0;

  // 2. The ride sound.
  Vec3 vel = me.get_velocity();
  const double speed = std::sqrt(vel.x * vel.x + vel.z * vel.z);
  if (speed > 1 && seated.valid() && snd == 0) {
    engine::SoundParams sp;
    sp.object = me.id();
    sp.gain = 1.0;
    sp.loop = true;
    const engine::SoundHandle h = w.sound_play({"cart_ride"}, sp);
    // Without a valid handle snd stays 0, so the next step tries again.
    if (h > 0) {
      handle = h;
      snd = 1;
    }
  } else if ((speed < 1 || !seated.valid()) && snd == 1) {
    stop_sound();
  }

  // 3. A punch's push; a cart at rest does nothing.
  if (punched) {
    vel += velocity;
    me.set_velocity(vel);
    // Forgetting the old climb makes a push on a slope count as a new slope below, where vel.y is
    // set again from the level speed.
    old_dir.y = 0;
  } else if (vel == Vec3{}) {
    return;
  }

  // 4. Once per node.
  Vec3 p = me.get_pos();
  if (old_pos && !punched && engine::round_to_node(p) == engine::round_to_node(*old_pos)) return;

  // 5.
  engine::PlayerControls ctrl;
  const engine::PlayerControls* controls = nullptr;
  if (seated.valid()) {
    ctrl = seated.get_player_control();
    controls = &ctrl;
  }
  const int rt = railtype.value_or(0);
  bool set_pos = false, set_vel = false;

  // 6. Back onto the track when the cart left it between two steps.
  if (old_pos) {
    // One node on from the last acting step: after acting at x 3 towards +x this is x 4. The cart
    // goes there when pathfinder does not accept where it is now.
    const Vec3 expected = *old_pos + Vec3(old_dir);
    if (!pathfinder(w, p, expected, old_dir, controls, old_switch, rt)) {
      p = expected;
      set_pos = true;
    }
  }

  // 7. Too slow on level track: stop on that axis.
  if (vel.y == 0) {
    // Skipped while the cart has vertical speed, so a slow climb is not cut short.
    for (int i : {0, 2}) {
      double& c = axis(vel, i);
      if (c != 0 && std::abs(c) < kStopSpeed) {
        c = 0;
        set_vel = true;
      }
    }
  }

  // 8.-9.
  const RailWay way = get_rail_direction(w, p, velocity_to_dir(vel), controls, old_switch, rt);
  const Pos d = way.dir;
  Vec3 acc;
  if (is_zero(d)) {
    // No way on, or a speed just cut to nothing: the cart rests at the centre of its node with no
    // acceleration.
    vel = {};
    p = Vec3(engine::round_to_node(p));
    set_pos = set_vel = true;
  } else {
    // At a curve the whole speed moves to the new axis: 5 along z becomes 5 along x, signed by the
    // new direction. Centring on the old axis puts the cart in the middle of the new rail.
    if (d.x != 0 && old_dir.z != 0) {
      vel.x = d.x * std::abs(vel.z);
      vel.z = 0;
      p.z = engine::round_coord(p.z);
      set_pos = true;
    }
    if (d.z != 0 && old_dir.x != 0) {
      vel.z = d.z * std::abs(vel.x);
      vel.x = 0;
      p.x = engine::round_coord(p.x);
      set_pos = true;
    }
    if (d.y != old_dir.y) {
      // Vertical speed matches the level speed on a slope and becomes 0 on level track. Rounding
      // the position starts the slope at the node's centre.
      vel.y = d.y * std::abs(vel.x + vel.z);
      p = Vec3(engine::round_to_node(p));
      set_pos = true;
    }
    double a = kSlope * d.y;
    double c = 0;
    if (const engine::NodeMeta* m = w.find_meta(engine::round_to_node(p)))
      c = m->get_float(ACCELERATION_KEY);
    // A nonzero factor replaces both friction and hand brake. At top speed a positive one is
    // dropped, while a negative one still slows the cart.
    if (c != 0) {
      const bool top = std::abs(vel.x) >= speed_max || std::abs(vel.y) >= speed_max ||
                       std::abs(vel.z) >= speed_max;
      if (c > 0 && top) c = 0;
      a += kBoost * c;
    } else {
      a -= kFriction;
      if (controls && controls->down && std::abs(vel.x + vel.z) > kHandBrake) a -= kHandBrake;
    }
    // Applied along the direction: climbing gives -1.8 - 0.4 = -2.2 on both x and y, descending
    // 1.4 forwards and 1.4 downwards.
    acc = Vec3(d) * a;
  }

  // 10.
  if (w.package_state<State>().detectors) signal_detector_rail(w, engine::round_to_node(p));

  // 11.
  for (int i = 0; i < 3; ++i) {
    double& c = axis(vel, i);
    if (std::abs(c) > speed_max) {
      c = speed_max * get_sign(c);
      axis(acc, i) = 0;
      set_vel = true;
    }
  }

  // 12.
  me.set_acceleration(acc);
  // Stored before the early return below, because the next step needs them even when nothing is
  // corrected now.
  old_pos = p;
  old_dir = d;
  old_switch = way.switch_value;

  // 13. Resting dropped items next to a punched cart ride along.
  if (punched) {
    for (ObjectHandle o : w.objects_within(p, 1)) {
      if (o.is_player() || o.entity_name() != carrowby::ITEM_ENTITY) continue;
      const carrowby::ItemEntity* item = o.entity_as<carrowby::ItemEntity>();
      // Items still moving on their own are left alone.
      if (!item || item->physical_state) continue;
      if (std::find(attached_items.begin(), attached_items.end(), o) != attached_items.end())
        continue;
      o.set_attach(me, "", {}, {});
      attached_items.push_back(o);
    }
    // A punched cart never takes the early returns after the push, so the flag is cleared in the
    // step that used it.
    punched = false;
  }

  // 14.
  if (!set_vel && !set_pos) return;
  me.set_yaw(yaw_of(d));
  // Start and end frame are the same, so the model holds one pose: 0 level, 1 downhill, 2 uphill.
  const double frame = d.y < 0 ? 1 : d.y > 0 ? 2 : 0;
  me.set_animation({frame, frame, 1, 0, true});
  me.set_velocity(vel);
  if (set_pos) me.set_pos(p);
}

void load_cart(engine::Loader& l) {
  engine::EntityTypeDef def;
  def.initial_properties = initial_properties();
  def.factory = [] { return std::make_unique<Cart>(); };
  // The leading colon is not part of the name: the cart is spawned and compared as plain CART.
  l.register_entity(":" + std::string(CART), std::move(def));

  engine::ItemDef item;
  item.type = engine::ItemType::craft;
  item.description = "Cart (Sneak + Click to pick up)";
  item.inventory_image = engine::inventory_cube("cart_top.png", "cart_side.png", "cart_side.png");
  item.wield_image = "cart_side.png";
  item.on_place = place_cart;
  l.register_craftitem(":" + std::string(CART), std::move(item));
  const std::string I = "grundel:steel_ingot";
  l.register_craft(engine::CraftRecipe::shaped(std::string(CART), {{I, "", I}, {I, I, I}}));
}

}  // namespace quibbet
