// Items moved between players, chests and a furnace survive a server killed at any moment:
// during the moves, inside a save and inside the shutdown save, the reopened world holds every
// item exactly once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/server/client.h"
#include "engine/server/players.h"
#include "engine/server/server.h"
#include "engine/server/world.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace {

using engine::InvEnd;
using engine::InvLocation;
using engine::ItemStack;
using engine::Pos;

constexpr const char* kItem = "grundel:diamond";
constexpr int kTotal = 40;
const Pos kChestA{1, 9, 0}, kChestB{3, 9, 0}, kFurnace{5, 9, 0};
const std::vector<std::string> kPlayers = {"ann", "bob"};

std::unique_ptr<engine::Server> open_world(const std::string& dir, bool fresh = false) {
  engine::ServerConfig cfg;
  cfg.world_dir = dir;
  cfg.packages = game_packages();
  cfg.package_roots = {game_source_dir()};
  // A round every other step; few blocks around the players.
  cfg.settings = {{"autosave_interval", "0.1"}, {"active_radius", "1"}};
  if (fresh) {
    cfg.mapgen = "flat";
    cfg.seed = 5;
  }
  auto s = std::make_unique<engine::Server>(cfg);
  if (!s->start()) return nullptr;
  s->world().log().set_stderr_level(std::nullopt);
  return s;
}

int count_in(engine::Inventory* inv) {
  int n = 0;
  if (!inv) return -1000;  // a missing inventory is a lost inventory
  for (const engine::InventoryList& l : inv->lists())
    for (const ItemStack& s : l.stacks)
      if (s.name() == kItem) n += s.count();
  return n;
}

// The items wherever they are in the world in `dir`.
int count_items(const std::string& dir) {
  auto s = open_world(dir);
  if (!s) return -1;
  engine::World& w = s->world();
  int n = 0;
  for (const std::string& p : kPlayers) {
    if (!engine::Client(w, p).join().ok) return -2;
    n += count_in(w.inventory(InvLocation::of_player(p)));
  }
  for (Pos p : {kChestA, kChestB, kFurnace}) {
    if (!w.keep_loaded(p)) return -3;
    n += count_in(w.inventory(InvLocation::of_node(p)));
  }
  s->shutdown();
  return n;
}

void make_world(const std::string& dir) {
  auto s = open_world(dir, true);
  ASSERT_NE(s, nullptr);
  engine::World& w = s->world();
  w.generate_area({-16, 0, -16}, {16, 16, 16});
  ASSERT_TRUE(w.set_node(kChestA, "grundel:chest"));
  ASSERT_TRUE(w.set_node(kChestB, "grundel:chest"));
  ASSERT_TRUE(w.set_node(kFurnace, "grundel:furnace"));
  for (const std::string& p : kPlayers) ASSERT_TRUE(engine::Client(w, p).join().ok);
  w.inventory(InvLocation::of_player("ann"))->add_item("main", ItemStack(kItem, kTotal));
  ASSERT_TRUE(s->shutdown());
}

// Somewhere an item may be: a player's slot, a chest's or the furnace's source.
InvEnd random_slot(std::mt19937& rng) {
  int i = int(rng() % 3);
  switch (rng() % 5) {
    case 0:
      return {InvLocation::of_player("ann"), "main", i};
    case 1:
      return {InvLocation::of_player("bob"), "main", i};
    case 2:
      return {InvLocation::of_node(kChestA), "main", i};
    case 3:
      return {InvLocation::of_node(kChestB), "main", i};
    default:
      return {InvLocation::of_node(kFurnace), "src", 0};
  }
}

void random_move(engine::World& w, std::mt19937& rng) {
  InvEnd from = random_slot(rng), to = random_slot(rng);
  const bool from_player = from.loc.kind == InvLocation::Kind::player;
  const bool to_player = to.loc.kind == InvLocation::Kind::player;
  if (from_player && to_player && from.loc.name != to.loc.name) {
    // Between players a package hands items over.
    engine::Inventory* a = w.inventory(from.loc);
    engine::Inventory* b = w.inventory(to.loc);
    ItemStack taken = a->remove_item("main", ItemStack(kItem, 1 + int(rng() % 7)));
    a->add_item("main", b->add_item("main", taken));
    return;
  }
  const std::string& actor = from_player ? from.loc.name : to_player ? to.loc.name : "ann";
  engine::Client(w, actor).move_item(from, to, int(rng() % 6));
}

void note(int fd, char c) {
  while (::write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

// The server's lives, one after another, until it is killed: the players join, items move, a
// save now and then, and a shutdown at the end of each life.
[[noreturn]] void live_until_killed(const std::string& dir, int fd, uint32_t seed) {
  std::mt19937 rng(seed);
  for (;;) {
    auto s = open_world(dir);
    if (!s) ::_exit(3);
    engine::World& w = s->world();
    for (const std::string& p : kPlayers) {
      if (!engine::Client(w, p).join().ok) ::_exit(4);
      w.player(p).set_pos({3, 9, 1.5});
    }
    for (int k = 0; k < 40; ++k) {
      for (int m = 0; m < 3; ++m) random_move(w, rng);
      if (rng() % 20 == 0) {
        // Leaving and coming back hands the record to the next round.
        const std::string& p = kPlayers[rng() % 2];
        engine::Client(w, p).leave();
        if (!engine::Client(w, p).join().ok) ::_exit(5);
        w.player(p).set_pos({3, 9, 1.5});
      }
      s->step(0.05);
      if (k % 10 == 9) {
        note(fd, 'S');
        if (!w.save()) ::_exit(6);
      }
    }
    note(fd, 'D');
    if (!s->shutdown()) ::_exit(7);
  }
}

// Waits for the child to announce `what`; false after a few seconds without it.
bool wait_for(int fd, char what) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return false;
    if (c == what) return true;
  }
}

TEST(SaveCrash, KilledAtAnyMomentTheWorldHoldsEveryItemOnce) {
  const std::string dir = engine::test::unique_temp_dir("save-crash");
  ASSERT_NO_FATAL_FAILURE(make_world(dir));
  ASSERT_EQ(count_items(dir), kTotal);
  std::mt19937 rng(20241227);
  const char* modes[] = {"at a random moment", "inside a save", "inside the shutdown save"};
  for (int run = 0; run < 36; ++run) {
    const int mode = run % 3;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      live_until_killed(dir, fds[1], uint32_t(rng()));
    }
    ::close(fds[1]);
    if (mode == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 400));
    } else {
      EXPECT_TRUE(wait_for(fds[0], mode == 1 ? 'S' : 'D')) << "run " << run;
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "run " << run << ": the server failed by itself (exit " << WEXITSTATUS(status) << ")";
    ASSERT_EQ(count_items(dir), kTotal) << "run " << run << ", killed " << modes[mode];
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
