#pragma once
// The world clock and the deferred calls (World::after). Owned by World::Impl; the server
// advances it once per step and then runs what is due.
#include <cstdint>
#include <deque>
#include <functional>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;
class Settings;

// The clock settings: time_speed (default 72) and world_start_time, a fraction of the day
// (0..1) or the hour count form 0..24000 (default 0.25, sunrise).
double time_speed_setting(const Settings& s);
double start_time_setting(const Settings& s);
using JobId = uint64_t;

class Scheduler {
 public:
  // time_speed: game days per real day (72 makes a 20 minute day); start_time_of_day 0..1.
  explicit Scheduler(double time_speed = 72.0, double start_time_of_day = 0.25);

  double game_time() const { return game_time_; }
  double time_of_day() const { return time_of_day_; }
  int day_count() const { return day_count_; }
  double time_speed() const { return time_speed_; }
  void set_time_speed(double s);
  // Values outside 0..1 wrap; non-finite values are ignored.
  void set_time_of_day(double t);
  // Restores saved time state (non-finite or negative parts are ignored).
  void restore(double game_time, double time_of_day, int day_count);

  // Moves the clock on by dtime real seconds (negative or non-finite dtime counts as 0).
  void advance(double dtime);

  // A call due `delay` seconds from now; a delay of 0 (or less) runs on the next step.
  // `package` is reported when the call throws.
  JobId after(double delay, std::function<void(World&)> fn, std::string_view package = "");
  // False when the job already ran, was cancelled or never existed.
  bool cancel(JobId id);
  size_t pending() const { return pending_; }

  // Runs every call due now, in the order made; calls made meanwhile wait for a later run.
  // Each call runs through the callback guard, so a throwing call is logged and skipped.
  void run_due(World& w);

 private:
  // Jobs live in reused slots; a job id is the slot and its generation, so an id of a job
  // that ran or was cancelled never matches the slot's next job.
  struct Slot {
    std::function<void(World&)> fn;
    uint32_t gen = 0;
    uint32_t package = 0;  // index into packages_
    bool live = false;
  };
  struct Due {
    double due;
    uint64_t seq;  // order made
    uint32_t slot, gen;
    bool operator>(const Due& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  uint32_t package_index(std::string_view package);
  bool is_live(uint32_t slot, uint32_t gen) const {
    return slot < slots_.size() && slots_[slot].live && slots_[slot].gen == gen;
  }
  void release(uint32_t slot);

  double game_time_ = 0;
  double time_of_day_ = 0.25;
  int day_count_ = 0;
  double time_speed_ = 72.0;
  uint64_t next_seq_ = 0;
  size_t pending_ = 0;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  // Entries of cancelled jobs stay until popped; the slot's generation tells them apart.
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> queue_;
  std::vector<Due> immediate_;  // delay 0: due on the next run, in the order made
  std::vector<Due> batch_;      // reused between runs
  uint32_t last_package_ = 0;
  std::deque<std::string> packages_;  // stable references for the callback guard
};

}  // namespace engine
