#include "engine/server/scheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/settings.h"
#include "engine/server/callbacks.h"

namespace engine {

namespace {
// Sums of step lengths drift by a few ulps; a call is due once the clock is this close.
constexpr double kDueSlack = 1e-6;
constexpr double kSecondsPerDay = 86400.0;
}  // namespace

double time_speed_setting(const Settings& s) {
  auto v = s.get_number("time_speed");
  return v && *v >= 0 ? *v : 72.0;
}

double start_time_setting(const Settings& s) {
  auto v = s.get_number("world_start_time");
  if (!v || *v < 0 || *v > 24000) return 0.25;
  return *v <= 1.0 ? *v : *v / 24000.0;
}

Scheduler::Scheduler(double time_speed, double start_time_of_day) {
  set_time_speed(time_speed);
  set_time_of_day(start_time_of_day);
}

void Scheduler::set_time_speed(double s) {
  if (std::isfinite(s) && s >= 0) time_speed_ = s;
}

void Scheduler::set_time_of_day(double t) {
  if (!std::isfinite(t)) return;
  t -= std::floor(t);
  time_of_day_ = t >= 1.0 ? 0.0 : t;
}

void Scheduler::restore(double game_time, double time_of_day, int day_count) {
  if (std::isfinite(game_time) && game_time >= 0) game_time_ = game_time;
  set_time_of_day(time_of_day);
  if (day_count >= 0) day_count_ = day_count;
}

void Scheduler::advance(double dtime) {
  if (!std::isfinite(dtime) || dtime <= 0) return;
  game_time_ += dtime;
  time_of_day_ += dtime * time_speed_ / kSecondsPerDay;
  if (time_of_day_ >= 1.0) {
    double whole = std::floor(time_of_day_);
    time_of_day_ -= whole;
    if (!(time_of_day_ >= 0 && time_of_day_ < 1)) time_of_day_ = 0;  // lost to rounding
    // A huge time speed must not overflow the day count.
    double days = double(day_count_) + whole;
    day_count_ = days >= double(INT_MAX) ? INT_MAX : static_cast<int>(days);
  }
}

uint32_t Scheduler::package_index(std::string_view package) {
  // Few packages schedule calls, and mostly the same one many times in a row.
  if (last_package_ < packages_.size() && packages_[last_package_] == package) return last_package_;
  for (size_t i = packages_.size(); i-- > 0;)
    if (packages_[i] == package) return last_package_ = uint32_t(i);
  packages_.emplace_back(package);
  return last_package_ = uint32_t(packages_.size() - 1);
}

JobId Scheduler::after(double delay, std::function<void(World&)> fn, std::string_view package) {
  if (!std::isfinite(delay) || delay < 0) delay = 0;
  uint32_t slot;
  if (free_.empty()) {
    slot = uint32_t(slots_.size());
    slots_.emplace_back();
  } else {
    slot = free_.back();
    free_.pop_back();
  }
  Slot& s = slots_[slot];
  ++s.gen;
  s.fn = std::move(fn);
  s.package = package_index(package);
  s.live = true;
  ++pending_;
  Due d{game_time_ + delay, next_seq_++, slot, s.gen};
  // Most calls wait for the next step only; they skip the heap.
  if (delay == 0)
    immediate_.push_back(d);
  else
    queue_.push(d);
  return (JobId(s.gen) << 32) | slot;
}

void Scheduler::release(uint32_t slot) {
  slots_[slot].live = false;
  free_.push_back(slot);
  --pending_;
}

bool Scheduler::cancel(JobId id) {
  uint32_t slot = uint32_t(id & 0xffffffffu), gen = uint32_t(id >> 32);
  if (!is_live(slot, gen)) return false;
  slots_[slot].fn = nullptr;  // lets go of what the call captured
  release(slot);
  return true;
}

void Scheduler::run_due(World& w) {
  // The batch is fixed before anything runs: a call made by a running call (even with delay 0)
  // waits for the next run, and a call cancelled by an earlier one of the batch does not run.
  std::vector<Due> batch;
  batch.swap(batch_);
  batch.clear();
  batch.swap(immediate_);
  size_t first_timed = batch.size();
  double now = game_time_ + kDueSlack;
  while (!queue_.empty() && queue_.top().due <= now) {
    const Due& d = queue_.top();
    if (is_live(d.slot, d.gen)) batch.push_back(d);
    queue_.pop();
  }
  // Calls due together run in the order made: the immediate part is in that order already,
  // the timed part came by due time.
  auto by_seq = [](const Due& a, const Due& b) { return a.seq < b.seq; };
  if (!std::is_sorted(batch.begin() + first_timed, batch.end(), by_seq))
    std::sort(batch.begin() + first_timed, batch.end(), by_seq);
  std::inplace_merge(batch.begin(), batch.begin() + first_timed, batch.end(), by_seq);
  for (const Due& d : batch) {
    if (!is_live(d.slot, d.gen)) continue;
    std::function<void(World&)> fn = std::move(slots_[d.slot].fn);
    slots_[d.slot].fn = nullptr;
    const std::string& package = packages_[slots_[d.slot].package];
    release(d.slot);
    guarded_call(w, package, "deferred call", [&] { fn(w); });
  }
  batch.clear();
  // Keep the larger buffer for the next run (immediate_ may have grown meanwhile).
  if (batch_.capacity() < batch.capacity()) batch_.swap(batch);
}

}  // namespace engine
