#pragma once
// Starting and stopping a database worker: a thread with its own connection that waits on a
// condition for work or for its stop flag.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "engine/map/database.h"

namespace engine {

// Opens the worker's connection beside `primary` and starts `run` on a thread; false, with the
// reason in `error`, when the connection cannot be opened.
template <class Run>
bool start_worker(Database& db, const Database& primary, std::string& error, bool& stopping,
                  std::thread& t, Run&& run) {
  if (!db.open_second(primary)) {
    error = db.last_error();
    return false;
  }
  stopping = false;
  t = std::thread(std::forward<Run>(run));
  return true;
}

// Sets the flag (and runs `under_lock`, such as dropping queued work) with the lock held, so
// that the worker sees both when it wakes, then waits for the thread to end.
template <class F>
void stop_worker(std::thread& t, std::mutex& mu, std::condition_variable& cv, bool& stopping,
                 F&& under_lock) {
  if (!t.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu);
    stopping = true;
    under_lock();
  }
  cv.notify_one();
  t.join();
}

inline void stop_worker(std::thread& t, std::mutex& mu, std::condition_variable& cv,
                        bool& stopping) {
  stop_worker(t, mu, cv, stopping, [] {});
}

}  // namespace engine
