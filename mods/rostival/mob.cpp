// The creature entity: its methods, activation with its saved data, and saving.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/core/digest.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/value.h"
#include "engine/objects/properties.h"
#include "engine/server/sound.h"
#include "mods/rostival/mob_inner.h"

namespace pemdrow {

namespace {

// Builds a creature from its shared definition, starts it with fresh or saved values and writes
// those values back out. on_activate picks defaults, lets saved fields replace them and pushes the
// looks into the object's properties, where they live from then on and where on_save finds them
// again. saved_digest covers the same fields as on_save, so a new saved field belongs in both and
// in on_activate. The setters also leave the wanted speed and the shown animation in Inner, which
// the step code depends on.
constexpr double pi = std::numbers::pi;
// Saved data is a small record; anything bigger or deeper is not one of ours.
const engine::ParseLimits saved_limits{64 * 1024, 4};
constexpr std::size_t max_text = 1024, max_textures = 32;
constexpr double max_size = 100;
// Seconds of life timer that make a mob's saved text worth writing again.
constexpr double SAVED_LIFE_STEP = 30;

// Each reader answers nothing unless the value has the expected kind and a sane range.
std::optional<std::string> read_text(const engine::Value& v) {
  if (!v.is_string() || v.as_string().size() > max_text) return std::nullopt;
  return v.as_string();
}

std::optional<double> read_number(const engine::Value& v, double lo, double hi) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.as_number();
  // NaN compares false with both bounds, so it would pass without the finite test. The bounds
  // themselves are accepted.
  if (!std::isfinite(d) || d < lo || d > hi) return std::nullopt;
  return d;
}

std::optional<bool> read_bool(const engine::Value& v) {
  return v.to_bool();
}

// One unreadable entry refuses the whole list, so the caller keeps its default instead of a
// partial texture set. An empty list is accepted and does replace the default.
std::optional<std::vector<std::string>> read_texts(const engine::Value& v) {
  if (!v.is_table() || v.count() != v.size() || v.size() > max_textures) return std::nullopt;
  std::vector<std::string> out;
  for (const engine::Value& e : v.array()) {
    std::optional<std::string> t = read_text(e);
    if (!t) return std::nullopt;
    out.push_back(std::move(*t));
  }
  return out;
}

std::optional<engine::Vec3> read_size(const engine::Value& v) {
  if (!v.is_table()) return std::nullopt;
  auto x = read_number(v["x"], 0, max_size), y = read_number(v["y"], 0, max_size),
       z = read_number(v["z"], 0, max_size);
  if (!x || !y || !z) return std::nullopt;
  return engine::Vec3{*x, *y, *z};
}

std::optional<engine::Aabb> read_box(const engine::Value& v) {
  if (!v.is_table() || v.size() != 6 || v.count() != 6) return std::nullopt;
  double n[6];
  for (int i = 0; i < 6; ++i) {
    std::optional<double> d = read_number(v.array()[i], -max_size, max_size);
    if (!d) return std::nullopt;
    n[i] = *d;
  }
  // The six numbers are the low corner then the high corner, in the order box_value writes them. A
  // box turned inside out on one axis is refused; a flat one, with equal ends, passes.
  if (n[0] > n[3] || n[1] > n[4] || n[2] > n[5]) return std::nullopt;
  return engine::Aabb{{n[0], n[1], n[2]}, {n[3], n[4], n[5]}};
}

engine::Value texts_value(const std::vector<std::string>& ts) {
  engine::Value t = engine::Value::table();
  for (const std::string& s : ts) t.push_back(s);
  return t;
}

engine::Value size_value(engine::Vec3 v) {
  engine::Value t = engine::Value::table();
  t.set("x", v.x);
  t.set("y", v.y);
  t.set("z", v.z);
  return t;
}

engine::Value box_value(const engine::Aabb& b) {
  return engine::Value::list({b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z});
}

}  // namespace

// Members are initialised in the order the class declares them. def_ is declared after the fields
// that read the def parameter, so the move empties it only when they are done; moving def_ up in
// the class would break this.
Mob::Mob(std::string name, std::shared_ptr<const MobDef> def)
    : type(def->type),
      child_texture(def->child_texture),
      base_size(def->visual_size),
      base_colbox(def->collisionbox),
      base_mesh(def->mesh),
      hp_max(def->hp_max),
      name_(std::move(name)),
      def_(std::move(def)),
      inner_(std::make_shared<Inner>()) {}

void Mob::do_attack(engine::ObjectHandle target, double distance) {
  // A creature already fighting returns here, so the war cry sounds once per fight and the first
  // target stays. Past this line only the state and the record change; on_step sees the state and
  // runs the fight.
  if (state_ == "attack" || !target.valid() || target == self()) return;
  engine::World& w = world();
  if (!def_->sounds.war_cry.empty()) {
    engine::SoundParams sp;
    sp.object = self().id();
    w.sound_play({def_->sounds.war_cry}, sp);
  }
  state_ = "attack";
  attack = {target, distance};
}

void Mob::set_velocity(double speed) {
  // The wanted speed is kept apart from the real one, which a wall can bring to zero. on_step
  // reads it to tell a blocked walker from a standing creature and to start it again after a jump.
  inner_->speed = speed;
  engine::ObjectHandle me = self();
  // The yaw is read now and not tracked: a later turn changes the facing but not the motion until
  // this is called again. Callers therefore turn first and set the speed second.
  me.set_velocity(engine::velocity_along_yaw(me.get_yaw(), speed, me.get_velocity().y));
}

double Mob::get_velocity() const {
  return engine::horizontal_speed(self().get_velocity());
}

void Mob::face(engine::Vec3 point) {
  engine::ObjectHandle me = self();
  me.set_yaw(engine::yaw_facing(point - me.get_pos()));
}

void Mob::set_animation(std::string_view kind) {
  // Asking for the kind already shown does nothing, so the behaviour code can ask every round
  // without restarting the animation.
  if (!def_->animation || kind == inner_->animation) return;
  const MobAnimation& a = *def_->animation;
  std::optional<double> start, end;
  double speed = a.speed_normal;
  if (kind == "stand") {
    start = a.stand_start, end = a.stand_end;
  } else if (kind == "walk") {
    start = a.walk_start, end = a.walk_end;
  } else if (kind == "run") {
    start = a.run_start, end = a.run_end, speed = a.speed_run.value_or(a.speed_normal);
  } else if (kind == "punch") {
    start = a.punch_start, end = a.punch_end;
  } else if (kind == "shoot") {
    start = a.shoot_start, end = a.shoot_end;
  }
  // An unknown kind or a missing frame ends here with the old animation still running and still
  // recorded as shown.
  if (!start || !end) return;
  engine::AnimationSpec spec;
  spec.frame_start = *start;
  spec.frame_end = *end;
  spec.speed = speed;
  self().set_animation(spec);
  inner_->animation = std::string(kind);
}

void Mob::set_textures(std::vector<std::string> textures) {
  if (engine::ObjectProperties* p = self().properties_mut()) p->textures = std::move(textures);
}

void Mob::set_mesh(std::string mesh) {
  if (engine::ObjectProperties* p = self().properties_mut()) p->mesh = std::move(mesh);
}

void Mob::set_size(engine::Vec3 visual_size, engine::Aabb collisionbox) {
  if (engine::ObjectProperties* p = self().properties_mut()) {
    p->visual_size = visual_size;
    p->collisionbox = collisionbox;
    // Selection follows collision. base_size and base_colbox are left alone, and pit_ahead
    // measures with base_colbox, not with the box set here.
    p->selectionbox = collisionbox;
  }
}

// The health roll stays valid when the range is upside down: hp_min 20 with hp_max 10 rolls from
// 20 to 20.
void Mob::on_activate(std::string_view saved, double dtime_unloaded) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  engine::Random& r = w.random();
  // Fresh values first; each saved field that reads well replaces its own.
  int hp = int(r.next_int(def_->hp_min, std::max(def_->hp_min, def_->hp_max)));
  // The same choice goes to two places: textures is what will be shown, base_texture what it was
  // given. They are saved separately because set_textures changes only the shown ones.
  std::vector<std::string> textures;
  if (!def_->textures.empty())
    base_texture = textures =
        def_->textures[std::size_t(r.next_int(0, int64_t(def_->textures.size()) - 1))];
  std::string mesh = def_->mesh;
  engine::Vec3 size = def_->visual_size;
  engine::Aabb box = def_->collisionbox;
  lifetimer = 600;

  if (!saved.empty()) {
    // Text that can't be parsed, or isn't a table, costs only the saved state: the creature still
    // starts, with the fresh values above.
    std::optional<engine::Value> v = engine::deserialize(saved, saved_limits);
    if (v && v->is_table()) {
      const engine::Value& t = *v;
      if (auto s = read_text(t["type"]); s && (*s == "animal" || *s == "monster" || *s == "npc"))
        type = *s;
      // A saved health of 0 is outside the range, so the fresh roll stands and the creature
      // doesn't start dead.
      if (auto n = read_number(t["health"], 1, 65535)) hp = int(*n);
      if (auto b = read_bool(t["tamed"])) tamed = *b;
      if (auto s = read_text(t["owner"])) owner = *s;
      if (auto b = read_bool(t["child"])) child = *b;
      if (auto b = read_bool(t["gotten"])) gotten = *b;
      if (auto ts = read_texts(t["textures"])) textures = *ts;
      if (auto ts = read_texts(t["base_texture"])) base_texture = *ts;
      if (auto s = read_text(t["mesh"])) mesh = *s;
      if (auto s = read_text(t["base_mesh"])) base_mesh = *s;
      if (auto s = read_size(t["visual_size"])) size = *s;
      if (auto s = read_size(t["base_size"])) base_size = *s;
      if (auto b = read_box(t["collisionbox"])) box = *b;
      if (auto b = read_box(t["base_colbox"])) base_colbox = *b;
      if (auto n = read_number(t["food"], 0, 1e6)) food = int(*n);
      if (auto n = read_number(t["lifetimer"], -1e9, 1e9)) lifetimer = *n;
    } else {
      w.log().warning("pemdrow: bad saved data of " + name_ + " ignored");
    }
  }
  // Time spent unloaded counts as lived: 100 s left and 150 s away gives -50, and the last line of
  // this method removes the creature unless it is tamed.
  lifetimer -= dtime_unloaded;

  if (engine::ObjectProperties* p = me.properties_mut()) {
    p->textures = std::move(textures);
    p->mesh = std::move(mesh);
    p->visual_size = size;
    p->collisionbox = box;
    p->selectionbox = box;
    p->hp_max = std::max(1, hp_max);
  }
  // Starts from the groups the object already has, so only `fleshy` is replaced.
  engine::Groups g = me.get_armor_groups();
  g["fleshy"] = def_->armor;
  me.set_armor_groups(g);
  me.set_hp(hp);
  // Setting health can end the object, for example when the range starts at 0 and 0 is rolled.
  // Nothing below may touch it then.
  if (!me.valid()) return;
  me.set_acceleration({0, def_->fall_speed, 0});
  inner_->fall_top = me.get_pos().y;  // a fall starts where it appeared
  me.set_yaw(double(r.next_int(0, 359)) / 180 * pi);
  state_ = "stand";
  set_animation("stand");
  // Unlike the expiry in on_step, this one doesn't look for players nearby.
  if (lifetimer <= 0 && !tamed) me.remove();
}

std::string Mob::on_save() {
  engine::ObjectHandle me = self();
  engine::Value t = engine::Value::table();
  t.set("type", type);
  t.set("health", me.get_hp());
  t.set("tamed", tamed);
  t.set("owner", owner);
  t.set("child", child);
  t.set("gotten", gotten);
  // Without properties these four fields are left out, and on_activate falls back to the
  // definition's looks for them.
  if (const engine::ObjectProperties* p = me.properties()) {
    t.set("textures", texts_value(p->textures));
    t.set("mesh", p->mesh);
    t.set("visual_size", size_value(p->visual_size));
    t.set("collisionbox", box_value(p->collisionbox));
  }
  t.set("base_texture", texts_value(base_texture));
  t.set("base_mesh", base_mesh);
  t.set("base_size", size_value(base_size));
  t.set("base_colbox", box_value(base_colbox));
  t.set("food", food);
  t.set("lifetimer", lifetimer);
  return engine::serialize(t);
}

// What on_save writes, the life timer only to the next SAVED_LIFE_STEP seconds: a mob
// standing still is not saved again every round for its clock alone.
std::optional<uint64_t> Mob::saved_digest() {
  engine::ObjectHandle me = self();
  engine::Digest d;
  auto texts = [&d](const std::vector<std::string>& ts) {
    // The count goes in before the strings so that the place where a list ends is part of the
    // digest too.
    d.add_int(int64_t(ts.size()));
    for (const std::string& s : ts) d.add(s);
  };
  auto vec = [&d](engine::Vec3 v) { d.add(v.x).add(v.y).add(v.z); };
  d.add(type).add_int(me.get_hp()).add(tamed).add(owner).add(child).add(gotten);
  const engine::ObjectProperties* p = me.properties();
  d.add(p != nullptr);
  if (p) {
    texts(p->textures);
    d.add(p->mesh);
    vec(p->visual_size);
    vec(p->collisionbox.min);
    vec(p->collisionbox.max);
  }
  texts(base_texture);
  d.add(base_mesh);
  vec(base_size);
  vec(base_colbox.min);
  vec(base_colbox.max);
  d.add_int(food).add_coarse(lifetimer, SAVED_LIFE_STEP);
  return d.value();
}

void Mob::on_right_click(engine::ObjectHandle clicker) {
  if (def_->on_rightclick) def_->on_rightclick(world(), *this, clicker);
}

void Mob::on_death(engine::ObjectHandle) {
  if (def_->on_die) def_->on_die(world(), *this, self().get_pos());
}

}  // namespace pemdrow
