// The action queue: pending signal actions, run by a per-step callback after a start-up pause,
// saved to the world file "ulvaric_actionqueue" at shutdown and read back at load.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/map/block.h"
#include "engine/server/callbacks.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

namespace {

constexpr std::string_view QUEUE_FILE = "ulvaric_actionqueue";
constexpr std::string_view UNREADABLE_COPY = "ulvaric_actionqueue.unreadable";

// True when the table has no entries besides its array part: {} passes, {a = 1} does not.
bool is_list(const engine::Value& v) {
  return v.is_table() && v.count() == v.size();
}

}  // namespace

// A later registration under the same name replaces the earlier one. Queued actions hold only the
// name, so they run whatever is registered when they come due.
void Queue::add_function(std::string name, QueuedFn fn, std::string package) {
  funcs_[std::move(name)] = Func{std::move(package), std::move(fn)};
}

// A name registered with an empty function counts as absent, just as in execute().
const QueuedFn* Queue::function(std::string_view name) const {
  auto it = funcs_.find(name);
  return it == funcs_.end() || !it->second.fn ? nullptr : &it->second.fn;
}

// The one place where slots are added. keyed_ maps a position's hash to indexes into slots_, so a
// slot must keep its index until the whole list is rebuilt.
void Queue::append(Action a) {
  // This and the hash are read before the move below takes the action's contents.
  const bool keyed = a.owcheck.has_value();
  const int64_t h = engine::node_hash(a.pos);
  slots_.push_back(Slot{std::move(a), next_seq_++, false});
  if (keyed) keyed_[h].push_back(slots_.size() - 1);
  ++live_;
}

// Drops the removed slots, keeping the order of the rest. The survivors get new indexes, which
// makes those in keyed_ stale, so it is emptied and append() fills it again.
void Queue::compact() {
  std::vector<Slot> old = std::move(slots_);
  slots_.clear();
  keyed_.clear();
  live_ = 0;
  slots_.reserve(old.size() / 2 + 16);
  for (Slot& s : old)
    if (!s.removed) append(std::move(s.a));
}

// Queues an action at the back. With an owcheck it first removes the oldest pending keyed action
// at the same position that matches; without one it replaces nothing.
void Queue::add_action(engine::Pos pos, std::string func, std::vector<engine::Value> params,
                       double time, std::optional<engine::Value> owcheck, double priority) {
  if (owcheck) {
    auto it = keyed_.find(engine::node_hash(pos));
    if (it != keyed_.end()) {
      std::vector<size_t>& at = it->second;
      for (size_t k = 0; k < at.size(); ++k) {
        Slot& s = slots_[at[k]];
        // The hash only selects the candidates, so the position itself is compared too. Every
        // listed slot is live and has an owcheck, which makes the dereference valid.
        if (s.a.pos == pos && cmpAny(*owcheck, *s.a.owcheck)) {
          // The slot is marked rather than erased, because erasing would shift the indexes held in
          // keyed_. Assigning an empty action lets go of its parameters early.
          s.removed = true;
          s.a = Action{};
          --live_;
          // An emptied list stays: the position is likely to be keyed again soon.
          at.erase(at.begin() + std::ptrdiff_t(k));
          break;
        }
      }
    }
  }
  Action a;
  a.pos = pos;
  a.func = std::move(func);
  a.params = std::move(params);
  a.time = time;
  a.owcheck = std::move(owcheck);
  a.priority = priority;
  append(std::move(a));
  // Rebuilding waits until over half the slots are dead, which keeps its cost small per added
  // action: 1025 slots with 512 live are compacted, with 513 live they are not.
  if (slots_.size() > 1024 && slots_.size() > 2 * live_) compact();
}

// An action whose function is not registered is dropped silently. A function that throws is logged
// under its package and does not stop the actions after it.
void Queue::execute(engine::World& w, const Action& a) {
  auto it = funcs_.find(a.func);
  if (it == funcs_.end() || !it->second.fn) return;
  const Func& f = it->second;
  engine::guarded_call(
      w, f.package.empty() ? std::string("ulvarics") : f.package,
      [&] { return "queued function " + a.func + " at " + engine::pos_to_string(a.pos); },
      [&] { f.fn(w, a.pos, a.params); });
}

std::vector<Action> Queue::actions() const {
  std::vector<Action> out;
  out.reserve(live_);
  for (const Slot& s : slots_)
    if (!s.removed) out.push_back(s.a);
  return out;
}

void Queue::clear() {
  slots_.clear();
  keyed_.clear();
  live_ = 0;
}

// Splits the list into waiting actions, which go back into the queue, and due ones, which run
// afterwards. An action added by a running function therefore lands behind the waiting ones and
// can overwrite them by key.
void Queue::run(engine::World& w, double dtime) {
  std::vector<Slot> snapshot = std::move(slots_);
  // Moving slots_ out leaves the index and the live count behind; both must be reset before
  // append() is used again.
  clear();
  std::vector<Action> due;
  for (Slot& s : snapshot) {
    if (s.removed) continue;
    // The time is tested before it is reduced, so an action that drops to zero or below in this
    // run is executed in the next one.
    if (s.a.time > 0) {
      s.a.time -= dtime;
      append(std::move(s.a));
    } else {
      due.push_back(std::move(s.a));
    }
  }
  snapshot.clear();
  // Highest priority first; the earlier of equal ones first. Whatever runs now adds to the new
  // list only.
  auto key = [](double p) { return std::isnan(p) ? -INFINITY : p; };
  // NaN ranks last as minus infinity; compared directly it would break the strict ordering that
  // the sort requires.
  std::stable_sort(due.begin(), due.end(), [&](const Action& a, const Action& b) {
    return key(a.priority) > key(b.priority);
  });
  for (const Action& a : due) execute(w, a);
}

// Records are written in queue order, which load_value() keeps, so actions of equal priority still
// run in the same order after a restart.
engine::Value Queue::to_value() const {
  engine::Value list = engine::Value::table();
  for (const Slot& s : slots_) {
    if (s.removed) continue;
    engine::Value rec = engine::Value::table();
    rec.set("pos", pos_to_value(s.a.pos));
    rec.set("func", s.a.func);
    engine::Value params = engine::Value::table();
    for (const engine::Value& p : s.a.params) params.push_back(p);
    rec.set("params", std::move(params));
    rec.set("time", s.a.time);
    if (s.a.owcheck) rec.set("owcheck", *s.a.owcheck);
    rec.set("priority", s.a.priority);
    list.push_back(std::move(rec));
  }
  return list;
}

namespace {

// A saved action, or nothing when the record is not one.
std::optional<Action> action_from_value(const engine::Value& rec) {
  // Position and function name are required. The other fields keep their defaults when absent, but
  // a present field with a bad value rejects the whole record.
  if (!rec.is_table()) return std::nullopt;
  Action a;
  std::optional<engine::Pos> pos = pos_from_value(rec["pos"]);
  if (!pos || !rec["func"].is_string()) return std::nullopt;
  a.pos = *pos;
  a.func = rec["func"].as_string();
  const engine::Value& params = rec["params"];
  if (!params.is_nil()) {
    if (!is_list(params)) return std::nullopt;
    a.params = params.array();
  }
  const engine::Value& time = rec["time"];
  if (!time.is_nil()) {
    // An infinite delay would never run down, and NaN would count as due at once.
    if (!time.is_number() || !std::isfinite(time.as_number())) return std::nullopt;
    a.time = time.as_number();
  }
  const engine::Value& priority = rec["priority"];
  if (!priority.is_nil()) {
    double p = priority.as_number();
    if (!priority.is_number() || !std::isfinite(p) || p <= 0) return std::nullopt;
    a.priority = p;
  }
  if (!rec["owcheck"].is_nil()) a.owcheck = rec["owcheck"];
  return a;
}

}  // namespace

// False means that the value as a whole is no list, and nothing was added. A single bad record is
// logged by its position, counted from 1, and skipped.
bool Queue::load_value(engine::World& w, const engine::Value& list) {
  if (!is_list(list)) return false;
  const auto& items = list.array();
  for (size_t i = 0; i < items.size(); ++i) {
    std::optional<Action> a = action_from_value(items[i]);
    if (!a) {
      w.log().error("ulvarics: dropped record " + std::to_string(i + 1) + " of " +
                    std::string(QUEUE_FILE) + ": not a valid action");
      continue;
    }
    // Uses append() and not add_action(), so that no saved action overwrites another.
    append(std::move(*a));
  }
  return true;
}

Queue& queue(engine::World& w) {
  return state_of(w).queue;
}

// Only writes the message; the calling function has to return without acting.
void report_bad_params(engine::World& w, std::string_view func, engine::Pos pos) {
  w.log().error("ulvarics: queued function " + std::string(func) + " at " +
                engine::pos_to_string(pos) + " got bad parameters; action dropped");
}

namespace {

void read_queue_file(engine::World& w) {
  State& st = state_of(w);
  std::optional<std::string> text = w.read_world_file(QUEUE_FILE);
  // A missing or empty file is an ordinary start with an empty queue and gives no message.
  if (!text || text->empty()) return;
  std::optional<engine::Value> v = engine::deserialize(*text);
  if (v && st.queue.load_value(w, *v)) return;
  // Kept aside, so that the next shutdown's save does not destroy what may be recovered.
  bool kept = w.write_world_file(UNREADABLE_COPY, *text);
  w.log().error("ulvarics: " + std::string(QUEUE_FILE) +
                " holds no list of actions; starting with an empty queue" +
                (kept ? " (a copy is kept as " + std::string(UNREADABLE_COPY) + ")" : ""));
}

}  // namespace

void load_actionqueue(engine::Loader& l) {
  engine::World& w = l.world();
  State& st = state_of(w);
  st.resumetime = setting(w, "resumetime", 4.0);
  read_queue_file(w);

  l.register_globalstep([](engine::World& w, double dtime) {
    State& st = state_of(w);
    st.uptime += dtime;
    // Returning before run() also holds the delays: they start to count down only once the pause
    // is over.
    if (st.uptime < st.resumetime) return;
    st.queue.run(w, dtime);
  });
  l.register_on_shutdown([](engine::World& w) {
    if (!table2file(w, QUEUE_FILE, state_of(w).queue.to_value()))
      w.log().error("ulvarics: could not write the world file " + std::string(QUEUE_FILE) +
                    "; the pending signal actions are lost");
  });
}

}  // namespace ulvaric
