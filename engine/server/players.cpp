// Players: joining and leaving, lookup, health with death and respawn, node damage and
// drowning. Privileges, saving and client output live in player_*.cpp.
#include "engine/server/players.h"

#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/map/database.h"
#include "engine/map/persistence.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// One NaN or infinite component fails the whole vector, which keeps such values out of reach
// checks and spawn points.
bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Runs every registered callback of a list, each inside the guard.
template <class List, class F>
void run_each(World& w, List& list, std::string_view what, F&& call) {
  for (size_t i = 0; i < list.size(); ++i) {
    auto& cb = list[i];
    // The package goes along with each call, so guarded_call knows whose code it is running.
    guarded_call(w, cb.package, what, [&] { call(cb.fn); });
  }
}

// A list that already exists is left alone, so one restored from a record keeps its saved size and
// width.
void make_list(Inventory& inv, std::string_view name, int size, int width = 0) {
  if (inv.has_list(name)) return;
  inv.set_size(name, size);
  if (width > 0) inv.set_width(name, width);
}

}  // namespace

// The length counts bytes and the ranges are plain ASCII, so no locale can widen them. The dot
// must stay refused, because damaged records are kept under names such as "sam.damaged".
bool valid_player_name(std::string_view name) {
  if (name.empty() || name.size() > size_t(PLAYER_NAME_MAX)) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

Vec3 eye_position(ObjectHandle player) {
  return player.get_pos() + Vec3{0, player.get_eye_height(), 0};
}

// An item without a definition falls back to the hand's, but one whose own range is negative or
// not finite gets the 4.0. With the tolerance that default reaches 5 nodes.
double reach_of(World& w, ObjectHandle player) {
  double range = 4.0;
  ItemStack wielded = player.get_wielded_item();
  const ItemDef* def = wielded.empty() ? nullptr : w.item_def(wielded.name());
  if (!def) def = w.item_def("");
  if (def && std::isfinite(def->range) && def->range >= 0) range = def->range;
  return range + REACH_TOLERANCE;
}

// The handle is checked before its eye position is read. A target exactly at the limit still
// counts as reached.
bool within_reach(World& w, ObjectHandle player, Vec3 target) {
  if (!player.valid() || !finite(target)) return false;
  return eye_position(player).distance(target) <= reach_of(w, player);
}

// The three hooks capture this, so they must not outlive the manager; the destructor clears them.
PlayerManager::PlayerManager(World& w) : w_(w) {
  ObjectManager& om = *w_.impl().objects;
  om.on_player_hp = [this](ObjectId id, int hp, const std::string& reason, ObjectHandle src) {
    set_hp(id, hp, reason, src);
  };
  // True makes the punch do nothing. Punches by non-players and by the player itself go on
  // whatever the setting says, and an unset enable_pvp counts as on.
  om.on_player_punch = [this](ObjectId id, const Punch& punch) {
    // Without player-versus-player fighting another player's punch does nothing.
    if (!punch.puncher.is_player() || punch.puncher.id() == id) return false;
    return !w_.settings().get_bool("enable_pvp").value_or(true);
  };
  om.wielded_item_name = [this](ObjectId id) {
    Player* p = find(id);
    return p ? p->inventory.get_stack(p->wield_list, p->wield_index).name() : std::string();
  };
}

PlayerManager::~PlayerManager() {
  // The object manager may already be gone, and then there is nothing left to unhook.
  if (!w_.impl().objects) return;
  ObjectManager& om = *w_.impl().objects;
  om.on_player_hp = nullptr;
  om.on_player_punch = nullptr;
  om.wielded_item_name = nullptr;
}

// ---- lookup ----

Player* PlayerManager::find(std::string_view name) {
  // Each Player sits in its own allocation, so the returned pointer survives growth of players_
  // but not the player's leaving.
  for (auto& p : players_)
    if (p->name == name) return p.get();
  return nullptr;
}

const Player* PlayerManager::find(std::string_view name) const {
  for (auto& p : players_)
    if (p->name == name) return p.get();
  return nullptr;
}

Player* PlayerManager::find(ObjectId object) {
  // 0 is the value of a record that has no object yet, so it must not match one.
  if (object == 0) return nullptr;
  for (auto& p : players_)
    if (p->object == object) return p.get();
  return nullptr;
}

ObjectHandle PlayerManager::handle(const Player& p) const {
  return ObjectHandle(&w_, p.object);
}

// Names in known_ spare the database query; without a database they are the only ones known.
bool PlayerManager::is_known(std::string_view name) {
  if (known_.count(name)) return true;
  Database* db = w_.impl().db.get();
  return db && db->is_known_player(name);
}

Vec3 PlayerManager::spawn_position() const {
  Vec3 v;
  // A setting that does not parse or is not finite is passed over in favour of the world's own
  // spawn point, and failing that the origin.
  if (auto text = w_.settings().get("static_spawnpoint"); text && parse_vec(*text, v) && finite(v))
    return v;
  if (auto p = w_.find_spawn_point()) return Vec3(*p);
  return {};
}

// ---- joining and leaving ----

Player* PlayerManager::join(const std::string& name, std::string* why, std::string address) {
  auto refuse = [&](const char* reason) -> Player* {
    if (why) *why = reason;
    return nullptr;
  };
  if (!valid_player_name(name)) return refuse("invalid player name");
  if (find(name)) return refuse("already connected");
  // Must be asked before the name enters known_ below, or no player would ever count as new.
  bool is_new = !is_known(name);

  auto player = std::make_unique<Player>();
  Player& p = *player;
  p.name = name;
  p.address = std::move(address);
  p.inventory.set_registry(&w_.registry());
  // Position and health start at the defaults for a new player; restore() receives both by
  // reference and may replace them.
  Vec3 pos = spawn_position();
  int hp = PLAYER_HP_MAX;
  if (auto text = load_record(name)) {
    PlayerSaved saved;
    if (parse_player(*text, saved)) {
      restore(p, saved, pos, hp);
    } else {
      // Kept aside first: the next save of this player writes over the record.
      std::string aside;
      if (!keep_damaged_record(name, *text, aside)) {
        w_.log().error("saved record of player '" + name +
                       "' is damaged and could not be kept aside; the player may not join");
        // The object is not created yet, so refusing here leaves nothing to undo.
        return refuse("saved record damaged");
      }
      w_.log().error("saved record of player '" + name + "' is damaged; kept as '" + aside +
                     "', the player starts afresh");
    }
  }
  // Done after the restore, so only lists the record did not bring are created.
  make_list(p.inventory, "main", 32);
  make_list(p.inventory, "craft", 9, 3);
  make_list(p.inventory, "craftpreview", 1);
  make_list(p.inventory, "craftresult", 1);

  ObjectManager& om = *w_.impl().objects;
  p.object = om.add_player_object(name, pos);
  if (Object* o = om.get(p.object)) {
    o->props.breath_max = PLAYER_BREATH_MAX;
    o->rotation.y = p.yaw;
  }
  // Stored directly, because joining is not a health change: no callbacks run and enable_damage
  // has no say.
  om.store_hp(p.object, hp);
  // A player saved with no health comes back dead and still has to respawn.
  p.dead = hp <= 0;
  // Moving the pointer does not move the Player, so p stays usable below.
  players_.push_back(std::move(player));

  privs_for_join(name);
  known_.insert(name);
  if (Persistence* ps = w_.impl().persistence.get())
    ps->put_row("known " + name, [name](Database& db) { return db.add_known_player(name); });
  w_.log().action(name + " joins game");

  ObjectHandle h(&w_, p.object);
  Callbacks& cbs = *w_.impl().callbacks;
  // The player is already listed and has its privileges here, so callbacks can look it up by name.
  if (is_new) run_each(w_, cbs.newplayer, "new-player callback", [&](auto& fn) { fn(w_, h); });
  run_each(w_, cbs.joinplayer, "join callback", [&](auto& fn) { fn(w_, h); });
  return find(name);  // a callback may have sent the player away again
}

bool PlayerManager::leave(std::string_view name, bool timed_out) {
  Player* p = find(name);
  // The flag turns away a second leave() made from inside a leave callback.
  if (!p || p->leaving) return false;
  p->leaving = true;
  ObjectHandle h = handle(*p);
  // Copied, because the name is still needed for the log after the Player is destroyed.
  std::string who = p->name;
  run_each(w_, w_.impl().callbacks->leaveplayer, "leave callback",
           [&](auto& fn) { fn(w_, h, timed_out); });
  p = find(who);
  if (!p) return true;
  // Saved before the object is removed: position and health belong to the object, not to Player.
  save(*p);
  w_.impl().objects->remove(p->object);
  std::erase_if(players_, [&](const auto& q) { return q.get() == p; });
  w_.log().action(who + " leaves game" + (timed_out ? " (timed out)" : ""));
  return true;
}

// ---- health ----

bool PlayerManager::damage_enabled() const {
  return w_.settings().get_bool("enable_damage").value_or(true);
}

void PlayerManager::set_hp(ObjectId object, int hp, const std::string& reason,
                           ObjectHandle source) {
  ObjectManager& om = *w_.impl().objects;
  Object* o = om.get(object);
  if (!o) return;
  Player* p = find(object);
  // At least 1, so the clamp range stays valid even if the property is zero or negative.
  int max = std::max(o->props.hp_max, 1);
  hp = std::clamp(hp, 0, max);
  if (!p) {
    om.store_hp(object, hp);
    return;
  }
  int old = o->hp;
  // A dead player waits for the respawn; nothing else changes its health.
  if (p->dead || hp == old) return;
  if (hp < old && !damage_enabled()) return;
  // Stored before the callbacks, which therefore see the new health. They get the change after
  // clamping: from 5, a request for -3 reports -5.
  om.store_hp(object, hp);
  std::string who = p->name;
  record_state(*p, "hp", {{"hp", std::to_string(hp)}});
  ObjectHandle h = handle(*p);
  run_each(w_, w_.impl().callbacks->player_hpchange, "hp-change callback",
           [&](auto& fn) { fn(w_, h, hp - old, reason); });
  p = find(who);
  // A callback may have caused the death already through a nested call; the flag prevents a second
  // one.
  if (p && hp == 0 && !p->dead) die(*p, reason, source);
}

void PlayerManager::die(Player& p, const std::string& reason, ObjectHandle) {
  // Set before the callbacks, so a set_hp() from one of them is ignored.
  p.dead = true;
  ObjectHandle h = handle(p);
  w_.log().action(p.name + " dies (" + reason + ")");
  run_each(w_, w_.impl().callbacks->dieplayer, "death callback",
           [&](auto& fn) { fn(w_, h, reason); });
}

bool PlayerManager::respawn(std::string_view name) {
  Player* p = find(name);
  if (!p || !p->dead) return false;
  std::string who = p->name;
  // Cleared first, since set_hp() ignores the dead.
  p->dead = false;
  // Time gathered before the death must not count against the new life.
  p->node_damage_clock = p->breath_clock = p->drown_clock = 0;
  set_breath(*p, breath_max(*p));
  ObjectHandle h = handle(*p);
  int max = 1;
  if (const ObjectProperties* props = h.properties()) max = std::max(props->hp_max, 1);
  set_hp(p->object, max, "respawn");
  bool placed = false;
  // The callback stands left of the ||, so the rest still run after one has placed the player.
  run_each(w_, w_.impl().callbacks->respawnplayer, "respawn callback",
           [&](auto& fn) { placed = fn(w_, h) || placed; });
  if (!placed && find(who)) h.set_pos(spawn_position());
  return true;
}

int PlayerManager::fall_damage(double landing_speed) {
  double speed = std::abs(landing_speed);
  if (!std::isfinite(speed) || speed <= FALL_DAMAGE_SPEED) return 0;
  return int(std::lround(std::min(speed - FALL_DAMAGE_SPEED, 65535.0)));
}

void PlayerManager::land(std::string_view name, double landing_speed) {
  Player* p = find(name);
  if (!p || p->dead) return;
  int damage = fall_damage(landing_speed);
  if (damage == 0) return;
  // The node landed on may soften or harden the fall.
  ObjectHandle h = handle(*p);
  Pos below = round_to_node(h.get_pos() - Vec3{0, 0.1, 0});
  int add = w_.item_group(w_.node_name(w_.get_node(below)), "fall_damage_add_percent");
  // With 6 damage, a group value of -50 leaves 3 and -100 or less leaves none. The division drops
  // fractions.
  damage = std::max(0, damage * (100 + add) / 100);
  if (damage > 0) set_hp(p->object, h.get_hp() - damage, "fall");
}

int PlayerManager::breath_max(const Player& p) const {
  const Object* o = w_.impl().objects->get(p.object);
  return o ? std::max(o->props.breath_max, 0) : PLAYER_BREATH_MAX;
}

void PlayerManager::set_breath(Player& p, int breath) {
  breath = std::clamp(breath, 0, breath_max(p));
  // Unchanged breath records nothing, so a player with full breath in open air causes no stream of
  // state entries.
  if (breath == p.breath) return;
  p.breath = breath;
  record_state(p, "breath", {{"breath", std::to_string(breath)}});
}

// ---- the step ----

void PlayerManager::damage_step(Player& p, double dtime) {
  ObjectHandle h = handle(p);
  Vec3 pos = h.get_pos();
  const NodeDef& feet = w_.def(w_.get_node(round_to_node(pos + Vec3{0, 0.1, 0})));
  const NodeDef& head = w_.def(w_.get_node(round_to_node(eye_position(h))));
  std::string who = p.name;

  // The worse of the two nodes counts, not their sum.
  int dps = std::max(feet.damage_per_second, head.damage_per_second);
  if (dps == 0) {
    p.node_damage_clock = 0;
  } else {
    p.node_damage_clock += dtime;
    // A long step is charged in full: 2.5 seconds give two hits and leave 0.5 on the clock.
    while (p.node_damage_clock >= NODE_DAMAGE_INTERVAL) {
      p.node_damage_clock -= NODE_DAMAGE_INTERVAL;
      set_hp(p.object, h.get_hp() - dps, "node_damage");
      // The callbacks of set_hp() may have removed the player, so p is not touched again before
      // this lookup by the copied name.
      Player* q = find(who);
      if (!q || q->dead) return;
    }
  }

  // A maximum of 0 exempts the player from breath and drowning altogether.
  if (breath_max(p) == 0) return;
  bool drowning = head.drowning > 0;
  p.breath_clock += dtime;
  while (p.breath_clock >= BREATH_INTERVAL) {
    p.breath_clock -= BREATH_INTERVAL;
    set_breath(p, p.breath + (drowning ? -1 : 1));
  }
  // Drowning time gathers only with no breath left, and one step with breath or in a harmless node
  // starts it over.
  if (!drowning || p.breath > 0) {
    p.drown_clock = 0;
    return;
  }
  p.drown_clock += dtime;
  while (p.drown_clock >= DROWN_INTERVAL) {
    p.drown_clock -= DROWN_INTERVAL;
    set_hp(p.object, h.get_hp() - head.drowning, "drown");
    Player* q = find(who);
    if (!q || q->dead) return;
  }
}

void PlayerManager::step(double dtime) {
  if (!std::isfinite(dtime) || dtime <= 0) return;
  // With damage off, breath stands still too, because damage_step() handles both.
  if (damage_enabled()) {
    // By name: a callback may send players away during the damage.
    std::vector<std::string> names;
    names.reserve(players_.size());
    for (auto& p : players_) names.push_back(p->name);
    for (const std::string& n : names)
      if (Player* p = find(n); p && !p->dead) damage_step(*p, dtime);
  }

  // A looped sound on an object stops when the object goes.
  std::vector<SoundHandle> gone;
  // Handles are gathered first, so the walk over looped_ has ended before sound_stop() runs.
  for (const LoopedSound& s : looped_)
    if (!w_.impl().objects->get(s.object)) gone.push_back(s.handle);
  for (SoundHandle h : gone) sound_stop(h);

  // With a database the save rounds take the players' records.
  if (w_.impl().persistence) return;
  double interval = w_.settings().get_number("autosave_interval").value_or(60.0);
  save_clock_ += dtime;
  if (interval > 0 && save_clock_ >= interval) {
    // Reset to zero rather than reduced, so a long step causes one save, not several. An interval
    // of 0 or less turns these saves off.
    save_clock_ = 0;
    save_all();
  }
}

}  // namespace engine
