#pragma once
// BlockReader: reads saved block rows on a thread of its own, over its own connection, so that
// blocks coming back into the active set do not wait on the database inside the step. It
// reads rows only: decoding may intern saved names in the registry and stays on the step
// thread. Each batch of reads starts a fresh read transaction, so that a row asked for sees
// every round committed before it was asked for.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/map/database.h"

namespace engine {

class BlockReader {
 public:
  struct Row {
    int64_t key = 0;
    uint64_t ticket = 0;  // as asked for
    Database::Read result = Database::Read::missing;
    std::string data;
    std::string error;  // why the read failed
  };

  BlockReader() = default;
  ~BlockReader() { stop(); }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Opens a connection to primary's file and starts the thread; false with the reason.
  bool start(const Database& primary, std::string& error);
  bool running() const { return thread_.joinable(); }
  // Rows to read, in this order, after those asked for before and not yet begun.
  void ask(const std::vector<std::pair<int64_t, uint64_t>>& keys);
  // The rows read since the last call.
  std::vector<Row> take_done();
  // Ends the thread (a read under way finishes) and closes the connection.
  void stop();

 private:
  void run();

  Database db_;
  std::string error_;  // of the read under way (reader thread)
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<int64_t, uint64_t>> queue_;
  std::vector<Row> done_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace engine
