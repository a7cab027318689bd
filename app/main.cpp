// worldserver: opens (or creates) a world, loads the game and runs the step loop with a
// console on standard input or from a script. See --help.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/console.h"
#include "app/input.h"
#include "app/options.h"
#include "app/world_setup.h"
#include "engine/core/large_pages.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/server/packages.h"
#include "engine/server/players.h"
#include "mods/game.h"

namespace {

// Set by SIGINT and SIGTERM; the loops check it and stop cleanly.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int sig) {
  stop_signal = sig;
}

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked read or poll returns and the loop sees the flag
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Answers written to a reader that went away must not kill the server before it saves.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit fails like a full disk (reported, the world kept as last
  // saved) instead of killing the server unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool stopping(const app::Console& console) {
  return stop_signal != 0 || console.quit_requested();
}

using Clock = std::chrono::steady_clock;

// Console lines first (step and wait step the world), then the steps as fast as possible.
void run_fast(engine::Server& server, app::Console& console, app::LineReader& input,
              uint64_t steps) {
  while (!stopping(console)) {
    if (!input.has_line()) {
      if (input.at_end()) break;
      input.pump(-1);
      continue;
    }
    console.run_line(input.pop());
  }
  if (stopping(console)) return;
  const double dtime = console.dtime();
  auto t0 = Clock::now();
  uint64_t done = 0;
  for (; done < steps && stop_signal == 0; ++done) server.step(dtime);
  double took = std::chrono::duration<double>(Clock::now() - t0).count();
  if (done > 0) {
    double per_step = took / double(done);
    console.note("ran " + std::to_string(done) + " steps in " + engine::number_to_string(took) +
                 " s: " + std::to_string(int64_t(1.0 / std::max(per_step, 1e-9))) + " steps/s, " +
                 std::to_string(per_step * 1000) + " ms per step (budget " +
                 std::to_string(int(dtime * 1000)) + " ms)");
  }
}

// A step every dtime of wall time; console lines are read without blocking the loop.
void run_real_time(engine::Server& server, app::Console& console, app::LineReader& input) {
  const double dtime = console.dtime();
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dtime));
  std::optional<Clock::time_point> hold;  // a `wait` holds further lines until then
  console.set_wait_handler([&hold](double seconds) {
    hold = Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    return "ok waiting " + engine::number_to_string(seconds) + " s";
  });
  server.set_step_budget(dtime);
  auto next = Clock::now() + period;
  while (!stopping(console)) {
    auto now = Clock::now();
    if (hold && now >= *hold) hold.reset();
    while (!hold && input.has_line() && !stopping(console)) console.run_line(input.pop());
    if (stopping(console) || (!hold && input.at_end())) break;
    now = Clock::now();
    if (now >= next) {
      server.step(dtime);
      next += period;
      // Far behind (a slow step, a suspended process): start afresh rather than burst.
      if (Clock::now() - next > std::chrono::seconds(1)) next = Clock::now() + period;
      continue;
    }
    auto until = hold && *hold < next ? *hold : next;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    if (!hold && !input.at_eof())
      input.pump(int(std::min<int64_t>(wait, 1000)));
    else
      std::this_thread::sleep_until(until);
  }
}

}  // namespace

int main(int argc, char** argv) {
  engine::large_pages::restart_if_useful(argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParsedOptions parsed = app::parse_options(args);
  if (!parsed.ok) {
    std::cerr << "worldserver: " << parsed.error << "\n";
    return 2;
  }
  const app::Options& opt = parsed.options;
  if (opt.help) {
    std::cout << app::usage_text();
    return 0;
  }

  app::LineReader input(STDIN_FILENO);
  if (!opt.script.empty()) {
    std::ifstream f(opt.script, std::ios::binary);
    if (!f) {
      std::cerr << "worldserver: cannot read the script '" << opt.script << "'\n";
      return 2;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    input.feed_all(ss.str());
  } else if (opt.steps && ::isatty(STDIN_FILENO)) {
    input.feed_all("");  // nobody types at a --steps run: do not wait for them
  }

  app::WorldCheck check = app::prepare_world(opt);
  if (!check.ok) {
    std::cerr << "worldserver: " << check.error << "\n";
    return check.exit_code;
  }

  install_signal_handlers();
  engine::ServerConfig cfg;
  cfg.world_dir = opt.world_dir;
  cfg.packages = game_packages();
  cfg.settings = opt.settings;
  cfg.seed = opt.seed;
  cfg.mapgen = opt.generator;
  if (std::string src = game_source_dir(); !src.empty()) cfg.package_roots.push_back(src);
  engine::Server server(cfg);
  engine::World& w = server.world();
  w.log().set_stderr_level(opt.quiet ? std::optional(engine::LogLevel::error) : std::nullopt);
  w.log().set_print_enabled(!opt.quiet);
  double dtime = app::step_length(opt, w.settings());
  app::Console console(server, std::cout, dtime, opt.quiet);
  console.set_interrupt_check([] { return stop_signal != 0; });

  if (!server.start()) {
    std::cerr << "worldserver: the world did not start: " << server.load_error() << "\n";
    return 1;
  }
  for (const engine::PackageInfo* p : engine::order_packages(cfg.packages).order)
    console.note("loaded package " + p->name);
  console.note("world " + app::world_name(opt.world_dir) + ": seed " + std::to_string(w.seed()) +
               ", generator " + w.mapgen_name());
  engine::Pos spawn = app::generate_spawn_area(w);
  console.note("spawn at " + engine::pos_to_string(spawn) + "; step " +
               engine::number_to_string(dtime) + " s; type 'help' for the commands");

  if (opt.steps)
    run_fast(server, console, input, *opt.steps);
  else
    run_real_time(server, console, input);

  if (stop_signal)
    console.note(std::string("stopping on ") + (stop_signal == SIGINT ? "SIGINT" : "SIGTERM"));
  bool saved = !w.has_database() || w.save();
  saved = server.shutdown() && saved;
  console.note(saved ? "saved the world" : "saving the world failed (see the log)");
  std::cout.flush();
  return saved ? 0 : 1;
}
