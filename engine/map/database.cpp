/*
 * Wraps one SQLite connection and its prepared statements. Opening goes in a fixed order: lock
 * file, connection, schema, statements, checkpoint thread, commit hook; close() undoes it and also
 * cleans up after a half-finished open. A public call picks a statement and runs it through a
 * shared write or read helper, which checks the connection, binds, steps and resets. Two flags
 * track transactions: in_tx_ for an explicit save batch and reading_ for the shared block read.
 * They are not set together, because begin() ends the shared read first and read_block() starts
 * none inside a batch.
 */
#include "engine/map/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/map/db_checkpoint.h"

namespace engine {

namespace {

// Statement texts, in the order of Database::Stmt.
constexpr const char* kSql[] = {
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "INSERT OR REPLACE INTO blocks(pos, data) VALUES(?1, ?2)",
    "SELECT data FROM blocks WHERE pos = ?1",
    "DELETE FROM blocks WHERE pos = ?1",
    "SELECT pos FROM blocks ORDER BY pos",
    "INSERT OR REPLACE INTO env(key, value) VALUES(?1, ?2)",
    "SELECT value FROM env WHERE key = ?1",
    "INSERT OR REPLACE INTO players(name, data) VALUES(?1, ?2)",
    "SELECT data FROM players WHERE name = ?1",
    "DELETE FROM players WHERE name = ?1",
    "SELECT name FROM players ORDER BY name",
    "INSERT OR IGNORE INTO known_players(name) VALUES(?1)",
    "SELECT name FROM known_players WHERE name = ?1",
    "SELECT name FROM known_players ORDER BY name",
    "INSERT OR REPLACE INTO privileges(name, privs) VALUES(?1, ?2)",
    "SELECT privs FROM privileges WHERE name = ?1",
    "DELETE FROM privileges WHERE name = ?1",
};

// INTEGER PRIMARY KEY makes pos the rowid of the table, so blocks are stored in key order and
// listing them by pos needs no sort.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS blocks(pos INTEGER PRIMARY KEY, data BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS env(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS players(name TEXT PRIMARY KEY, data BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS known_players(name TEXT PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS privileges(name TEXT PRIMARY KEY, privs TEXT NOT NULL);";

// Resets a statement when the scope ends so that no read lock or binding outlives a call.
struct StmtReset {
  sqlite3_stmt* s;
  // Values are bound with SQLITE_STATIC, so SQLite holds pointers into the caller's bytes;
  // clearing the bindings drops them before those bytes can go away.
  ~StmtReset() {
    if (s) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  }
};

// SQLite's bind calls used here take the length as an int, so 2147483647 bytes is the largest
// value that can be passed on.
bool fits_int(std::string_view v) {
  return v.size() <= size_t(INT_MAX);
}

// A null pointer would bind SQL NULL; an empty value must stay an empty value.
const char* bytes_of(std::string_view v) {
  return v.data() ? v.data() : "";
}

}  // namespace

// prepare_statements() walks kSql by Stmt value, so a new statement needs the same position in the
// array and in the enum, and this count raised with them.
static_assert(sizeof(kSql) / sizeof(kSql[0]) == 19);

Database::Database() = default;

Database::~Database() {
  close();
}

// The message is stored before the sink is called, so last_error() already holds it when the sink
// runs.
void Database::report(const std::string& what) {
  last_error_ = "database " + path_ + ": " + what;
  if (sink_) sink_(last_error_);
}

bool Database::fail(const std::string& what) {
  report(what);
  return false;
}

// Reads the connection's most recent error, so it has to be called before another SQLite call on
// db_ replaces that error and before close() clears db_.
bool Database::sqlite_fail(const std::string& what) {
  return fail(what + ": " + (db_ ? sqlite3_errmsg(db_) : "not open"));
}

// An injector set on this connection wins; a second connection without one uses the primary's.
// Answers true when the caller must give up, with the failure already reported.
bool Database::injected(const char* what) {
  const std::function<bool()>& f = fault_ || !primary_ ? fault_ : primary_->fault_;
  if (!f || !f()) return false;
  fail(std::string(what) + ": injected failure");
  return true;
}

sqlite3_stmt* Database::stmt(Stmt s, const char* what) {
  if (!db_) {
    fail(std::string(what) + ": not open");
    return nullptr;
  }
  return stmts_[s];
}

bool Database::open_connection(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    // SQLite usually hands back a handle even when opening fails, so it is closed here after its
    // message was copied. The close() below then finds db_ null and only releases what else was
    // taken, such as the lock file.
    sqlite3_close(db_);
    db_ = nullptr;
    close();
    return fail("open: " + msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  // A statement that meets another connection's lock retries for up to 1000 ms before it fails as
  // busy.
  sqlite3_busy_timeout(db_, 1000);
  return true;
}

bool Database::prepare_statements() {
  for (int i = 0; i < st_count; ++i) {
    if (sqlite3_prepare_v3(db_, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts_[i], nullptr) !=
        SQLITE_OK) {
      // Reported before close(), which would take the connection and its message away. Statements
      // not yet prepared are null, and finalizing null does nothing.
      sqlite_fail(std::string("prepare '") + kSql[i] + "'");
      close();
      return false;
    }
  }
  return true;
}

bool Database::open(const std::string& path) {
  close();
  // Set before the first step that can fail, because report() puts the path into each message.
  path_ = path;
  // The lock is taken before SQLite touches the file, so a refused opener changes nothing in it.
  if (!lock_owner(path)) return false;
  if (!open_connection(path)) return false;
  if (!create_schema()) {
    close();
    return false;
  }
  // Comes after the schema, since SQLite cannot prepare a statement for a table that does not
  // exist.
  if (!prepare_statements()) return false;
  checkpointer_ = std::make_unique<WalCheckpointer>();
  std::string why;
  if (!checkpointer_->start(path, why)) {
    fail(why);
    close();
    return false;
  }
  // Replaces SQLite's own checkpoint inside the commit.
  sqlite3_wal_hook(db_, &Database::on_wal_commit, this);
  return true;
}

// The primary must outlive this connection's use: its address is kept and followed for the
// injector, the checkpoint thread and the checkpoint count. A second connection has no
// checkpointer of its own, so it cannot serve as the primary of a third.
bool Database::open_second(const Database& primary) {
  close();
  if (!primary.is_open() || !primary.checkpointer_) return fail("open: the first connection is not open");
  path_ = primary.path_;
  primary_ = &primary;
  if (!open_connection(path_)) return false;
  // The journal mode is the file's; the sync level is each connection's own.
  if (sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite_fail("synchronous");
    close();
    return false;
  }
  if (!prepare_statements()) return false;
  sqlite3_wal_hook(db_, &Database::on_wal_commit, this);
  return true;
}

// The system drops a flock when its last descriptor closes, also when the process dies, so a lock
// file left on disk does not block the next open. LOCK_NB answers at once instead of waiting for
// the holder.
bool Database::lock_owner(const std::string& path) {
  std::string lock_path = path + ".lock";
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) return fail("open " + lock_path + ": " + std::strerror(errno));
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    // Kept because closing the descriptor may overwrite errno.
    int err = errno;
    ::close(lock_fd_);
    lock_fd_ = -1;
    return fail(err == EWOULDBLOCK ? std::string("the world is in use by another server")
                                   : "lock " + lock_path + ": " + std::strerror(err));
  }
  return true;
}

// SQLite calls this on the committing thread after a commit in WAL mode, with the number of pages
// now in the log: 999 asks for nothing, 1000 requests a checkpoint. Errors from the checkpoint
// thread are picked up here too, so they reach the sink at a later commit. Any result but
// SQLITE_OK would surface as an error of a commit that has already happened.
int Database::on_wal_commit(void* self, sqlite3*, const char*, int pages) {
  auto* d = static_cast<Database*>(self);
  WalCheckpointer* c = d->primary_ ? d->primary_->checkpointer_.get() : d->checkpointer_.get();
  if (!c) return SQLITE_OK;
  if (pages >= CHECKPOINT_PAGES) c->request();
  if (auto e = c->take_error()) d->report(*e);
  return SQLITE_OK;
}

int Database::checkpoints_done() const {
  if (primary_) return primary_->checkpoints_done();
  return checkpointer_ ? checkpointer_->completed() : 0;
}

bool Database::create_schema() {
  // WAL keeps the last committed state readable after a crash at any moment; synchronous=NORMAL
  // may lose the newest commits on power loss but never corrupts, and a killed process loses
  // nothing that was committed.
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &s, nullptr) != SQLITE_OK)
    return sqlite_fail("journal mode");
  std::string mode;
  if (sqlite3_step(s) == SQLITE_ROW) {
    auto* t = sqlite3_column_text(s, 0);
    if (t) mode = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(s);
  if (mode != "wal") return sqlite_fail("journal mode is '" + mode + "', not wal");
  if (sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return sqlite_fail("synchronous");

  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr) != SQLITE_OK)
    return sqlite_fail("schema version");
  // Stays -1 when no row comes back. A new file answers 0 and gets its tables, 1 needs no work and
  // 2 is refused.
  int version = -1;
  if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  if (version < 0) return sqlite_fail("schema version");
  if (version > SCHEMA_VERSION)
    return fail("schema version " + std::to_string(version) + " is newer than " +
                std::to_string(SCHEMA_VERSION));
  if (version == SCHEMA_VERSION) return true;
  // The version is written in the transaction that creates the tables, so a crash between them
  // leaves neither and the next open starts again from 0.
  std::string sql = std::string("BEGIN;") + kSchema +
                    "PRAGMA user_version=" + std::to_string(SCHEMA_VERSION) + ";COMMIT;";
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    // A failing statement stops the script before its COMMIT, which can leave the BEGIN open.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return fail("create tables: " + msg);
  }
  return true;
}

// Can be called repeatedly and on a database that was not opened, since each handle is cleared
// once released. The lock file goes after the connection, so another server cannot get in while
// this one still has the file open.
void Database::close() {
  // The checkpoint connection goes first: the last connection to close copies the log back.
  if (checkpointer_) checkpointer_->stop();
  checkpointer_.reset();
  if (db_) {
    if (in_tx_ || reading_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_tx_ = false;
    reading_ = false;
    // sqlite3_close() refuses a connection that still has unfinalized statements.
    for (auto*& s : stmts_) {
      sqlite3_finalize(s);
      s = nullptr;
    }
    if (sqlite3_close(db_) != SQLITE_OK) sqlite_fail("close");
    db_ = nullptr;
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
  primary_ = nullptr;
}

// Steps the COMMIT statement directly because commit() insists on in_tx_. An error counts only
// while SQLite is still inside a transaction; with autocommit back on, the read has ended anyway.
void Database::end_reads() {
  if (!reading_ || !db_) return;
  reading_ = false;
  StmtReset r{stmts_[st_commit]};
  if (sqlite3_step(stmts_[st_commit]) != SQLITE_DONE && !sqlite3_get_autocommit(db_))
    sqlite_fail("end reads");
}

bool Database::begin() {
  auto* s = stmt(st_begin, "begin");
  if (!s) return false;
  if (in_tx_) return fail("begin: a transaction is already open");
  // SQLite has no nested BEGIN, so the shared read must be over first.
  end_reads();
  if (injected("begin")) return false;
  StmtReset r{s};
  if (sqlite3_step(s) != SQLITE_DONE) return sqlite_fail("begin");
  in_tx_ = true;
  return true;
}

bool Database::commit() {
  auto* s = stmt(st_commit, "commit");
  if (!s) return false;
  if (!in_tx_) return fail("commit: no transaction is open");
  // An injected failure rolls back just as a real one does, so callers see the same state after
  // both.
  if (injected("commit")) {
    rollback();
    return false;
  }
  int rc;
  {
    // The inner scope resets COMMIT before rollback() steps its own statement.
    StmtReset r{s};
    rc = sqlite3_step(s);
  }
  if (rc != SQLITE_DONE) {
    sqlite_fail("commit");
    rollback();
    return false;
  }
  in_tx_ = false;
  return true;
}

bool Database::rollback() {
  auto* s = stmt(st_rollback, "rollback");
  if (!s) return false;
  if (!in_tx_) return fail("rollback: no transaction is open");
  // Cleared before the step, so the object counts the batch as over even if the rollback reports
  // an error.
  in_tx_ = false;
  StmtReset r{s};
  // SQLite may already have rolled back by itself after some errors.
  if (sqlite3_step(s) != SQLITE_DONE && !sqlite3_get_autocommit(db_))
    return sqlite_fail("rollback");
  return true;
}

// Both block writes come through here. Only the save statement has a second parameter, so a delete
// passes an empty blob that is not bound.
bool Database::exec_key_write(Stmt st, const char* what, int64_t key, std::string_view blob) {
  auto* s = stmt(st, what);
  if (!s) return false;
  if (injected(what)) return false;
  if (!in_tx_) end_reads();  // else the write would stay uncommitted inside it
  if (!fits_int(blob)) return fail(std::string(what) + ": data too large");
  StmtReset r{s};
  sqlite3_bind_int64(s, 1, key);
  if (st == st_block_save) sqlite3_bind_blob(s, 2, bytes_of(blob), int(blob.size()), SQLITE_STATIC);
  if (sqlite3_step(s) != SQLITE_DONE) return sqlite_fail(what);
  return true;
}

bool Database::exec_write(Stmt st, const char* what, std::string_view a, std::string_view b,
                          bool blob) {
  auto* s = stmt(st, what);
  if (!s) return false;
  if (injected(what)) return false;
  if (!in_tx_) end_reads();  // else the write would stay uncommitted inside it
  if (!fits_int(a) || !fits_int(b)) return fail(std::string(what) + ": data too large");
  StmtReset r{s};
  sqlite3_bind_text(s, 1, bytes_of(a), int(a.size()), SQLITE_STATIC);
  // The statement's own parameter count decides whether b is used: the deletes and the known
  // player insert have one parameter and ignore it, while env, player and privilege saves have
  // two.
  if (sqlite3_bind_parameter_count(s) >= 2) {
    if (blob)
      sqlite3_bind_blob(s, 2, bytes_of(b), int(b.size()), SQLITE_STATIC);
    else
      sqlite3_bind_text(s, 2, bytes_of(b), int(b.size()), SQLITE_STATIC);
  }
  if (sqlite3_step(s) != SQLITE_DONE) return sqlite_fail(what);
  return true;
}

namespace {
// Assigning keeps the capacity of `out`, so a reused buffer does not allocate per row.
void column_bytes(sqlite3_stmt* s, std::string& out) {
  // SQLite answers null for a zero-length blob, which becomes an empty string here. The bytes are
  // copied because the pointer ends with the next step or reset.
  const void* p = sqlite3_column_blob(s, 0);
  int n = sqlite3_column_bytes(s, 0);
  if (p && n > 0)
    out.assign(static_cast<const char*>(p), size_t(n));
  else
    out.clear();
}
std::string column_bytes(sqlite3_stmt* s) {
  std::string out;
  column_bytes(s, out);
  return out;
}
}  // namespace

// One step is enough, since each key looked up is a primary key and matches at most one row. `out`
// is written only when the row is found.
Database::Read Database::read_text(Stmt st, const char* what, std::string_view key,
                                   std::string& out) {
  auto* s = stmt(st, what);
  if (!s) return Read::failed;
  if (!fits_int(key)) {
    fail(std::string(what) + ": key too large");
    return Read::failed;
  }
  StmtReset r{s};
  sqlite3_bind_text(s, 1, bytes_of(key), int(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return Read::missing;
  if (rc != SQLITE_ROW) {
    sqlite_fail(what);
    return Read::failed;
  }
  out = column_bytes(s);
  return Read::found;
}

std::optional<std::vector<std::string>> Database::read_names(Stmt st, const char* what) {
  auto* s = stmt(st, what);
  if (!s) return std::nullopt;
  StmtReset r{s};
  std::vector<std::string> names;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) names.push_back(column_bytes(s));
  // An error partway through drops the names read so far, so a caller cannot take a partial list
  // for the whole.
  if (rc != SQLITE_DONE) {
    sqlite_fail(what);
    return std::nullopt;
  }
  return names;
}

bool Database::save_block(int64_t key, std::string_view data) {
  return exec_key_write(st_block_save, "save block", key, data);
}

bool Database::delete_block(int64_t key) {
  return exec_key_write(st_block_delete, "delete block", key, {});
}

Database::Read Database::read_block(int64_t key, std::string& out) {
  auto* s = stmt(st_block_load, "load block");
  if (!s) return Read::failed;
  // The first read outside a batch opens the shared transaction and later reads reuse it. They all
  // see one snapshot, so what a second connection commits meanwhile stays unseen until this read
  // ends.
  if (!in_tx_ && !reading_) {
    StmtReset b{stmts_[st_begin]};
    reading_ = sqlite3_step(stmts_[st_begin]) == SQLITE_DONE;  // without it, reads still work
  }
  StmtReset r{s};
  sqlite3_bind_int64(s, 1, key);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return Read::missing;
  if (rc != SQLITE_ROW) {
    sqlite_fail("load block");
    return Read::failed;
  }
  column_bytes(s, out);
  return Read::found;
}

std::optional<std::string> Database::load_block(int64_t key) {
  std::string out;
  if (read_block(key, out) != Read::found) return std::nullopt;
  return out;
}

std::optional<std::vector<int64_t>> Database::list_block_keys() {
  auto* s = stmt(st_block_keys, "list blocks");
  if (!s) return std::nullopt;
  // Starts no shared read; the reset at the end of the scope releases the statement's own read
  // lock.
  StmtReset r{s};
  std::vector<int64_t> keys;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(s, 0));
  if (rc != SQLITE_DONE) {
    sqlite_fail("list blocks");
    return std::nullopt;
  }
  return keys;
}

bool Database::set_env(std::string_view key, std::string_view value) {
  return exec_write(st_env_set, "set env", key, value, false);
}

std::optional<std::string> Database::get_env(std::string_view key) {
  std::string out;
  if (read_text(st_env_get, "get env", key, out) != Read::found) return std::nullopt;
  return out;
}

bool Database::save_player(std::string_view name, std::string_view data) {
  // Player data is bound as a blob, so its bytes are stored as they are, zero bytes included.
  return exec_write(st_player_save, "save player", name, data, true);
}

std::optional<std::string> Database::load_player(std::string_view name) {
  std::string out;
  if (read_text(st_player_load, "load player", name, out) != Read::found) return std::nullopt;
  return out;
}

bool Database::delete_player(std::string_view name) {
  // Deleting a name that has no row still completes, so it answers true.
  return exec_write(st_player_delete, "delete player", name, {}, false);
}

std::optional<std::vector<std::string>> Database::list_players() {
  return read_names(st_player_list, "list players");
}

bool Database::add_known_player(std::string_view name) {
  // For a known name the insert is ignored and still completes, so the answer is true.
  return exec_write(st_known_add, "add known player", name, {}, false);
}

bool Database::is_known_player(std::string_view name) {
  std::string out;
  // A failed read has already gone to the error sink, which is where it can be told from an
  // unknown name.
  return read_text(st_known_get, "known player", name, out) == Read::found;
}

std::optional<std::vector<std::string>> Database::list_known_players() {
  return read_names(st_known_list, "list known players");
}

bool Database::set_privileges(std::string_view name, std::string_view privs) {
  // Replaces the player's whole text; nothing is merged with the earlier value.
  return exec_write(st_priv_set, "set privileges", name, privs, false);
}

std::optional<std::string> Database::get_privileges(std::string_view name) {
  std::string out;
  if (read_text(st_priv_get, "get privileges", name, out) != Read::found) return std::nullopt;
  return out;
}

bool Database::delete_privileges(std::string_view name) {
  return exec_write(st_priv_delete, "delete privileges", name, {}, false);
}

}  // namespace engine
