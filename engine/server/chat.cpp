// Chat dispatch: commands first (a command line never reaches the chat-message callbacks),
// then the callbacks (true: handled), then the line goes to everyone.
#include "engine/server/chat.h"

#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/server/callbacks.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Control bytes would let a line pretend to be several.
std::string clean_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative, so they would
  // count as below 0x20 and turn into spaces.
  for (char c : text) out.push_back((unsigned char)c < 0x20 || c == 0x7f ? ' ' : c);
  return out;
}

}  // namespace

ActionResult run_chat_command(World& w, const std::string& name, std::string_view command,
                              std::string_view param, bool reply) {
  auto& commands = w.impl().callbacks->chatcommands;
  auto it = commands.find(command);
  if (it == commands.end()) {
    std::string msg = "Invalid command: /" + std::string(command);
    if (reply) w.chat_send(name, msg);
    return ActionResult::refused(msg);
  }
  const ChatCommandDef& def = it->second;
  // The missing privileges are gathered before refusing, so that one message names them together.
  std::vector<std::string> missing;
  for (const std::string& priv : def.privs)
    if (!w.has_privilege(name, priv)) missing.push_back(priv);
  if (!missing.empty()) {
    std::string msg = "You don't have permission to run this command (missing privileges: " +
                      join(missing, ", ") + ")";
    if (reply) w.chat_send(name, msg);
    return ActionResult::refused(msg);
  }
  w.log().action(name + " runs command /" + std::string(command) +
                 (param.empty() ? std::string() : " " + std::string(param)));
  std::pair<bool, std::string> answer{false, ""};
  ChatCommandFn fn = def.func;  // a copy: the definition table is not to be held across calls
  if (!guarded_call(w, def.package, "chat command /" + std::string(command),
                    [&] { answer = fn(w, name, std::string(param)); })) {
    answer = {false, "An error occurred while running the command."};
  }
  if (reply && !answer.second.empty()) w.chat_send(name, answer.second);
  // An empty text becomes "ok" or "failed" in the result alone; the chat reply above has already
  // been skipped for it.
  return {answer.first, answer.second.empty() ? (answer.first ? "ok" : "failed") : answer.second,
          0};
}

ActionResult handle_chat(World& w, const std::string& name, std::string_view message) {
  if (!w.players().find(name)) return ActionResult::refused("no such player");
  // The limit counts bytes, not characters, and is tested before the line is copied.
  if (message.size() > CHAT_MESSAGE_MAX) return ActionResult::refused("message too long");
  std::string line = clean_line(message);
  // Past this test the line has at least one character, so line[0] exists. The line itself keeps
  // its leading spaces: " /give" does not start with a slash and goes on as plain chat.
  if (trim(line).empty()) return ActionResult::refused("empty message");
  if (line[0] == '/') {
    std::string_view rest = std::string_view(line).substr(1);
    size_t space = rest.find(' ');
    // "/give bob 3" splits into "give" and "bob 3". Without a space, npos makes substr take the
    // whole rest and the parameter is empty.
    std::string_view cmd = rest.substr(0, space);
    std::string_view param = space == std::string_view::npos ? "" : trim(rest.substr(space + 1));
    return run_chat_command(w, name, cmd, param);
  }
  auto& list = w.impl().callbacks->chat_message;
  for (size_t i = 0; i < list.size(); ++i) {
    auto& cb = list[i];
    // Stays false when the callback throws, so the line then moves on to the next one.
    bool handled = false;
    guarded_call(w, cb.package, "chat-message callback", [&] { handled = cb.fn(w, name, line); });
    if (handled) return ActionResult::done();
  }
  // Tested after the callbacks, so they can still handle a line from a player who may not shout.
  if (!w.has_privilege(name, "shout")) {
    w.chat_send(name, "You don't have permission to shout.");
    return ActionResult::refused("missing privilege: shout");
  }
  w.chat_send_all("<" + name + "> " + line);
  return ActionResult::done();
}

}  // namespace engine
