#pragma once
// Chat from players: "/" commands with their privilege check, chat-message callbacks, and
// plain lines to everyone (with the "shout" privilege).
#include <string>
#include <string_view>

#include "engine/server/inventory_actions.h"

namespace engine {

class World;

inline constexpr size_t CHAT_MESSAGE_MAX = 4096;

// A line typed by a connected player. Commands answer their text to the caller as chat.
ActionResult handle_chat(World& w, const std::string& name, std::string_view message);
// A chat command by name ("give", without the slash) with its parameter text: the privilege
// check, then the command. Answers its success and text (also sent to the caller as chat
// when `reply` is set and the text is not empty).
ActionResult run_chat_command(World& w, const std::string& name, std::string_view command,
                              std::string_view param, bool reply = true);

}  // namespace engine
