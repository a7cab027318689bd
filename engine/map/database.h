#pragma once
// The world database: one SQLite file in WAL mode holding map blocks, environment state,
// players, the names of every player ever seen and privileges. Every failure answers false
// (or nothing) and is reported to the error sink; nothing is thrown. Blocks are keyed by
// block_key() of their block position.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class WalCheckpointer;

class Database {
 public:
  // The schema this code writes; a file with a newer one is refused rather than damaged.
  static constexpr int SCHEMA_VERSION = 1;

  enum class Read { found, missing, failed };

  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating when missing) the file and its tables. The file stays locked against a
  // second opener (another server on the same world) until close, through `<path>.lock`. A
  // transaction left open by a crash is rolled back by SQLite itself.
  bool open(const std::string& path);
  // A second connection to the file `primary` has open, for a thread that writes while the
  // primary reads: no lock of its own (the primary holds it; close this one first), checkpoints
  // through the primary's checkpoint thread, and the primary's fault injector applies.
  bool open_second(const Database& primary);
  // Rolls back an open transaction.
  void close();
  bool is_open() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // One transaction per save batch. Writes outside a transaction commit on their own.
  bool begin();
  bool commit();  // on failure the transaction is rolled back
  bool rollback();
  bool in_transaction() const { return in_tx_; }

  // Block reads outside a save share one read transaction (a lock round trip per statement
  // would cost more than the read), which lasts until the next write, begin() or end_reads().
  void end_reads();

  bool save_block(int64_t key, std::string_view data);
  std::optional<std::string> load_block(int64_t key);  // nothing when missing or failed
  Read read_block(int64_t key, std::string& out);      // tells missing from failed
  bool delete_block(int64_t key);
  std::optional<std::vector<int64_t>> list_block_keys();  // ascending; nothing on failure

  bool set_env(std::string_view key, std::string_view value);
  std::optional<std::string> get_env(std::string_view key);

  bool save_player(std::string_view name, std::string_view data);
  std::optional<std::string> load_player(std::string_view name);
  bool delete_player(std::string_view name);
  std::optional<std::vector<std::string>> list_players();  // ascending

  bool add_known_player(std::string_view name);  // already known is fine
  bool is_known_player(std::string_view name);   // false also when the read failed
  std::optional<std::vector<std::string>> list_known_players();

  // Privileges are kept as one text per player (the caller's format).
  bool set_privileges(std::string_view name, std::string_view privs);
  std::optional<std::string> get_privileges(std::string_view name);
  bool delete_privileges(std::string_view name);

  // Consulted before every write call (begin, each row write, commit); answering true makes
  // the call fail as if SQLite had failed. For tests.
  void set_fault_injector(std::function<bool()> fail_now) { fault_ = std::move(fail_now); }
  // Receives one line per failure; without a sink failures are only kept in last_error().
  void set_error_sink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
  const std::string& last_error() const { return last_error_; }

  // The write-ahead log is copied back into the file on a thread of its own once it holds
  // this many pages, so that no commit waits for the file syncs of a checkpoint.
  static constexpr int CHECKPOINT_PAGES = 1000;
  int checkpoints_done() const;  // by that thread, since open

 private:
  enum Stmt : int {
    st_begin,
    st_commit,
    st_rollback,
    st_block_save,
    st_block_load,
    st_block_delete,
    st_block_keys,
    st_env_set,
    st_env_get,
    st_player_save,
    st_player_load,
    st_player_delete,
    st_player_list,
    st_known_add,
    st_known_get,
    st_known_list,
    st_priv_set,
    st_priv_get,
    st_priv_delete,
    st_count
  };

  static int on_wal_commit(void* self, sqlite3* db, const char* name, int pages);
  bool open_connection(const std::string& path);
  bool prepare_statements();
  void report(const std::string& what);
  bool lock_owner(const std::string& path);
  bool fail(const std::string& what);
  bool sqlite_fail(const std::string& what);
  bool injected(const char* what);
  sqlite3_stmt* stmt(Stmt s, const char* what);
  bool exec_write(Stmt s, const char* what, std::string_view a, std::string_view b, bool blob);
  bool exec_key_write(Stmt s, const char* what, int64_t key, std::string_view blob);
  Read read_text(Stmt s, const char* what, std::string_view key, std::string& out);
  std::optional<std::vector<std::string>> read_names(Stmt s, const char* what);
  bool create_schema();

  sqlite3* db_ = nullptr;
  int lock_fd_ = -1;
  std::unique_ptr<WalCheckpointer> checkpointer_;
  const Database* primary_ = nullptr;  // set for a second connection
  sqlite3_stmt* stmts_[st_count] = {};
  bool in_tx_ = false;
  bool reading_ = false;  // the shared read transaction is open
  std::string path_;
  std::string last_error_;
  std::function<bool()> fault_;
  std::function<void(const std::string&)> sink_;
};

}  // namespace engine
