// The Loader's registrations of callbacks, privileges and chat commands, and its access to the
// service slots.
#include <algorithm>

#include "engine/server/callbacks.h"
#include "engine/server/loader.h"
#include "engine/server/services.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// The caller's text opens the message, so it should name the kind and the item, as in "privilege
// 'fly' registered after load".
void check_open(World& w, std::string_view what) {
  if (!w.impl().loading) throw LoadError(std::string(what) + " registered after load");
}

// Fn is deduced from both the list and the function, so a callback type that doesn't match its
// list fails to compile. Both checks throw before the list is touched, and appending keeps the
// callbacks in registration order, each with the package that gave it.
template <class Fn>
void add_callback(World& w, const std::string& package, std::vector<Registered<Fn>>& list, Fn fn,
                  std::string_view what) {
  check_open(w, what);
  if (!fn) throw LoadError(std::string(what) + ": empty callback");
  list.push_back({package, std::move(fn)});
}

// Privilege and command names are single words a player types.
bool valid_word(std::string_view s) {
  // Only these six characters and the empty string are refused: "give me" fails at the space and
  // "/home" at the slash, while other punctuation passes.
  return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '\0';
  });
}

}  // namespace

// Unlike the registrations, this makes no check of the loading flag.
Services& Loader::services() {
  return *world_.impl().services;
}

void Loader::register_privilege(std::string name, PrivilegeDef def) {
  check_open(world_, "privilege '" + name + "'");
  if (!valid_word(name)) throw LoadError("invalid privilege name '" + name + "'");
  // Assignment through operator[] means a second registration under the same name replaces the
  // first without an error.
  world_.impl().callbacks->privileges[std::move(name)] = std::move(def);
}

void Loader::register_chatcommand(std::string name, ChatCommandDef def) {
  check_open(world_, "chat command '" + name + "'");
  if (!valid_word(name)) throw LoadError("invalid chat command name '" + name + "'");
  if (!def.func) throw LoadError("chat command '" + name + "' has no function");
  // Overwrites whatever package the caller put in the definition, so the command is credited to
  // the package this loader works for.
  def.package = package_;
  // As with privileges, the last registration of a name wins.
  world_.impl().callbacks->chatcommands[std::move(name)] = std::move(def);
}

// #method turns the method's own name into the error text, so an empty function given to
// register_globalstep reports "register_globalstep: empty callback".
#define ENGINE_REGISTER_CALLBACK(method, Fn, member)                                         \
  void Loader::method(Fn fn) {                                                               \
    add_callback(world_, package_, world_.impl().callbacks->member, std::move(fn), #method); \
  }

// The third argument picks the list in the world's callbacks. Methods sharing a function type,
// such as the joinplayer and newplayer pair, would still compile with their lists swapped, so
// check that name by hand.
ENGINE_REGISTER_CALLBACK(register_globalstep, StepFn, globalstep)
ENGINE_REGISTER_CALLBACK(register_on_shutdown, ShutdownFn, shutdown)
ENGINE_REGISTER_CALLBACK(register_on_generated, GeneratedFn, generated)
ENGINE_REGISTER_CALLBACK(register_on_joinplayer, PlayerFn, joinplayer)
ENGINE_REGISTER_CALLBACK(register_on_newplayer, PlayerFn, newplayer)
ENGINE_REGISTER_CALLBACK(register_on_leaveplayer, LeaveFn, leaveplayer)
ENGINE_REGISTER_CALLBACK(register_on_dieplayer, DieFn, dieplayer)
ENGINE_REGISTER_CALLBACK(register_on_respawnplayer, RespawnFn, respawnplayer)
ENGINE_REGISTER_CALLBACK(register_on_player_receive_fields, WindowFn, player_receive_fields)
ENGINE_REGISTER_CALLBACK(register_on_chat_message, ChatFn, chat_message)
ENGINE_REGISTER_CALLBACK(register_on_placenode, PlaceNodeFn, placenode)
ENGINE_REGISTER_CALLBACK(register_on_dignode, DigNodeFn, dignode)
ENGINE_REGISTER_CALLBACK(register_on_punchnode, PunchNodeFn, punchnode)
ENGINE_REGISTER_CALLBACK(register_on_protection_violation, ProtectionViolationFn,
                         protection_violation)
ENGINE_REGISTER_CALLBACK(register_on_craft, CraftFn, craft)
ENGINE_REGISTER_CALLBACK(register_craft_predict, CraftFn, craft_predict)
ENGINE_REGISTER_CALLBACK(register_on_player_hpchange, HpChangeFn, player_hpchange)
ENGINE_REGISTER_CALLBACK(register_allow_player_inventory_action, PlayerInvAllowFn,
                         allow_player_inventory_action)
ENGINE_REGISTER_CALLBACK(register_on_player_inventory_action, PlayerInvOnFn,
                         player_inventory_action)

#undef ENGINE_REGISTER_CALLBACK

}  // namespace engine
