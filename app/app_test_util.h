/*
 * Runs the server executable as a child process for tests and hands back what it printed and how
 * it ended. run_server is the whole path: start_server forks and execs with standard input on a
 * pipe and both outputs in files, send writes the console lines, and wait closes the pipe, reaps
 * the child and reads the files into a RunResult. A test that talks to a live server uses Running
 * directly, with send before wait. LineMaker makes random console lines from a seed, and its
 * answered tells which of them get a reply.
 */
#pragma once
// Helpers of the server program's tests: running the executable with arguments and input,
// reading its answers, and a seeded maker of malformed console lines.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/strings.h"
#include "engine/testing/fixture.h"

namespace app::test {

// A temporary folder removed with the object.
struct TempDir {
  std::string path = engine::test::unique_temp_dir("worldserver-test");
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() {
    // The error_code overload reports a failed removal through ec instead of throwing, which would
    // end the process from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // A missing or empty file inserts nothing and only sets a fail bit on ss, so the result is an
  // empty string rather than an error.
  ss << f.rdbuf();
  return ss.str();
}

struct RunResult {
  int exit_code = -1;  // -1: killed by a signal
  int signal = 0;
  std::string out, err;
  std::vector<std::string> lines() const { return lines_of(out); }
  // The console's answer lines, in order.
  std::vector<std::string> answers() const {
    std::vector<std::string> a;
    // Only the prefixes count: event lines such as "chat sam: hi" are left out, so the entries can
    // be matched with the commands sent.
    for (const std::string& l : lines())
      if (engine::starts_with(l, "ok") || engine::starts_with(l, "error:")) a.push_back(l);
    return a;
  }
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v = engine::split(text, '\n');
    // Text ending in a newline splits into one extra empty piece: "a\nb\n" gives a, b and an empty
    // string. Just that last one goes; blank lines in the middle stay.
    if (!v.empty() && v.back().empty()) v.pop_back();
    return v;
  }
};

// A started server process with its standard input as a pipe.
struct Running {
  pid_t pid = -1;
  int in = -1;  // write end of the child's standard input
  std::string out_path, err_path;

  void send(const std::string& text) const {
    size_t at = 0;
    // write may accept fewer bytes than asked, so at moves on by what was taken and the loop sends
    // the rest.
    while (at < text.size()) {
      ssize_t n = ::write(in, text.data() + at, text.size() - at);
      // A child that has gone makes write fail with EPIPE, provided SIGPIPE is ignored as
      // run_server does; otherwise the signal would kill the test process.
      if (n <= 0) return;
      at += size_t(n);
    }
  }
  void close_input() {
    // in becomes -1 after the close, so a second call, such as the one in wait after a test closed
    // the input itself, does not close a descriptor number that may be in use again.
    if (in >= 0) ::close(in);
    in = -1;
  }
  RunResult wait() {
    // End of input must reach the child before waitpid: a server still reading its console would
    // otherwise keep both processes waiting until the alarm.
    close_input();
    RunResult r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit and death by a signal exclude each other: an exit with 3 gives exit_code 3 and
    // signal 0, while the timeout's SIGALRM leaves exit_code at -1.
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = read_text(out_path);
    r.err = read_text(err_path);
    return r;
  }
};

// Starts the server in `cwd` with the arguments; it is killed after `timeout_s` so that a
// hang fails the test instead of stalling it.
inline Running start_server(const std::vector<std::string>& args, const std::string& cwd,
                            unsigned timeout_s = 120) {
  Running r;
  static int serial = 0;  // only makes output file names unique within one test process
  // The first start uses .run0.out and .run0.err, the next .run1, so two servers in one folder do
  // not overwrite each other's output.
  std::string base = cwd + "/.run" + std::to_string(serial++);
  r.out_path = base + ".out";
  r.err_path = base + ".err";
  int fds[2];
  if (::pipe(fds) != 0) return r;
  r.pid = ::fork();
  if (r.pid == 0) {
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // The files are opened before chdir because their names start with cwd: a relative cwd would
    // otherwise be resolved twice. Output in files also means that the child cannot block on a
    // full output pipe while the parent is still sending input.
    int o = ::open(r.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(r.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // _exit skips the exit handlers and stdio buffers copied from the test process, which must not
    // run a second time in the child.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::alarm(timeout_s);
    std::vector<std::string> all{WORLDSERVER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // execv wants writable char pointers ending with a null. They point into the strings of all,
    // so all must not change from here on.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  r.in = fds[1];
  return r;
}

// Runs the server to its end with `input` on standard input.
inline RunResult run_server(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& input = "") {
  ::signal(SIGPIPE, SIG_IGN);
  Running r = start_server(args, cwd);
  r.send(input);
  return r.wait();
}

// Console lines made of pieces of real commands and of junk: every one must be answered.
class LineMaker {
 public:
  // Raw mt19937 output taken with % does not depend on the standard library, unlike the standard
  // distributions, so a seed that found a failure repeats its lines.
  explicit LineMaker(uint32_t seed) : rng_(seed) {}

  std::string line() {
    static const std::vector<std::string> commands = {
        "join",   "leave",    "as",      "/whoami",    "/kill", "/nosuch",  "say",   "step",
        "wait",   "node",     "setnode", "meta",       "give",  "teleport", "time",  "dig",
        "place",  "use",      "punch",   "rightclick", "wield", "move",     "drop",  "craft",
        "submit", "controls", "look",    "respawn",    "inv",   "objects",  "save",  "help",
        "quit",   "bogus",    "JOIN",    "/",          "#",     "%",        "stepp", "hp",
        "status", "spawn",    "hud",     "invform",    "find"};
    // A word listed twice, as sam is, comes up twice as often. Fitting arguments are mixed with
    // odd ones such as 2147483648, one more than a signed 32-bit number holds. The string with a
    // zero byte is given its length, 8, since the plain literal would end at the zero.
    static const std::vector<std::string> words = {"sam",
                                                   "bob",
                                                   "sam",
                                                   "b@d",
                                                   "0,9,0",
                                                   "1,9,1",
                                                   "0,8,0",
                                                   "-2,9,3",
                                                   "1,2",
                                                   "a,b,c",
                                                   "(0,9,0)",
                                                   "99999,0,0",
                                                   "0,9,0.5",
                                                   "2147483648,0,0",
                                                   "1",
                                                   "2",
                                                   "0",
                                                   "-1",
                                                   "3",
                                                   "2.5",
                                                   "1e9",
                                                   "nan",
                                                   "inf",
                                                   "-0",
                                                   "0.3",
                                                   "+y",
                                                   "-x",
                                                   "+z",
                                                   "up",
                                                   "player",
                                                   "player:bob",
                                                   "node:0,9,1",
                                                   "node:x",
                                                   "detached:none",
                                                   "main",
                                                   "craft",
                                                   "craftresult",
                                                   "src",
                                                   "nope",
                                                   "grundel:dirt",
                                                   "grundel:dirt 99",
                                                   "grundel:sign_wall",
                                                   "grundel:chest",
                                                   "unknown:x",
                                                   "grundel:pick_stone 1 30000",
                                                   "#1",
                                                   "#0",
                                                   "#2",
                                                   "#99999999999",
                                                   "a=b",
                                                   "quit=1",
                                                   "text=%41%42",
                                                   "x=%zz",
                                                   "%",
                                                   "=v",
                                                   "sneak",
                                                   "jump",
                                                   "fly",
                                                   "nodemeta:0,9,1",
                                                   "\"\"",
                                                   "__builtin:item",
                                                   "__builtin:falling_node",
                                                   "group:cracky",
                                                   "return {name = \"grundel:sand\"}",
                                                   ":",
                                                   "\"",
                                                   "\\",
                                                   "\t",
                                                   "\xff\xfe",
                                                   std::string("nul\0byte", 8),
                                                   "\r"};
    std::string l;
    int pick = int(rng_() % 10);
    if (pick == 0) {  // pure junk bytes
      // 0 to 39 bytes; with 0 the line is blank and answered returns false.
      int n = int(rng_() % 40);
      for (int i = 0; i < n; ++i) {
        char c = char(rng_() % 256);
        // A newline would split this into two console lines and upset the count of answers.
        if (c == '\n') c = ' ';
        l.push_back(c);
      }
      return l;
    }
    l = commands[rng_() % commands.size()];
    int n = int(rng_() % 7);
    for (int i = 0; i < n; ++i) l += " " + words[rng_() % words.size()];
    return l;
  }

  // Whether the console answers this line (blank lines and comments get no answer).
  static bool answered(const std::string& line) {
    // The same test Console::execute makes before it runs a line: "  # note" is a comment even
    // with the spaces in front, while a lone % is answered with an error.
    std::string_view t = engine::trim(line);
    return !t.empty() && t[0] != '#';
  }

 private:
  std::mt19937 rng_;
};

}  // namespace app::test
