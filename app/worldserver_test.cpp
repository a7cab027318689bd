// The server program end to end: a game session driven by a script, then a restart on the
// same world that must find everything as it was left.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "app/app_test_util.h"
#include "engine/content/registry.h"
#include "engine/map/block_codec.h"
#include "engine/map/database.h"

namespace app {
namespace {

using test::RunResult;

std::vector<std::string> world_args(const std::string& extra_script = "") {
  std::vector<std::string> a = {"--world", "w",     "--generator",     "flat",   "--seed",
                                "11",      "--set", "active_radius=1", "--quiet"};
  if (!extra_script.empty()) {
    a.push_back("--script");
    a.push_back(extra_script);
  }
  return a;
}

std::vector<std::string> with(std::vector<std::string> a, std::vector<std::string> more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The queries whose answers must read the same before and after a restart.
const std::vector<std::string> kQueries = {
    "node 0,9,2",          "node 2,9,0",      "node 1,9,1",          "node 0,9,1",
    "inv node:0,9,2",      "inv node:2,9,0",  "meta 0,9,2 infotext", "meta 2,9,0 infotext",
    "meta 2,9,0 src_time", "meta 0,9,1 text",
};

TEST(Worldserver, SessionSurvivesARestart) {
  test::TempDir dir;
  // Join, dig a tree, craft planks, place and fill a chest, place and fire a furnace, write a
  // sign, leave.
  std::string play =
      "join sam\n"
      "setnode 1,9,1 grundel:tree\n"
      "dig 1,9,1\n"
      "move player main 1 player craft 1\n"
      "craft\n"
      "move player craftresult 1 player main 1\n"
      "give grundel:chest\n"
      "give grundel:furnace\n"
      "give grundel:cobble 5\n"
      "give grundel:coal_lump 3\n"
      "give grundel:sign_wall\n"
      "wield 2\n"
      "place 0,8,2 +y\n"
      "rightclick 0,9,2\n"
      "move player main 1 node:0,9,2 main 1 2\n"
      "wield 3\n"
      "place 2,8,0 +y\n"
      "wait 2.5\n"
      "move player main 4 node:2,9,0 src 1 3\n"
      "move player main 5 node:2,9,0 fuel 1 1\n"
      "wait 12\n"
      "wield 6\n"
      "place 0,8,1 +y\n"
      "rightclick 0,9,1\n"
      "submit nodemeta:0,9,1 text=left%20here\n"
      "inv main\n";
  for (const std::string& q : kQueries) play += q + "\n";
  play +=
      "leave sam\n"
      "quit\n";
  test::write_text(dir.file("play.txt"), play);
  RunResult first = test::run_server(with(world_args("play.txt"), {"--steps", "5"}), dir.path);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  std::vector<std::string> a = first.answers();
  size_t commands = 0;
  for (const std::string& l : RunResult::lines_of(play)) commands += !l.empty();
  ASSERT_EQ(a.size(), commands) << first.out;
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(engine::starts_with(a[i], "ok")) << RunResult::lines_of(play)[i] << ": " << a[i];
  EXPECT_NE(first.out.find("window sam nodemeta:0,9,2"), std::string::npos) << first.out;

  // What the first run left: the answers of its queries and of its last inventory look.
  const size_t q0 = a.size() - 2 - kQueries.size();
  const std::string main_list = a[q0 - 1];
  EXPECT_EQ(main_list, "ok main: 1=grundel:wood 2, 4=grundel:cobble 2, 5=grundel:coal_lump 2");
  EXPECT_EQ(a[q0 + 0], "ok grundel:chest 0 0");
  EXPECT_TRUE(engine::starts_with(a[q0 + 1], "ok grundel:furnace_active")) << a[q0 + 1];
  EXPECT_EQ(a[q0 + 2], "ok air 0 15");
  EXPECT_EQ(a[q0 + 4], "ok main: 1=grundel:wood 2");
  EXPECT_NE(a[q0 + 5].find("dst: 1=grundel:stone"), std::string::npos) << a[q0 + 5];
  EXPECT_EQ(a[q0 + 9], "ok text=left here");

  // Restart: the same queries, before and after the player joins again.
  std::string check;
  for (const std::string& q : kQueries) check += q + "\n";
  check += "join sam\ninv main\n";
  test::write_text(dir.file("check.txt"), check);
  RunResult second = test::run_server(with(world_args("check.txt"), {"--steps", "0"}), dir.path);
  ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
  std::vector<std::string> b = second.answers();
  ASSERT_EQ(b.size(), kQueries.size() + 2) << second.out;
  for (size_t i = 0; i < kQueries.size(); ++i) EXPECT_EQ(b[i], a[q0 + i]) << kQueries[i];
  EXPECT_EQ(b.back(), main_list);
}

TEST(Worldserver, StepsRunSavesAndKeepsTheWorldsFacts) {
  test::TempDir dir;
  RunResult first = test::run_server(with(world_args(), {"--steps", "200"}), dir.path, "");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("w/world.db")));
  std::string settings = test::read_text(dir.file("w/settings.conf"));
  EXPECT_TRUE(engine::starts_with(settings, "#")) << settings;
  // The --set value is for the run only.
  EXPECT_EQ(settings.find("active_radius = 1"), std::string::npos) << settings;

  // 200 steps of 0.05 s were kept; the facts of the world came back.
  RunResult second = test::run_server({"--world", "w", "--steps", "0"}, dir.path, "time\n");
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.out.find("world w: seed 11, generator flat"), std::string::npos) << second.out;
  ASSERT_EQ(second.answers().size(), 1u) << second.out;
  EXPECT_NE(second.answers()[0].find("game time 10.00"), std::string::npos) << second.out;

  // A different generator or seed for an existing world is refused, and changes nothing.
  for (auto args :
       {std::vector<std::string>{"--world", "w", "--seed", "12", "--steps", "0"},
        std::vector<std::string>{"--world", "w", "--generator", "v7", "--steps", "0"}}) {
    RunResult r = test::run_server(args, dir.path);
    EXPECT_EQ(r.exit_code, 2) << engine::join(args, " ");
    EXPECT_NE(r.err.find("only applies to a new world"), std::string::npos) << r.err;
  }
  std::string conf = test::read_text(dir.file("w/world.conf"));
  EXPECT_NE(conf.find("seed = 11"), std::string::npos) << conf;
  EXPECT_NE(conf.find("mapgen = flat"), std::string::npos) << conf;
}

size_t lines_with(const RunResult& r, const std::string& text) {
  size_t n = 0;
  for (const std::string& l : RunResult::lines_of(r.out + r.err))
    n += l.find(text) != std::string::npos;
  return n;
}

// A value out of its range (a time speed that overflowed the day count) or malformed, on the
// command line or in the settings file: the world runs on the default and says so once.
TEST(Worldserver, BadSettingsRunOnTheirDefaults) {
  test::TempDir dir;
  RunResult r = test::run_server(
      with(world_args(), {"--set", "time_speed=1e300", "--steps", "100"}), dir.path, "time\n");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(lines_with(r, "setting time_speed: \"1e300\" is outside 0 to 1000000; the default 72"),
            1u)
      << r.out << r.err;
  ASSERT_EQ(r.answers().size(), 1u) << r.out;
  EXPECT_NE(r.answers()[0].find("time of day 0.25"), std::string::npos) << r.out;
  EXPECT_NE(r.answers()[0].find(", day 0"), std::string::npos) << r.out;

  std::string conf = test::read_text(dir.file("w/settings.conf"));
  test::write_text(dir.file("w/settings.conf"),
                   conf + "time_speed = 1e30\ncreative_mode = banana\nenable_damage = maybe\n");
  RunResult s = test::run_server({"--world", "w", "--set", "active_radius=1", "--steps", "100"},
                                 dir.path, "join sam\ntime\n/kill\nhp\n");
  ASSERT_EQ(s.exit_code, 0) << s.out << s.err;
  for (const char* key : {"time_speed", "creative_mode", "enable_damage"})
    EXPECT_EQ(lines_with(s, std::string("setting ") + key + ": "), 1u) << key << "\n" << s.out;
  std::vector<std::string> a = s.answers();
  ASSERT_EQ(a.size(), 4u) << s.out;
  EXPECT_NE(a[1].find(", day 0"), std::string::npos) << s.out;
  EXPECT_EQ(a[3], "ok sam hp 0");  // damage on, as by default
}

TEST(Worldserver, RandomLinesFromStandardInputAllAnswer) {
  test::TempDir dir;
  test::LineMaker maker(777);
  std::string input = "join sam\n";
  size_t expected = 1;
  for (int i = 0; i < 300; ++i) {
    std::string line = maker.line();
    if (engine::starts_with(engine::trim(line), "quit")) continue;
    for (char& c : line)
      if (c == '\r') c = ' ';  // a lone carriage return would end a line of its own here
    input += line + "\n";
    expected += test::LineMaker::answered(line);
  }
  input += "quit\n";
  ++expected;
  RunResult r = test::run_server(with(world_args(), {"--steps", "1"}), dir.path, input);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = r.lines();
  size_t answers = 0;
  for (const std::string& l : lines) {
    bool answer = engine::starts_with(l, "ok") || engine::starts_with(l, "error: ");
    bool event = engine::starts_with(l, "chat ") || engine::starts_with(l, "window ") ||
                 engine::starts_with(l, "sound ");
    EXPECT_TRUE(answer || event) << l;
    answers += answer;
  }
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(r.answers().back(), "ok bye");
}

TEST(Worldserver, RealTimeLoopStepsAndStopsAtEndOfInput) {
  test::TempDir dir;
  auto t0 = std::chrono::steady_clock::now();
  RunResult r = test::run_server(world_args(), dir.path,
                                 "time\nwait 0.5\ntime\nsetnode 0,9,0 grundel:stone\n");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> a = r.answers();
  ASSERT_EQ(a.size(), 4u) << r.out;
  EXPECT_EQ(a[1], "ok waiting 0.5 s");
  // The wait let the loop run: game time moved between the two looks.
  EXPECT_NE(a[0], a[2]);
  EXPECT_GE(took, 0.5);
  RunResult again =
      test::run_server(with(world_args(), {"--steps", "0"}), dir.path, "node 0,9,0\n");
  ASSERT_EQ(again.answers().size(), 1u) << again.out;
  EXPECT_TRUE(engine::starts_with(again.answers()[0], "ok grundel:stone")) << again.out;
}

TEST(Worldserver, TerminationSignalSavesTheWorld) {
  test::TempDir dir;
  for (int sig : {SIGTERM, SIGINT}) {
    std::string node = sig == SIGTERM ? "grundel:stone" : "grundel:wood";
    test::Running run = test::start_server(world_args(), dir.path);
    run.send("setnode 0,9,0 " + node + "\n");
    // Wait for the answer, then stop it as a service manager would (input still open).
    for (int i = 0;
         i < 200 && test::read_text(run.out_path).find("ok " + node) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ::kill(run.pid, sig);
    RunResult r = run.wait();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    RunResult again =
        test::run_server(with(world_args(), {"--steps", "0"}), dir.path, "node 0,9,0\n");
    ASSERT_EQ(again.answers().size(), 1u) << again.out;
    EXPECT_TRUE(engine::starts_with(again.answers()[0], "ok " + node)) << again.out;
  }
}

TEST(Worldserver, TerminationWhileExploringLosesNothing) {
  test::TempDir dir;
  const std::vector<std::string> args = {"--world", "w", "--generator", "v7",
                                         "--seed",  "5", "--quiet"};
  test::Running run = test::start_server(args, dir.path);
  std::string script = "join sam\n";
  for (int i = 1; i <= 8; ++i)
    script +=
        "teleport " + std::to_string(i * 320) + ",20," + std::to_string(-i * 160) + "\nwait 0.2\n";
  run.send(script);
  // Stopped in the middle of the trip, while the workers make the chunks around the player.
  for (int i = 0;
       i < 400 && test::read_text(run.out_path).find("ok sam at 1280,") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ::kill(run.pid, SIGTERM);
  RunResult r = run.wait();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  RunResult again = test::run_server(with(args, {"--steps", "0"}), dir.path, "node 1280,20,-640\n");
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  engine::Database db;
  ASSERT_TRUE(db.open(dir.path + "/w/world.db"));
  std::optional<std::vector<int64_t>> keys = db.list_block_keys();
  ASSERT_TRUE(keys.has_value());
  EXPECT_GT(keys->size(), 500u) << "the places visited were saved";
  engine::Registry reg;  // names it does not know are kept as unknown: every row decodes
  engine::BlockCodec codec(reg);
  for (int64_t k : *keys) {
    std::optional<std::string> row = db.load_block(k);
    ASSERT_TRUE(row.has_value());
    EXPECT_NE(codec.decode(*row, engine::block_from_key(k)), nullptr)
        << engine::pos_to_string(engine::block_from_key(k));
  }
}

// The console sequence of a chest on a fresh world: what was moved into it, and then out of
// it, is where it was moved after each restart, even when the world was saved just before.
TEST(Worldserver, ItemsMovedIntoAndOutOfAChestStayMovedOverRestarts) {
  test::TempDir dir;
  struct Run {
    std::string script;
    std::vector<std::string> answers;
  };
  const std::vector<Run> runs = {
      {"join sam\ngive grundel:chest\nwield 1\nplace 2,8,2 +y\ngive grundel:diamond 20\nquit\n",
       {"ok sam joined at (0.00,9.00,0.00)", "ok gave sam grundel:chest",
        "ok wielding grundel:chest", "ok placed grundel:chest at (2,9,2)",
        "ok gave sam grundel:diamond 20", "ok bye"}},
      {"join sam\nmove player main 1 node:2,9,2 main 1 5\nsave\nquit\n",
       {"ok sam joined at (0.00,9.00,0.00)", "ok moved 5", "ok saved", "ok bye"}},
      {"join sam\ninv node:2,9,2 main\ninv main\nmove node:2,9,2 main 1 player main 2 5\nsave\n"
       "quit\n",
       {"ok sam joined at (0.00,9.00,0.00)", "ok main: 1=grundel:diamond 5",
        "ok main: 1=grundel:diamond 15", "ok moved 5", "ok saved", "ok bye"}},
      {"join sam\ninv node:2,9,2 main\ninv main\nquit\n",
       {"ok sam joined at (0.00,9.00,0.00)", "ok main: empty",
        "ok main: 1=grundel:diamond 15, 2=grundel:diamond 5", "ok bye"}},
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    RunResult r = test::run_server(with(world_args(), {"--steps", "0"}), dir.path, runs[i].script);
    ASSERT_EQ(r.exit_code, 0) << "run " << i << ": " << r.out << r.err;
    EXPECT_EQ(r.answers(), runs[i].answers) << "run " << i;
  }
}

// Writes past the file size limit fail as a full disk does: reported, the save answered with
// an error and the exit status 1, never a server killed unsaved by the signal.
TEST(Worldserver, AWriteOverTheFileSizeLimitIsReportedAndFails) {
  test::TempDir dir;
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 100 * 1024;  // room to open the world, not to save it
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  test::Running run = test::start_server(with(world_args(), {"--steps", "0"}), dir.path);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);  // the limit is the child's only
  run.send("join sam\nsave\nquit\n");
  RunResult r = run.wait();
  EXPECT_EQ(r.signal, 0) << r.out << r.err;
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  std::vector<std::string> a = r.answers();
  ASSERT_EQ(a.size(), 3u) << r.out;
  EXPECT_TRUE(engine::starts_with(a[1], "error: saving the map failed")) << a[1];
  EXPECT_NE(r.err.find("error"), std::string::npos) << r.err;

  // Without the limit the world opens and saves again.
  RunResult again = test::run_server(with(world_args(), {"--steps", "0"}), dir.path, "save\n");
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(again.answers(), std::vector<std::string>{"ok saved"}) << again.out;
}

}  // namespace
}  // namespace app
