/*
 * These chat commands tell the caller his name, tell him his address or kill him. load_chat_cmds
 * hands the handlers to the loader, and each handler returns a success flag with the text of the
 * answer.
 */
#include <string>
#include <utility>

#include "engine/core/settings.h"
#include "engine/server/callbacks.h"
#include "engine/server/players.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

using Answer = std::pair<bool, std::string>;

// Each command ignores its parameter text and speaks only about the caller.

Answer whoami(engine::World&, const std::string& name, const std::string&) {
  return {true, "Your name is: " + name};
}

Answer ip(engine::World& w, const std::string& name, const std::string&) {
  const engine::Player* p = w.player_record(name);
  // A name without a record and a record without an address get the same refusal, so p is tested
  // before it is read.
  if (!p || p->address.empty()) return {false, "Your IP address is not known."};
  return {true, "Your IP address is: " + p->address};
}

Answer kill(engine::World& w, const std::string& name, const std::string&) {
  engine::ObjectHandle player = w.player(name);
  // The name may belong to nobody in the world, so this check has to precede set_hp; the empty
  // text leaves nothing to say.
  if (!player.valid()) return {false, ""};
  // Only an explicit false switches damage off; unset counts as on.
  if (w.settings().get_bool("enable_damage") == false)
    return {false, "Can't kill yourself. Damage is disabled on this server."};
  player.set_hp(0);
  return {true, "You suicided."};
}

}  // namespace

void load_chat_cmds(engine::Loader& l) {
  l.register_chatcommand("whoami", {.description = "Check your name", .func = whoami});
  l.register_chatcommand("ip", {.description = "Show your IP address", .func = ip});
  l.register_chatcommand("kill", {.description = "Kill yourself", .func = kill});
}

}  // namespace grundel
