// The World facade of the players module: players, privileges, chat, windows, HUD, sounds,
// particles and inventories by location.
#include "engine/inventory/metadata.h"
#include "engine/server/callbacks.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine {

// The manager is made on first use, so nearly every facade method here may create it;
// inventory_window() is the exception.
PlayerManager& World::players() {
  if (!impl_->players) impl_->players = std::make_unique<PlayerManager>(*this);
  return *impl_->players;
}

ObjectHandle World::player(std::string_view name) {
  Player* p = players().find(name);
  // An unknown name gives an empty handle, not a null pointer, so callers test the handle itself.
  return p ? ObjectHandle(this, p->object) : ObjectHandle();
}

std::vector<ObjectHandle> World::connected_players() {
  std::vector<ObjectHandle> out;
  for (const auto& p : players().connected()) out.emplace_back(this, p->object);
  return out;
}

Player* World::player_record(std::string_view name) {
  return players().find(name);
}

bool World::has_privilege(std::string_view player, std::string_view priv) const {
  // Privileges load lazily from the database; the answer itself changes nothing.
  return const_cast<World*>(this)->players().has_privilege(player, priv);
}

std::vector<std::string> World::privileges(std::string_view player) const {
  // The cast is needed because players() may create the manager and is therefore not const.
  return const_cast<World*>(this)->players().privileges(player);
}

void World::grant_privilege(std::string_view player, std::string_view priv) {
  players().grant(player, priv);
}

void World::revoke_privilege(std::string_view player, std::string_view priv) {
  players().revoke(player, priv);
}

void World::chat_send(std::string_view player, std::string_view text) {
  // Text for a name with no player record is dropped. The check matters because the outbox takes
  // an empty name as everyone, which is what chat_send_all() uses.
  if (players().find(player)) outbox().chat(player, text);
}

void World::chat_send_all(std::string_view text) {
  outbox().chat("", text);
}

// The player's record is updated before the message goes out. Clearing node_window cuts the tie to
// a node's window that was open before, so the new form is not taken for it.
void World::show_window(std::string_view player, std::string_view formname, std::string_view form) {
  Player* p = players().find(player);
  if (!p) return;
  p->open_form = formname;
  p->node_window.reset();
  outbox().show_window(player, formname, form);
}

void World::close_window(std::string_view player, std::string_view formname) {
  Player* p = players().find(player);
  if (!p) return;
  // An empty formname matches whatever is open. With "shop" open, closing "chest" leaves the
  // record at "shop", yet the close message for "chest" is still sent.
  if (formname.empty() || p->open_form == formname) {
    p->open_form.clear();
    p->node_window.reset();
  }
  outbox().close_window(player, formname);
}

void World::set_inventory_window(std::string_view player, std::string_view form) {
  Player* p = players().find(player);
  if (!p) return;
  // Kept in the record as well as sent, so that inventory_window() can answer from it.
  p->inventory_form = form;
  outbox().set_inventory_window(player, form);
}

std::string World::inventory_window(std::string_view player) const {
  // Reads the manager directly instead of through players(), so a query creates nothing. No
  // manager, no such player and a form never set are alike to the caller: an empty string.
  const Player* p = impl_->players ? std::as_const(*impl_->players).find(player) : nullptr;
  return p ? p->inventory_form : std::string();
}

int World::hud_add(std::string_view player, const HudDef& def) {
  Player* p = players().find(player);
  // -1 stands for an unknown player; hud_change() and hud_remove() answer false in that case, the
  // same as when the manager refuses the id.
  return p ? players().hud_add(*p, def) : -1;
}

bool World::hud_change(std::string_view player, int id, const HudDef& def) {
  Player* p = players().find(player);
  return p && players().hud_change(*p, id, def);
}

bool World::hud_remove(std::string_view player, int id) {
  Player* p = players().find(player);
  return p && players().hud_remove(*p, id);
}

SoundHandle World::sound_play(const SoundSpec& spec, const SoundParams& params) {
  return players().sound_play(spec.name, spec.gain, spec.pitch, params);
}

void World::sound_stop(SoundHandle h) {
  players().sound_stop(h);
}

void World::add_particle(const ParticleDef& def) {
  players().add_particle(def);
}

int World::add_particle_spawner(const ParticleSpawnerDef& def) {
  return players().add_particle_spawner(def);
}

void World::delete_particle_spawner(int id) {
  players().delete_particle_spawner(id);
}

// The pointer leads into a player, a node's metadata or a detached record that goes on owning the
// inventory. Don't keep it past the life of that record; null means the location doesn't resolve.
Inventory* World::inventory(const InvLocation& loc) {
  switch (loc.kind) {
    case InvLocation::Kind::player: {
      Player* p = players().find(loc.name);
      return p ? &p->inventory : nullptr;
    }
    case InvLocation::Kind::node: {
      // The loaded check comes first, so metadata is not asked for at a position outside the
      // loaded map.
      NodeMeta* m = is_loaded(loc.pos) ? meta(loc.pos) : nullptr;
      return m ? &m->inventory() : nullptr;
    }
    case InvLocation::Kind::detached: {
      DetachedInventory* d = players().detached(loc.name);
      return d ? &d->inventory : nullptr;
    }
  }
  return nullptr;
}

Inventory* World::create_detached_inventory(std::string_view name, const DetachedCallbacks& cbs,
                                            std::string_view only_player) {
  // The package current at this moment is handed over with the callbacks, so the call has to be
  // made while the creating package is the one running.
  DetachedInventory* d = players().create_detached(name, cbs, only_player, current_package(*this));
  return d ? &d->inventory : nullptr;
}

bool World::remove_detached_inventory(std::string_view name) {
  return players().remove_detached(name);
}

}  // namespace engine
