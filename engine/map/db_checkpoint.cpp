#include "engine/map/db_checkpoint.h"

#include <sqlite3.h>

#include "engine/map/worker_thread.h"

namespace engine {

bool WalCheckpointer::start(const std::string& path, std::string& error) {
  stop();
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = std::string("checkpoint connection: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  // This connection writes nothing; it must not start checkpoints of its own either.
  sqlite3_wal_autocheckpoint(db_, 0);
  // A connection learns that the file is in WAL mode on its first read; before that a
  // checkpoint does nothing.
  if (sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = std::string("checkpoint connection: ") + sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  stopping_ = false;
  wanted_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void WalCheckpointer::request() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    wanted_ = true;
  }
  cv_.notify_one();
}

void WalCheckpointer::stop() {
  stop_worker(thread_, mu_, cv_, stopping_);
  sqlite3_close(db_);
  db_ = nullptr;
}

std::optional<std::string> WalCheckpointer::take_error() {
  std::lock_guard<std::mutex> lock(mu_);
  if (error_.empty()) return std::nullopt;
  std::string e;
  e.swap(error_);
  return e;
}

int WalCheckpointer::completed() {
  std::lock_guard<std::mutex> lock(mu_);
  return completed_;
}

void WalCheckpointer::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return wanted_ || stopping_; });
    if (stopping_) return;
    wanted_ = false;
    lock.unlock();
    // Passive: copies what it can without waiting for the writer or any reader.
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    std::string msg = rc == SQLITE_OK || rc == SQLITE_BUSY ? "" : sqlite3_errmsg(db_);
    lock.lock();
    if (!msg.empty()) error_ = "checkpoint: " + msg;
    if (rc == SQLITE_OK) ++completed_;
  }
}

}  // namespace engine
