#pragma once
// The server console: one command per line, one answer line per command ("ok ..." or
// "error: ..."), and events on their own lines as they happen ("chat TO: text",
// "window PLAYER FORMNAME", "sound NAME at (x,y,z) #H [loop] [to PLAYER]", "sound stop #H",
// "log LEVEL text"). Client actions go through engine::Client, so they are checked exactly as
// a connected client's would be. Slots count from 1.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/server/outbox.h"
#include "engine/server/server.h"

namespace app {

// Bounds of what one console line may ask for, so that no line can stall the server.
inline constexpr uint64_t CONSOLE_STEPS_MAX = 100000;
inline constexpr double CONSOLE_WAIT_MAX = 3600;
inline constexpr size_t CONSOLE_LINE_MAX = 64 * 1024;

// "%41" -> "A"; nullopt on a broken escape. Nothing else is special.
std::optional<std::string> percent_decode(std::string_view text);

class Console {
 public:
  // Prints events and answers to `out`. `dtime` is the step length of `step` and `wait`;
  // `quiet` keeps log lines off `out`. Hooks itself into the world's log and outbox until
  // destroyed (so it must not outlive the server); construct it before the server starts to
  // see load-time log lines.
  Console(engine::Server& server, std::ostream& out, double dtime, bool quiet);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Runs one line and prints its answer (blank lines and "#" comments answer nothing).
  void run_line(std::string_view line);
  // The same, answering the answer line instead of printing it (events are still printed).
  std::optional<std::string> execute(std::string_view line);

  // How `wait SECONDS` passes time; it answers the answer line. The default steps the world
  // at once for that much game time.
  using WaitHandler = std::function<std::string(double seconds)>;
  void set_wait_handler(WaitHandler h) { wait_ = std::move(h); }
  // Steps the world for `seconds` of game time with the console's step length.
  void step_for(double seconds);
  // Asked between the steps of one command; true cuts the command short (a stop signal).
  void set_interrupt_check(std::function<bool()> f) { interrupted_ = std::move(f); }

  bool quit_requested() const { return quit_; }
  const std::string& current_player() const { return current_; }
  double dtime() const { return dtime_; }

  // Prints a line of the program's own (load lines) unless quiet.
  void note(std::string_view text);

 private:
  struct Args;
  std::string dispatch(std::string_view cmd, Args& a);

  std::string cmd_join(Args& a);
  std::string cmd_leave(Args& a);
  std::string cmd_as(Args& a);
  std::string cmd_chat(std::string_view text);
  std::string cmd_step(Args& a);
  std::string cmd_wait(Args& a);
  std::string cmd_node(Args& a);
  std::string cmd_setnode(Args& a);
  std::string cmd_meta(Args& a);
  std::string cmd_give(Args& a);
  std::string cmd_teleport(Args& a);
  std::string cmd_time(Args& a);
  std::string cmd_dig(Args& a);
  std::string cmd_place(Args& a);
  std::string cmd_use(Args& a);
  std::string cmd_punch(Args& a);
  std::string cmd_rightclick(Args& a);
  std::string cmd_wield(Args& a);
  std::string cmd_move(Args& a);
  std::string cmd_drop(Args& a);
  std::string cmd_craft(Args& a);
  std::string cmd_submit(Args& a);
  std::string cmd_controls(Args& a);
  std::string cmd_look(Args& a);
  std::string cmd_respawn(Args& a);
  std::string cmd_inv(Args& a);
  std::string cmd_objects(Args& a);
  std::string cmd_save(Args& a);
  // console_look.cpp
  std::string cmd_hp(Args& a);
  std::string cmd_status(Args& a);
  std::string cmd_spawn(Args& a);
  std::string cmd_hud(Args& a);
  std::string cmd_invform(Args& a);
  std::string cmd_find(Args& a);

  // [NAME|#ID]: the named player, the object, or (nothing given) the acting player.
  engine::ObjectHandle target_object(Args& a);
  // A connected player's record: the named one or the acting one.
  engine::Player& target_player(Args& a);

  // The acting player's name, or throws the console's error when there is none.
  const std::string& acting() const;
  void print_event(const std::string& line);
  std::string sound_line(const engine::OutboxEntry& e);

  engine::Server& server_;
  std::ostream& out_;
  double dtime_;
  bool quiet_;
  bool quit_ = false;
  std::string current_;
  WaitHandler wait_;
  std::function<bool()> interrupted_;
  engine::Log::SinkId sink_ = 0;
};

}  // namespace app
