#pragma once
// The game's registered callbacks, kept per kind in registration order with the package that
// registered each, and the guard every callback runs inside.
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/server/loader.h"

namespace engine {

struct PrivilegeDef {
  std::string description{};
  bool give_to_singleplayer = true;
  bool give_to_admin = true;
};

// A chat command answers whether it succeeded and a text for the caller ("" for none).
using ChatCommandFn = std::function<std::pair<bool, std::string>(World&, const std::string& name,
                                                                 const std::string& param)>;
struct ChatCommandDef {
  std::string params{};              // help text of the parameters
  std::string description{};         // help text
  std::vector<std::string> privs{};  // every one needed
  ChatCommandFn func{};
  std::string package{};  // set at registration
};

template <class Fn>
struct Registered {
  std::string package{};
  Fn fn{};
};

struct Callbacks {
  std::vector<Registered<StepFn>> globalstep;
  std::vector<Registered<ShutdownFn>> shutdown;
  std::vector<Registered<GeneratedFn>> generated;
  std::vector<Registered<PlayerFn>> joinplayer;
  std::vector<Registered<PlayerFn>> newplayer;
  std::vector<Registered<LeaveFn>> leaveplayer;
  std::vector<Registered<DieFn>> dieplayer;
  std::vector<Registered<RespawnFn>> respawnplayer;
  std::vector<Registered<WindowFn>> player_receive_fields;
  std::vector<Registered<ChatFn>> chat_message;
  std::vector<Registered<PlaceNodeFn>> placenode;
  std::vector<Registered<DigNodeFn>> dignode;
  std::vector<Registered<PunchNodeFn>> punchnode;
  std::vector<Registered<ProtectionViolationFn>> protection_violation;
  std::vector<Registered<CraftFn>> craft;
  std::vector<Registered<CraftFn>> craft_predict;
  std::vector<Registered<HpChangeFn>> player_hpchange;
  std::vector<Registered<PlayerInvAllowFn>> allow_player_inventory_action;
  std::vector<Registered<PlayerInvOnFn>> player_inventory_action;

  // Registering a name again replaces the earlier definition.
  std::map<std::string, PrivilegeDef, std::less<>> privileges;
  std::map<std::string, ChatCommandDef, std::less<>> chatcommands;
};

// The package whose code is running now ("" for the engine); deferred calls made meanwhile
// are reported under it. The name must outlive the call it is set for.
const std::string* swap_current_package(World& w, const std::string* package);
const std::string& current_package(const World& w);

// Logs a failed callback at "error" with its package and what was running.
void report_callback_error(World& w, std::string_view package, std::string_view what,
                           std::string_view message);

// Runs fn() inside the guard: an exception is logged with the package and swallowed, and the
// caller goes on. Answers false when fn threw. `what` names what ran for the log line: a text,
// or a function making it, which is called only when something failed (keeps hot paths free
// of string building).
template <class What, class F>
bool guarded_call(World& w, const std::string& package, What&& what, F&& fn) {
  const std::string* previous = swap_current_package(w, &package);
  bool ok = false;
  auto report = [&](std::string_view message) {
    if constexpr (std::is_invocable_v<What&>) {
      report_callback_error(w, package, std::string(what()), message);
    } else {
      report_callback_error(w, package, what, message);
    }
  };
  try {
    std::forward<F>(fn)();
    ok = true;
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown exception");
  }
  swap_current_package(w, previous);
  return ok;
}

}  // namespace engine
