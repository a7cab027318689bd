/*
 * Exercises the world database through its public calls, against real SQLite files in temporary
 * folders. Fixture tests start with an opened database and often close and reopen it, so that what
 * they read back comes from the file and not from the live connection. Two of them close the
 * database and open the file with plain SQLite calls, to inspect or alter what the class itself
 * does not expose. The tests at the end build their own objects, because there opening must fail
 * or never happens.
 */
#include "engine/map/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "engine/map/db_test_util.h"

namespace engine {
namespace {

using testutil::TempDir;

class DatabaseTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so no test runs on a
  // database that did not open.
  void SetUp() override { ASSERT_TRUE(db.open(path())) << db.last_error(); }
  std::string path() const { return dir.file("world.db"); }
  // The assertion returns from this helper only; the calling test goes on even when the second
  // open failed.
  void reopen() {
    db.close();
    ASSERT_TRUE(db.open(path())) << db.last_error();
  }
  // Declared before db because members are destroyed in reverse order: db goes first, then the
  // folder with its file.
  TempDir dir;
  Database db;
};

TEST_F(DatabaseTest, BlocksSaveLoadReplaceDeleteAndList) {
  // The length is explicit because the bytes start with a zero; without it the string would end
  // there and be empty. The 16 bytes also cover a zero at the end and values that are not valid
  // text.
  const std::string binary("\0\x01\xff zero inside\0", 16);
  EXPECT_TRUE(db.save_block(5, binary));
  EXPECT_TRUE(db.save_block(3, "three"));
  // An empty block is a stored value: loading it gives "", whereas a missing key gives nullopt.
  EXPECT_TRUE(db.save_block(9, ""));
  EXPECT_EQ(db.load_block(5), binary);
  EXPECT_EQ(db.load_block(9), "");
  EXPECT_TRUE(db.save_block(3, "three again"));
  EXPECT_EQ(db.load_block(3), "three again");
  // Keys were first saved as 5, 3, 9 and come back ascending, with the replaced key 3 listed once.
  EXPECT_EQ(db.list_block_keys(), (std::vector<int64_t>{3, 5, 9}));

  EXPECT_TRUE(db.delete_block(5));
  EXPECT_EQ(db.load_block(5), std::nullopt);
  std::string out;
  // Unlike load_block, read_block returns a status, so a missing block can be told from a failed
  // read.
  EXPECT_EQ(db.read_block(5, out), Database::Read::missing);
  EXPECT_EQ(db.read_block(3, out), Database::Read::found);
  EXPECT_EQ(out, "three again");
  EXPECT_TRUE(db.delete_block(12345));  // deleting what is not there is no failure
}

TEST_F(DatabaseTest, TextTablesRoundTripAndSurviveReopen) {
  EXPECT_TRUE(db.set_env("game_time", "123.5"));
  EXPECT_TRUE(db.set_env("empty", ""));
  EXPECT_TRUE(db.save_player("bob", std::string("x\0y", 3)));
  EXPECT_TRUE(db.save_player("alice", "data"));
  EXPECT_TRUE(db.add_known_player("bob"));
  // Adding a known name again succeeds and leaves a single entry, as the list after the reopen
  // shows.
  EXPECT_TRUE(db.add_known_player("bob"));
  EXPECT_TRUE(db.add_known_player("carl"));
  EXPECT_TRUE(db.set_privileges("bob", "interact,shout"));
  // Empty privileges are a record of their own: "nobody" reads back as "", while "alice", who was
  // never given any, reads as nullopt.
  EXPECT_TRUE(db.set_privileges("nobody", ""));
  reopen();
  EXPECT_EQ(db.get_env("game_time"), "123.5");
  EXPECT_EQ(db.get_env("empty"), "");
  EXPECT_EQ(db.get_env("missing"), std::nullopt);
  EXPECT_EQ(db.load_player("bob"), std::string("x\0y", 3));
  EXPECT_EQ(db.list_players(), (std::vector<std::string>{"alice", "bob"}));
  EXPECT_TRUE(db.is_known_player("bob"));
  // Saved players and known players are separate sets. Alice has saved data but was never added as
  // known, and carl is the reverse.
  EXPECT_FALSE(db.is_known_player("alice"));
  EXPECT_EQ(db.list_known_players(), (std::vector<std::string>{"bob", "carl"}));
  EXPECT_EQ(db.get_privileges("bob"), "interact,shout");
  EXPECT_EQ(db.get_privileges("nobody"), "");
  EXPECT_EQ(db.get_privileges("alice"), std::nullopt);

  EXPECT_TRUE(db.delete_player("bob"));
  EXPECT_TRUE(db.delete_privileges("bob"));
  EXPECT_EQ(db.load_player("bob"), std::nullopt);
  EXPECT_EQ(db.get_privileges("bob"), std::nullopt);
}

TEST_F(DatabaseTest, RollbackDiscardsAndCommitKeeps) {
  ASSERT_TRUE(db.save_block(1, "before"));
  ASSERT_TRUE(db.begin());
  EXPECT_TRUE(db.in_transaction());
  EXPECT_FALSE(db.begin()) << "nested transactions are refused";
  ASSERT_TRUE(db.save_block(1, "after"));
  ASSERT_TRUE(db.set_env("k", "v"));
  // Succeeds only because the refused inner begin left the outer transaction open; both the block
  // and the env value must go with it.
  ASSERT_TRUE(db.rollback());
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(db.load_block(1), "before");
  EXPECT_EQ(db.get_env("k"), std::nullopt);

  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.save_block(1, "after"));
  ASSERT_TRUE(db.commit());
  // Reading through a new connection shows that the commit reached the file.
  reopen();
  EXPECT_EQ(db.load_block(1), "after");
  EXPECT_FALSE(db.commit()) << "commit without a transaction";
  EXPECT_FALSE(db.rollback()) << "rollback without a transaction";
}

TEST_F(DatabaseTest, CloseRollsBackAnOpenTransaction) {
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.save_block(2, "uncommitted"));
  // Closing with the transaction still open must neither fail the next open nor keep the block.
  reopen();
  EXPECT_EQ(db.load_block(2), std::nullopt);
}

TEST_F(DatabaseTest, WritesAfterBlockReadsAreCommittedOnTheirOwn) {
  ASSERT_TRUE(db.save_block(1, "one"));
  std::string out;
  struct Case {
    const char* name;
    std::function<bool()> write;
    std::function<bool()> check;
  };
  const std::vector<Case> cases = {
      {"save_block", [&] { return db.save_block(2, "two"); },
       [&] { return db.load_block(2) == "two"; }},
      {"set_env", [&] { return db.set_env("k", "v"); }, [&] { return db.get_env("k") == "v"; }},
      {"save_player", [&] { return db.save_player("p", "d"); },
       [&] { return db.load_player("p") == "d"; }},
      {"add_known_player", [&] { return db.add_known_player("p"); },
       [&] { return db.is_known_player("p"); }},
  };
  // A block read may leave a read transaction open. If the write merely joined it, the write would
  // report success and then vanish on close, so each case reads, writes, reopens and only then
  // checks.
  for (const auto& c : cases) {
    ASSERT_EQ(db.read_block(1, out), Database::Read::found) << c.name;
    ASSERT_TRUE(c.write()) << c.name;
    reopen();  // closing rolls back whatever was still open
    EXPECT_TRUE(c.check()) << c.name << " was lost with the read transaction";
  }
  // A save batch after reads is a transaction of its own.
  ASSERT_EQ(db.read_block(1, out), Database::Read::found);
  // Must succeed straight after a read, even though begin refuses to nest inside a transaction the
  // caller started.
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.save_block(3, "three"));
  ASSERT_TRUE(db.commit());
  reopen();
  EXPECT_EQ(db.load_block(3), "three");
}

TEST_F(DatabaseTest, InjectedFaultFailsEachWriteCallAndIsReported) {
  std::vector<std::string> reported;
  db.set_error_sink([&](const std::string& line) { reported.push_back(line); });
  ASSERT_TRUE(db.save_block(1, "old"));
  ASSERT_TRUE(db.set_env("k", "old"));
  bool fail = true;
  // Installed after the two saves of old values, so those succeed. The lambda reads the flag by
  // reference, which lets the test switch faults on and off without replacing it.
  db.set_fault_injector([&] { return fail; });

  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  const std::vector<Case> writes = {
      {"save_block", [&] { return db.save_block(1, "new"); }},
      {"delete_block", [&] { return db.delete_block(1); }},
      {"set_env", [&] { return db.set_env("k", "new"); }},
      {"save_player", [&] { return db.save_player("p", "new"); }},
      {"delete_player", [&] { return db.delete_player("p"); }},
      {"add_known_player", [&] { return db.add_known_player("p"); }},
      {"set_privileges", [&] { return db.set_privileges("p", "new"); }},
      {"delete_privileges", [&] { return db.delete_privileges("p"); }},
      {"begin", [&] { return db.begin(); }},
  };
  for (const auto& c : writes) {
    // The count must grow by exactly one per failed call, so both a silent failure and a doubly
    // reported one are caught.
    size_t before = reported.size();
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(reported.size(), before + 1) << c.name << " failed silently";
  }
  EXPECT_FALSE(db.in_transaction());
  fail = false;
  EXPECT_EQ(db.load_block(1), "old");
  EXPECT_EQ(db.get_env("k"), "old");
  EXPECT_FALSE(db.is_known_player("p"));
  EXPECT_EQ(db.load_player("p"), std::nullopt);
  // The successful reads just above did not clear the error text; it still holds the last failure.
  EXPECT_NE(db.last_error().find("injected"), std::string::npos);

  // A failed commit rolls the whole batch back.
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.save_block(1, "new"));
  // Set only after begin and the save have succeeded, so that the fault strikes the commit itself.
  fail = true;
  EXPECT_FALSE(db.commit());
  fail = false;
  // The caller needs no rollback of its own after a failed commit.
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(db.load_block(1), "old");
}

TEST_F(DatabaseTest, AWorldInUseCannotBeOpenedTwice) {
  ASSERT_TRUE(db.save_block(1, "mine"));
  Database other;
  EXPECT_FALSE(other.open(path()));
  EXPECT_NE(other.last_error().find("in use"), std::string::npos) << other.last_error();
  EXPECT_FALSE(other.is_open());
  // The refused opener changed nothing, and the owner goes on.
  EXPECT_TRUE(db.save_block(2, "still mine"));
  db.close();
  // The same object can try again after a refusal, and closing the owner is enough to release the
  // file.
  ASSERT_TRUE(other.open(path())) << other.last_error();
  EXPECT_EQ(other.load_block(1), "mine");
  EXPECT_EQ(other.load_block(2), "still mine");
}

TEST_F(DatabaseTest, LogIsCopiedBackWhileTheDatabaseStaysOpen) {
  std::mt19937 rng(5);
  std::string blob(16384, '\0');
  auto main_file_size = [&] { return std::filesystem::file_size(path()); };
  // Taken before the large writes. In write-ahead mode commits go to the log, so growth of the
  // main file shows that pages were copied back.
  const auto empty_size = main_file_size();
  // Well past the threshold, in several commits as a server makes them.
  for (int batch = 0; batch < 8; ++batch) {
    ASSERT_TRUE(db.begin());
    for (int i = 0; i < 40; ++i) {
      // Keys run from 0 to 319 without overlap, so 320 blocks of 16 KiB make 5 MiB of data. The
      // fixed seed keeps the bytes the same on every run.
      for (char& c : blob) c = char(rng());
      ASSERT_TRUE(db.save_block(batch * 40 + i, blob));
    }
    ASSERT_TRUE(db.commit());
  }
  // Waits for the background copy; the deadline only guards against a hang.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (db.checkpoints_done() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GT(db.checkpoints_done(), 0);
  // Asks for 2 MiB of growth out of the 5 MiB written, since one finished checkpoint need not have
  // copied the whole log.
  EXPECT_GT(main_file_size(), empty_size + 2 * 1024 * 1024);
  std::string out;
  EXPECT_EQ(db.read_block(0, out), Database::Read::found);
  // Compares sizes only: blob was refilled for each save and now holds the bytes of block 319, not
  // of block 0.
  EXPECT_EQ(out.size(), blob.size());
}

TEST_F(DatabaseTest, UsesWriteAheadLog) {
  // The owner has to let go of the file first. The journal mode can still be checked afterwards
  // because SQLite records WAL mode in the database file.
  db.close();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  // Must come before the close, which SQLite refuses while a statement is still alive.
  sqlite3_finalize(s);
  sqlite3_close(raw);
}

TEST_F(DatabaseTest, NewerSchemaIsRefusedAndLeftAlone) {
  ASSERT_TRUE(db.save_block(1, "kept"));
  db.close();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
  // Marks the file with a schema version above what the class accepts, leaving its tables as they
  // were.
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  EXPECT_FALSE(db.open(path()));
  EXPECT_FALSE(db.is_open());
  EXPECT_NE(db.last_error().find("newer"), std::string::npos) << db.last_error();
  // A refused open leaves the object closed, so writes fail instead of reaching the newer file.
  EXPECT_FALSE(db.save_block(1, "x"));

  ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT data FROM blocks WHERE pos=1", -1, &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // The length is passed because a blob has no terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_blob(s, 0)), 4), "kept");
  sqlite3_finalize(s);
  sqlite3_close(raw);
}

TEST(DatabaseOpen, FileThatIsNotADatabaseFailsAndStaysUnchanged) {
  TempDir dir;
  const std::string garbage(5000, 'g');
  std::string p = dir.file("world.db");
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
  // before the database opens the file.
  std::ofstream(p, std::ios::binary) << garbage;
  Database db;
  EXPECT_FALSE(db.open(p));
  EXPECT_FALSE(db.is_open());
  std::ifstream in(p, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back, garbage);
}

TEST(DatabaseOpen, MissingFolderFails) {
  TempDir dir;
  Database db;
  // Only the temporary folder exists; open does not create missing parent folders.
  EXPECT_FALSE(db.open(dir.file("no/such/folder/world.db")));
  EXPECT_FALSE(db.last_error().empty());
}

TEST(DatabaseOpen, EveryCallOnAClosedDatabaseFails) {
  Database db;
  std::string out;
  EXPECT_FALSE(db.save_block(1, "x"));
  // Reports failed rather than missing, so a caller cannot mistake a closed database for an absent
  // block. The lists likewise give nullopt, not an empty list.
  EXPECT_EQ(db.read_block(1, out), Database::Read::failed);
  EXPECT_EQ(db.list_block_keys(), std::nullopt);
  EXPECT_FALSE(db.set_env("a", "b"));
  EXPECT_FALSE(db.begin());
  EXPECT_EQ(db.list_players(), std::nullopt);
  EXPECT_FALSE(db.last_error().empty());
}

}  // namespace
}  // namespace engine
