// What clients are told beyond chat and windows: HUD elements, the hotbar, physics, sounds,
// particles; and the detached inventories players may see.
#include <algorithm>
#include <cmath>

#include "engine/core/strings.h"
#include "engine/objects/objects.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

std::string hv(HudVec v) {
  return number_to_string(v.x) + "," + number_to_string(v.y);
}

// Gives the same keys in the same order for every definition. hud_change compares two results by
// position, so a new field must be added unconditionally.
Fields hud_fields(const HudDef& d) {
  return {{"type", d.type},
          {"position", hv(d.position)},
          {"name", d.name},
          {"scale", hv(d.scale)},
          {"text", d.text},
          {"number", std::to_string(d.number)},
          {"item", std::to_string(d.item)},
          {"direction", std::to_string(d.direction)},
          {"alignment", hv(d.alignment)},
          {"offset", hv(d.offset)},
          {"world_pos", pos_to_string(d.world_pos)},
          {"size", hv(d.size)},
          {"z_index", std::to_string(d.z_index)}};
}

std::string flag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

// Shared path for changes to a player's own state: what names the state that changed, and details
// carries its new values.
void PlayerManager::record_state(const Player& p, std::string what, Fields details) {
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::player_state;
  e.player = p.name;
  e.object = p.object;
  e.a = std::move(what);
  e.details = std::move(details);
  w_.outbox().push(std::move(e));
}

// ---- HUD and hotbar ----

int PlayerManager::hud_add(Player& p, const HudDef& def) {
  // The counter moves on with each element, so removing one does not free its id for the next.
  int id = p.next_hud_id++;
  p.hud[id] = def;
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::hud_add;
  e.player = p.name;
  e.id = id;
  e.a = def.type;
  e.b = def.text;
  e.details = hud_fields(def);
  w_.outbox().push(std::move(e));
  return id;
}

bool PlayerManager::hud_change(Player& p, int id, const HudDef& def) {
  auto it = p.hud.find(id);
  if (it == p.hud.end()) return false;
  // Both forms are made before the stored definition is overwritten; afterwards there would be no
  // old values left to compare.
  Fields before = hud_fields(it->second), after = hud_fields(def);
  it->second = def;
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::hud_change;
  e.player = p.name;
  e.id = id;
  // Sends only what differs: if just number goes from 5 to 6, details holds the single pair number
  // and 6. With no difference the entry still goes out, with empty details.
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i].second != before[i].second) e.details.push_back(after[i]);
  w_.outbox().push(std::move(e));
  return true;
}

bool PlayerManager::hud_remove(Player& p, int id) {
  // An unknown id erases nothing and so produces no entry.
  if (p.hud.erase(id) == 0) return false;
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::hud_remove;
  e.player = p.name;
  e.id = id;
  w_.outbox().push(std::move(e));
  return true;
}

void PlayerManager::set_hotbar_size(Player& p, int size) {
  // Out of range sizes are pulled in, not refused: 0 becomes 1. The entry below reports the size
  // in force, not the one asked for.
  p.hotbar_size = std::clamp(size, 1, HOTBAR_SIZE_MAX);
  record_state(p, "hotbar_size", {{"size", std::to_string(p.hotbar_size)}});
}

void PlayerManager::set_hotbar_image(Player& p, const std::string& image) {
  p.hotbar_image = image;
  record_state(p, "hotbar_image", {{"image", image}});
}

void PlayerManager::set_hotbar_selected_image(Player& p, const std::string& image) {
  p.hotbar_selected_image = image;
  record_state(p, "hotbar_selected_image", {{"image", image}});
}

void PlayerManager::set_physics(Player& p, const PhysicsOverride& ph) {
  auto ok = [](double v) { return std::isfinite(v); };
  // One NaN or infinite value refuses the whole override. The old one stays in force and nothing
  // is sent.
  if (!ok(ph.speed) || !ok(ph.jump) || !ok(ph.gravity)) return;
  p.physics = ph;
  record_state(p, "physics_override",
               {{"speed", number_to_string(ph.speed)},
                {"jump", number_to_string(ph.jump)},
                {"gravity", number_to_string(ph.gravity)},
                {"sneak", flag(ph.sneak)},
                {"sneak_glitch", flag(ph.sneak_glitch)},
                {"new_move", flag(ph.new_move)}});
}

void PlayerManager::set_eye_height(Player& p, double height) {
  // Unlike the hotbar size, a height outside 0 to 10 is ignored, not clamped; both ends are
  // allowed.
  if (!std::isfinite(height) || height < 0 || height > 10) return;
  // The eye height is kept in the object's properties, not in the player record.
  if (Object* o = w_.impl().objects->get(p.object)) o->props.eye_height = height;
  record_state(p, "eye_height", {{"eye_height", number_to_string(height)}});
}

// ---- sounds and particles ----

SoundHandle PlayerManager::sound_play(const std::string& name, double gain, double pitch,
                                      const SoundParams& params) {
  // The checks come before a handle is taken, so a refused sound returns -1 without using up a
  // number or sending anything.
  if (name.empty()) return -1;
  // An empty to_player names no single player and skips this check; a given name has to belong to
  // a player that find knows.
  if (!params.to_player.empty() && !find(params.to_player)) return -1;
  if (params.object != 0 && !w_.impl().objects->get(params.object)) return -1;
  // The position is optional, but once given, each of its coordinates must be finite.
  if (params.pos && !(std::isfinite(params.pos->x) && std::isfinite(params.pos->y) &&
                      std::isfinite(params.pos->z)))
    return -1;
  SoundHandle h = next_sound_++;
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::sound_play;
  e.player = params.to_player;
  e.id = h;
  e.a = name;
  e.pos = params.pos;
  e.object = params.object;
  // The gain of the call scales the one in params, and pitch works alike: 0.5 with 0.8 plays at
  // 0.4.
  e.gain = gain * params.gain;
  e.pitch = pitch * params.pitch;
  e.max_hear_distance = params.max_hear_distance;
  e.loop = params.loop;
  w_.outbox().push(std::move(e));
  // Only a loop tied to an object is remembered, as a pair of handle and object. One-shot sounds
  // and loops without an object are not tracked.
  if (params.loop && params.object != 0) looped_.push_back({h, params.object});
  return h;
}

void PlayerManager::sound_stop(SoundHandle h) {
  // Numbers not yet given out are ignored, and so is the -1 of a refused sound_play, so callers
  // can pass its result on unchecked.
  if (h <= 0 || h >= next_sound_) return;
  // Removes nothing for a sound that was not a tracked loop; the stop entry is sent either way.
  std::erase_if(looped_, [h](const LoopedSound& s) { return s.handle == h; });
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::sound_stop;
  e.id = h;
  w_.outbox().push(std::move(e));
}

// A single particle gets no id, so there is no way to delete it afterwards as there is for a
// spawner.
void PlayerManager::add_particle(const ParticleDef& d) {
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::particle;
  e.player = d.playername;
  e.a = d.texture;
  e.pos = d.pos;
  e.details = {{"velocity", pos_to_string(d.velocity)},
               {"acceleration", pos_to_string(d.acceleration)},
               {"expirationtime", number_to_string(d.expirationtime)},
               {"size", number_to_string(d.size)},
               {"collisiondetection", flag(d.collisiondetection)},
               {"vertical", flag(d.vertical)},
               {"glow", std::to_string(d.glow)}};
  w_.outbox().push(std::move(e));
}

int PlayerManager::add_particle_spawner(const ParticleSpawnerDef& d) {
  int id = next_spawner_++;
  // This set is how delete_particle_spawner tells a live id from an unknown one.
  spawners_.insert(id);
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::particle_spawner_add;
  e.player = d.playername;
  e.id = id;
  e.a = d.texture;
  e.object = d.attached;
  e.details = {{"amount", std::to_string(d.amount)},
               {"time", number_to_string(d.time)},
               {"minpos", pos_to_string(d.minpos)},
               {"maxpos", pos_to_string(d.maxpos)},
               {"minvel", pos_to_string(d.minvel)},
               {"maxvel", pos_to_string(d.maxvel)},
               {"minacc", pos_to_string(d.minacc)},
               {"maxacc", pos_to_string(d.maxacc)},
               {"minexptime", number_to_string(d.minexptime)},
               {"maxexptime", number_to_string(d.maxexptime)},
               {"minsize", number_to_string(d.minsize)},
               {"maxsize", number_to_string(d.maxsize)},
               {"collisiondetection", flag(d.collisiondetection)},
               {"vertical", flag(d.vertical)},
               {"glow", std::to_string(d.glow)}};
  w_.outbox().push(std::move(e));
  return id;
}

void PlayerManager::delete_particle_spawner(int id) {
  // Erasing doubles as the check: a second delete of the same id finds nothing and sends nothing.
  if (spawners_.erase(id) == 0) return;
  OutboxEntry e;
  e.kind = OutboxEntry::Kind::particle_spawner_delete;
  e.id = id;
  w_.outbox().push(std::move(e));
}

// ---- detached inventories ----

DetachedInventory* PlayerManager::create_detached(std::string_view name,
                                                  const DetachedCallbacks& cbs,
                                                  std::string_view only_player,
                                                  const std::string& package) {
  // The name limit is counted in bytes, not in characters.
  if (name.empty() || name.size() > 256) return nullptr;
  auto it = detached_.find(name);
  // Names are built from player names, so they can meet: an inventory made for one owner
  // (a player, or "" for everyone) is never taken over for another, nor by another package.
  if (it != detached_.end() &&
      (it->second.package != package || it->second.only_player != only_player))
    return nullptr;
  // Creates the entry or returns the existing one. Calling again with the same package and owner
  // therefore keeps the entry but replaces its inventory and callbacks, so the earlier contents
  // are gone.
  DetachedInventory& d = detached_[std::string(name)];
  d.inventory = Inventory(&w_.registry());
  d.callbacks = cbs;
  d.package = package;
  d.only_player = only_player;
  return &d;
}

bool PlayerManager::remove_detached(std::string_view name) {
  auto it = detached_.find(name);
  if (it == detached_.end()) return false;
  // Pointers handed out by create_detached or detached for this name are invalid from here on.
  detached_.erase(it);
  return true;
}

DetachedInventory* PlayerManager::detached(std::string_view name) {
  auto it = detached_.find(name);
  return it == detached_.end() ? nullptr : &it->second;
}

}  // namespace engine
