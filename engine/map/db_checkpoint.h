#pragma once
// Copies the write-ahead log back into the database file on a thread of its own, with its own
// connection. The copy ends in file syncs that take tens of milliseconds on real disks; done in
// the commit that crossed the threshold (SQLite's default) it would stall a server step.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace engine {

class WalCheckpointer {
 public:
  WalCheckpointer() = default;
  ~WalCheckpointer() { stop(); }
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Opens a second connection to the (already created, WAL mode) database and starts the
  // thread. False with the reason in `error`.
  bool start(const std::string& path, std::string& error);
  // Asks for a checkpoint soon; cheap, never waits for one in progress.
  void request();
  // Waits for a checkpoint in progress, then ends the thread and closes its connection.
  void stop();
  bool running() const { return thread_.joinable(); }
  // The last failure of the thread since the previous call, if any.
  std::optional<std::string> take_error();
  // Checkpoints finished so far (for tests).
  int completed();

 private:
  void run();

  sqlite3* db_ = nullptr;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool wanted_ = false;
  bool stopping_ = false;
  int completed_ = 0;
  std::string error_;
};

}  // namespace engine
