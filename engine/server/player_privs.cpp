// Privileges: kept per player name in the world (one text of comma-separated names), given
// to new players from the setting default_privs, and held in full by the server admin (the
// setting name).
#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/map/database.h"
#include "engine/map/persistence.h"
#include "engine/server/callbacks.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Refuses the characters that could not survive storage: a comma or space would split the name
// when the text is read back, and outer tabs or line breaks would be trimmed off.
bool valid_priv(std::string_view s) {
  return !s.empty() && s.size() <= 64 && std::none_of(s.begin(), s.end(), [](char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
  });
}

// Names separated by commas and/or spaces; anything that is not a name is skipped.
std::set<std::string, std::less<>> parse_privs(std::string_view text) {
  std::set<std::string, std::less<>> out;
  std::string norm(text);
  // "interact, shout" becomes "interact,,shout"; the empty part between the commas fails
  // valid_priv and is skipped.
  std::replace(norm.begin(), norm.end(), ' ', ',');
  for (const std::string& part : split(norm, ',')) {
    std::string_view t = trim(part);
    if (valid_priv(t)) out.emplace(t);
  }
  return out;
}

std::string privs_text(const std::set<std::string, std::less<>>& privs) {
  return join(std::vector<std::string>(privs.begin(), privs.end()), ",");
}

}  // namespace

bool PlayerManager::is_admin(std::string_view name) const {
  auto admin = w_.settings().get("name");
  // With the setting missing or empty nobody is admin. Without the empty check, an empty name
  // would match an empty setting.
  return admin && !admin->empty() && *admin == name;
}

std::set<std::string, std::less<>> PlayerManager::default_privileges() const {
  auto text = w_.settings().get("default_privs");
  // The built-in text applies only if the setting is absent; a setting that is present but empty
  // grants nothing.
  auto out = parse_privs(text ? *text : "interact, shout");
  if (w_.is_singleplayer())
    for (const auto& [name, def] : w_.impl().callbacks->privileges)
      if (def.give_to_singleplayer) out.insert(name);
  return out;
}

PlayerManager::PrivRecord* PlayerManager::load_privs(std::string_view name) {
  // The cache comes first because it may hold changes not yet written to the database.
  if (auto it = privs_.find(name); it != privs_.end()) return &it->second;
  Database* db = w_.impl().db.get();
  if (!db || !valid_player_name(name)) return nullptr;
  auto text = db->get_privileges(name);
  if (!text) return nullptr;
  PrivRecord& r = privs_[std::string(name)];
  r.privs = parse_privs(*text);
  return &r;
}

// A player without a privilege record (new, or whose record was lost) gets the defaults.
PlayerManager::PrivRecord& PlayerManager::privs_for_join(const std::string& name) {
  if (PrivRecord* r = load_privs(name)) return *r;
  PrivRecord& r = privs_[name];
  r.privs = default_privileges();
  // Stored at once, so the player keeps this set if default_privs changes later.
  store_privs(name, r);
  return r;
}

void PlayerManager::store_privs(const std::string& name, const PrivRecord& r) {
  // The text is made now and captured by value, so the write does not depend on the record when it
  // runs.
  if (Persistence* ps = w_.impl().persistence.get())
    ps->put_row("privs " + name, [name, text = privs_text(r.privs)](Database& db) {
      return db.set_privileges(name, text);
    });
}

bool PlayerManager::has_privilege(std::string_view name, std::string_view priv) {
  // The admin passes for any name asked, even one no package has registered.
  if (is_admin(name)) return true;
  PrivRecord* r = load_privs(name);
  return r && r->privs.count(priv) > 0;
}

std::vector<std::string> PlayerManager::privileges(std::string_view name) {
  std::set<std::string, std::less<>> all;
  if (PrivRecord* r = load_privs(name)) all = r->privs;
  if (is_admin(name))
    for (const auto& [priv, def] : w_.impl().callbacks->privileges) all.insert(priv);
  return {all.begin(), all.end()};
}

void PlayerManager::grant(std::string_view name, std::string_view priv) {
  if (!valid_player_name(name) || !valid_priv(priv)) return;
  PrivRecord* r = load_privs(name);
  // The name need not have joined: its record then starts empty and holds just this privilege.
  if (!r) r = &privs_[std::string(name)];
  // Already held, so there is nothing to write or log.
  if (!r->privs.emplace(priv).second) return;
  store_privs(std::string(name), *r);
  w_.log().action(std::string(name) + " was granted '" + std::string(priv) + "'");
}

void PlayerManager::revoke(std::string_view name, std::string_view priv) {
  PrivRecord* r = load_privs(name);
  if (!r) return;
  auto it = r->privs.find(priv);
  if (it == r->privs.end()) return;
  // Changes the record only; the admin still passes has_privilege, which asks is_admin first.
  r->privs.erase(it);
  store_privs(std::string(name), *r);
  w_.log().action(std::string(name) + " lost '" + std::string(priv) + "'");
}

}  // namespace engine
