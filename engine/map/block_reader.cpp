/*
 * Reads block rows from the database on a worker thread. Callers queue keys with ask() and collect
 * finished rows with take_done(); run() moves the whole queue into a batch and reads it without
 * holding the lock, so neither call waits for a read.
 */
#include "engine/map/block_reader.h"

#include "engine/map/worker_thread.h"

namespace engine {

bool BlockReader::start(const Database& primary, std::string& error) {
  if (running()) return true;
  db_.set_error_sink([this](const std::string& line) { error_ = line; });
  return start_worker(db_, primary, error, stopping_, thread_, [this] { run(); });
}

void BlockReader::ask(const std::vector<std::pair<int64_t, uint64_t>>& keys) {
  if (keys.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  queue_.insert(queue_.end(), keys.begin(), keys.end());
  cv_.notify_one();
}

std::vector<BlockReader::Row> BlockReader::take_done() {
  std::vector<Row> out;
  std::lock_guard<std::mutex> lock(mu_);
  out.swap(done_);
  return out;
}

void BlockReader::stop() {
  stop_worker(thread_, mu_, cv_, stopping_, [this] { queue_.clear(); });
  db_.close();
}

void BlockReader::run() {
  std::deque<std::pair<int64_t, uint64_t>> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      batch.swap(queue_);
    }
    // A batch reads a snapshot taken after all of it was asked for.
    db_.end_reads();
    for (const auto& [key, ticket] : batch) {
      Row row;
      row.key = key;
      row.ticket = ticket;
      // Emptied before each read, so a failure cannot report the message of an earlier row.
      error_.clear();
      row.result = db_.read_block(key, row.data);
      if (row.result == Database::Read::failed) row.error = error_;
      // Locked once per row: finished rows can be collected before the batch ends, and stopping_
      // is seen between reads, dropping the rest.
      std::lock_guard<std::mutex> lock(mu_);
      done_.push_back(std::move(row));
      if (stopping_) return;
    }
    batch.clear();
    db_.end_reads();
  }
}

}  // namespace engine
