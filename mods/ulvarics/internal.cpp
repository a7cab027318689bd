// The signal core: links between nodes, the power test, the turn-on and turn-off walks and the
// queued effector actions.
#include <stdexcept>

#include "engine/server/callbacks.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

namespace {

// fn(receiver, q) for every input rule q of the receiver at sender + rule that points back.
template <class F>
void for_each_link(engine::World& w, State& st, engine::Pos sender, const Rule& rule, F&& fn) {
  // A link needs both ends to agree. With the sender at (0,0,0) and rule (1,0,0), the receiver is
  // at (1,0,0) and must list the input rule (-1,0,0), the one that leads back to the sender.
  const engine::Pos r = sender + rule.offset();
  std::optional<engine::Node> n = get_node_force(w, st, r);
  if (!n) return;
  const Compiled& c = compiled(w, st, *n);
  if (!c.rec) return;
  RuleList scratch;
  // When input_rules fills scratch, the list dies with this call. The q handed to fn may therefore
  // not be kept by address; a caller that needs it later has to copy it, as rules_link_rule_all
  // does.
  const RuleList* in = input_rules(w, st, c, *n, scratch);
  if (!in) return;
  for (const Rule& q : in->flat())
    if (r + q.offset() == sender) fn(r, q);
}

// fn(o) for every output rule o of the sender at receiver + rule that points at the receiver.
template <class F>
void for_each_inverted(engine::World& w, State& st, engine::Pos receiver, const Rule& rule,
                       F&& fn) {
  // Here the rule is an input rule seen from the receiver, so adding it gives the place of a
  // possible sender. That node counts when one of its output rules leads back: input rule (-1,0,0)
  // needs output rule (1,0,0).
  const engine::Pos s = receiver + rule.offset();
  std::optional<engine::Node> n = get_node_force(w, st, s);
  if (!n) return;
  const Compiled& c = compiled(w, st, *n);
  if (!c.rec) return;
  RuleList scratch;
  const RuleList* out = output_rules(w, st, c, *n, scratch);
  if (!out) return;
  for (const Rule& o : out->flat())
    if (s + o.offset() == receiver) fn(s, o);
}

// The conductor's rules of the link's channel.
std::span<const Rule> channel_rules(const RuleList& rules, const Link& link) {
  // A flat list is a single channel, so the signal leaves by all its rules. In a nested list the
  // bit counts from 1 while metarules() counts from 0; a bit below 1 means that the link belongs
  // to no channel, and the empty span passes nothing on.
  if (!rules.is_nested()) return rules.flat();
  int bit = rule2bit(link, rules);
  if (bit < 1) return {};
  return rules.metarules()[size_t(bit - 1)];
}

// The variant a walk turns a conductor into; a conductor without one is a definition error.
engine::content_t walk_target(engine::World& w, State& st, const Compiled& c, engine::Node n,
                              const Link& link, bool on) {
  // Throwing ends the walk in the middle, with conductors perhaps already swapped, so the code
  // that runs the walk has to undo its changes.
  engine::content_t id = conductor_target(w, st, c, n, link, on);
  if (id == engine::CONTENT_IGNORE)
    throw std::runtime_error("conductor " + w.node_name(n) + " has no registered " +
                             (on ? "on" : "off") + " variant for its link");
  return id;
}

// A walk's frontier: first in, first out. Links point into rule lists that the walk keeps
// alive, so that nothing is copied per visited node.
class Walk {
 public:
  struct Pending {
    engine::Pos pos;
    const Link* link;
  };

  // The address of link is stored, not a copy, so the caller's link has to outlive the walk.
  Walk(engine::World& w, State& st, engine::Pos pos, const Link& link) : w_(w), st_(st) {
    items_.push_back(Pending{pos, &link});
  }
  bool empty() const { return head_ == items_.size(); }
  Pending pop() {
    // Copied out before the compaction below, which shifts the entries and would leave a reference
    // pointing at another one.
    Pending p = items_[head_++];
    // Served entries give their memory back now and then.
    if (head_ >= 4096 && head_ * 2 >= items_.size()) {
      // At least half of the entries are served at this point, so no more are moved than are
      // dropped. With head_ at 4096 this happens while items_ holds at most 8192 entries, and the
      // cost per pop stays constant on average over a long walk.
      items_.erase(items_.begin(), items_.begin() + std::ptrdiff_t(head_));
      head_ = 0;
    }
    return p;
  }
  // Appends (receiver, q) for every input rule q of the receiver (node n at r) pointing back at
  // the sender.
  void push_links(engine::Pos sender, engine::Pos r, const std::optional<engine::Node>& n) {
    // The caller reads the node and passes it in, so that turnoff can look at the same neighbour
    // for an on receptor without reading it again. A place that could not be read adds nothing.
    if (!n) return;
    const Compiled& c = compiled(w_, st_, *n);
    if (!c.rec) return;
    RuleList scratch;
    const RuleList* in = input_rules(w_, st_, c, *n, scratch);
    if (!in) return;
    bool linked = false;
    for (const Rule& q : in->flat())
      if (r + q.offset() == sender) {
        // Two input rules with the same offset give two entries, so the receiver is then visited
        // once for each link.
        items_.push_back(Pending{r, &q});
        linked = true;
      }
    if (linked && in == &scratch) kept_.push_back(scratch);
  }

 private:
  engine::World& w_;
  State& st_;
  std::vector<Pending> items_;
  size_t head_ = 0;
  std::vector<RuleList> kept_;  // lists made by rules functions
};

// The table forms of a link and of its change key: the effector's own when the link is one of
// its listed rules, else made now.
struct LinkForms {
  engine::Value link, change_key;
};
// The word in front keeps a change apart from an activate or deactivate for the same link. With
// the bare link as key for both, the later one would replace the earlier in the queue and the
// effector would miss one of its two actions.
LinkForms make_forms(const Link& lk) {
  engine::Value l = rule_to_value(lk);
  return {l, engine::Value::list({"change", l})};
}
// Membership is decided by address, not by value: a link from the effector's own list lies inside
// its array, and its index there also selects the two ready-made values. An equal link stored
// elsewhere, such as the caller's first one, gets fresh forms with the same content.
LinkForms link_forms(const Compiled& c, const Link& lk) {
  if (c.effector_rules) {
    std::span<const Rule> f = c.effector_rules->flat();
    // std::less orders pointers into unrelated arrays too, where the built-in comparison gives no
    // specified result.
    std::less<const Rule*> before;
    if (!f.empty() && !before(&lk, f.data()) && before(&lk, f.data() + f.size())) {
      const size_t i = size_t(&lk - f.data());
      return {c.link_values[i], c.change_keys[i]};
    }
  }
  return make_forms(lk);
}

// The priority falls as the walk goes on: depth 1 gives 1.0 and depth 4 gives 0.25. The depth must
// be at least 1, as 0 would divide by zero.
void queue_change(State& st, engine::Pos pos, const LinkForms& f, std::string_view new_state,
                  int depth) {
  st.queue.add_action(pos, "change", {f.link, engine::Value(std::string(new_state))}, 0,
                      f.change_key, 1.0 / depth);
}

// The key is the link alone, without the function's name, so a deactivate replaces a waiting
// activate for the same effector and link, and the other way round. The last edge wins.
void queue_switch(State& st, const char* func, engine::Pos pos, const LinkForms& f, int depth) {
  st.queue.add_action(pos, func, {f.link}, 0, f.link, 1.0 / depth);
}

// Whether the node n at s has an output rule pointing at the receiver.
bool feeds(engine::World& w, State& st, engine::Pos s, engine::Node n, engine::Pos receiver) {
  // turnoff calls this for a node it already knows to be an on receptor, to make sure that the
  // receptor really sends to the conductor and does not merely stand beside it.
  RuleList scratch;
  const RuleList* out = output_rules(w, st, compiled(w, st, n), n, scratch);
  if (!out) return false;
  for (const Rule& o : out->flat())
    if (s + o.offset() == receiver) return true;
  return false;
}

}  // namespace

std::vector<Link> rules_link_rule_all(engine::World& w, engine::Pos sender, const Rule& rule) {
  State& st = state_of(w);
  std::vector<Link> out;
  for_each_link(w, st, sender, rule, [&](engine::Pos, const Rule& q) { out.push_back(q); });
  return out;
}

// The rules found are turned round, so they are seen from the receiver: a sender at (0,0,1) with
// output rule (0,0,-1) is reported as (0,0,1).
std::vector<Rule> rules_link_rule_all_inverted(engine::World& w, engine::Pos receiver,
                                               const Rule& rule) {
  State& st = state_of(w);
  std::vector<Rule> out;
  for_each_inverted(w, st, receiver, rule,
                    [&](engine::Pos, const Rule& o) { out.push_back(invertRule(o)); });
  return out;
}

// Gives the positions of the senders that now power the node, in the order of its input rules; a
// sender that matches by two rules appears twice. A given rule is tried as it is, without a check
// that the node lists it, but a node without input rules gives an empty result even then.
std::vector<engine::Pos> is_powered(engine::World& w, engine::Pos pos,
                                    const std::optional<Rule>& rule) {
  State& st = state_of(w);
  std::vector<engine::Pos> sources;
  std::optional<engine::Node> n = get_node_force(w, st, pos);
  if (!n) return sources;
  RuleList scratch;
  const RuleList* in = input_rules(w, st, compiled(w, st, *n), *n, scratch);
  if (!in) return sources;
  auto check = [&](const Rule& q) {
    for_each_inverted(w, st, pos, q, [&](engine::Pos s, const Rule& o) {
      std::optional<engine::Node> sn = get_node_force(w, st, s);
      if (!sn) return;
      const Compiled& sc = compiled(w, st, *sn);
      // A conductor is asked about the output rule that reaches this node, since a multi-state
      // conductor may be on in one channel and off in another. A receptor has one state for all
      // its rules.
      if ((sc.conductor() && conductor_on_for(w, st, sc, *sn, Link(o.x, o.y, o.z))) ||
          sc.receptor_on)
        sources.push_back(s);
    });
  };
  if (rule)
    check(*rule);
  else
    for (const Rule& q : in->flat()) check(q);
  return sources;
}

namespace {

// On and off are not opposites here: a node that cannot be read, or one that is neither conductor
// nor receptor, gives false for both. Callers must not take "not on" to mean "off".
bool is_power(engine::World& w, engine::Pos pos, const std::optional<Link>& link, bool on) {
  State& st = state_of(w);
  std::optional<engine::Node> n = get_node_force(w, st, pos);
  if (!n) return false;
  const Compiled& c = compiled(w, st, *n);
  if (c.conductor() &&
      (on ? conductor_on_for(w, st, c, *n, link) : conductor_off_for(w, st, c, *n, link)))
    return true;
  return on ? c.receptor_on : c.receptor_off;
}

}  // namespace

bool is_power_on(engine::World& w, engine::Pos pos, const std::optional<Link>& link) {
  return is_power(w, pos, link, true);
}

bool is_power_off(engine::World& w, engine::Pos pos, const std::optional<Link>& link) {
  return is_power(w, pos, link, false);
}

// Spreads breadth-first from pos. Each conductor that is off for its link hands the signal to the
// neighbours of that channel and is swapped to its on variant; when a loop leads back to it, it is
// no longer off, so it passes nothing on and the walk ends. Effectors are only queued here and act
// when the queue runs them.
void turnon(engine::World& w, engine::Pos pos, const Link& link) {
  State& st = state_of(w);
  Walk walk(w, st, pos, link);
  int depth = 1;
  while (!walk.empty()) {
    const Walk::Pending cur = walk.pop();
    const Link& lk = *cur.link;
    if (std::optional<engine::Node> n = get_node_force(w, st, cur.pos)) {
      const Compiled& c = compiled(w, st, *n);
      if (c.conductor() && conductor_off_for(w, st, c, *n, lk)) {
        RuleList scratch;
        const RuleList& rules = resolve_rules(w, st, c.conductor()->rules, *n, scratch);
        for (const Rule& r : channel_rules(rules, lk)) {
          const engine::Pos rp = cur.pos + r.offset();
          walk.push_links(cur.pos, rp, get_node_force(w, st, rp));
        }
        swap_node_force(w, st, cur.pos, walk_target(w, st, c, *n, lk, true));
      } else if (c.effector()) {
        // The change is queued even if the effector has no action_change, and queued_change drops
        // it later. The activate is queued only for an effector that has something to run.
        const LinkForms f = link_forms(c, lk);
        queue_change(st, cur.pos, f, state::on, depth);
        if (c.has_on) queue_switch(st, "activate", cur.pos, f, depth);
      }
    }
    // Counts entries taken from the frontier, not steps from the start, and unreadable places
    // count too. Two neighbours of one conductor thus get different depths, so the later one gets
    // the lower priority.
    ++depth;
  }
}

// Mirrors turnon, but may give up. On false, the conductors swapped so far are still off in the
// world, so the caller has to discard the changes; no effector action has been queued by then,
// because those wait in signals until the walk is complete.
bool turnoff(engine::World& w, engine::Pos pos, const Link& link) {
  State& st = state_of(w);
  struct Signal {
    engine::Pos pos;
    engine::Node node;
    const Link* link;  // alive as long as the walk
    int depth;
  };
  std::vector<Signal> signals;
  Walk walk(w, st, pos, link);
  int depth = 1;
  while (!walk.empty()) {
    const Walk::Pending cur = walk.pop();
    const Link& lk = *cur.link;
    if (std::optional<engine::Node> n = get_node_force(w, st, cur.pos)) {
      const Compiled& c = compiled(w, st, *n);
      if (c.conductor() && conductor_on_for(w, st, c, *n, lk)) {
        RuleList scratch;
        const RuleList& rules = resolve_rules(w, st, c.conductor()->rules, *n, scratch);
        for (const Rule& r : channel_rules(rules, lk)) {
          const engine::Pos rp = cur.pos + r.offset();
          // Read before the receptor test and then handed to push_links, so both steps judge the
          // same node.
          std::optional<engine::Node> nb = get_node_force(w, st, rp);
          // An on receptor still feeding this conductor keeps the whole network on.
          if (nb && compiled(w, st, *nb).receptor_on && feeds(w, st, rp, *nb, cur.pos))
            return false;
          walk.push_links(cur.pos, rp, nb);
        }
        swap_node_force(w, st, cur.pos, walk_target(w, st, c, *n, lk, false));
      } else if (c.effector()) {
        signals.push_back(Signal{cur.pos, *n, &lk, depth});
      }
    }
    ++depth;
  }
  // Runs after the last conductor is swapped, so is_powered sees the network as it ends up. Asked
  // during the walk, it could still find a conductor on that is about to go off, and the
  // deactivate would be lost.
  for (const Signal& s : signals) {
    const Compiled& c = compiled(w, st, s.node);
    const LinkForms f = link_forms(c, *s.link);
    // The effector hears of the change whether or not something else still feeds it; the
    // deactivate is held back while any source remains.
    queue_change(st, s.pos, f, state::off, s.depth);
    if (c.has_off && is_powered(w, s.pos).empty())
      queue_switch(st, "deactivate", s.pos, f, s.depth);
  }
  return true;
}

// ---- queueing effector actions ----

namespace {

void queue_edge(engine::World& w, const char* func, engine::Pos pos, engine::Node node,
                const std::optional<Link>& link, int depth) {
  // Without a link the call fans out to one action per input rule, one depth further: depth 1
  // queues them at priority 0.5. The inner calls carry a link, so the recursion is a single level
  // deep.
  if (!link) {
    RuleList rules = effector_get_rules(w, node);
    for (const Rule& r : rules.flat()) queue_edge(w, func, pos, node, r, depth + 1);
    return;
  }
  State& st = state_of(w);
  queue_switch(st, func, pos, make_forms(*link), depth);
}

}  // namespace

void activate(engine::World& w, engine::Pos pos, engine::Node node, const std::optional<Link>& link,
              int depth) {
  queue_edge(w, "activate", pos, node, link, depth);
}

void deactivate(engine::World& w, engine::Pos pos, engine::Node node,
                const std::optional<Link>& link, int depth) {
  queue_edge(w, "deactivate", pos, node, link, depth);
}

void changesignal(engine::World& w, engine::Pos pos, engine::Node node,
                  const std::optional<Link>& link, std::string_view new_state, int depth) {
  // Fans out as queue_edge does; a call at depth 2 without a link queues its changes at priority
  // 1/3.
  if (!link) {
    RuleList rules = effector_get_rules(w, node);
    for (const Rule& r : rules.flat()) changesignal(w, pos, node, r, new_state, depth + 1);
    return;
  }
  queue_change(state_of(w), pos, make_forms(*link), new_state, depth);
}

// ---- the queued effector functions ----

namespace {

// "sigtest:effector" gives "sigtest"; a name without a colon gives an empty string, not the whole
// name.
std::string package_of(std::string_view name) {
  size_t colon = name.find(':');
  return std::string(name.substr(0, colon == std::string_view::npos ? 0 : colon));
}

// The effector now at pos, read again (its block loaded when needed); nullptr when the node
// there is no effector.
const Effector* effector_at(engine::World& w, engine::Pos pos, engine::Node& node) {
  // node is written as soon as something could be read, also when the result is nullptr, so
  // callers look at it only after testing the pointer.
  State& st = state_of(w);
  std::optional<engine::Node> n = get_node_force(w, st, pos);
  if (!n) return nullptr;
  node = *n;
  return compiled(w, st, node).effector();
}

template <class F>
void call_effector(engine::World& w, const char* what, engine::Pos pos, engine::Node node, F&& fn) {
  const std::string& name = w.node_name(node);
  engine::guarded_call(
      w, package_of(name),
      [&] { return std::string(what) + " of " + name + " at " + engine::pos_to_string(pos); },
      std::forward<F>(fn));
}

// Parameters come through the queue as plain values and are checked again: exactly one, which must
// read as a rule. The node is also looked up anew, since it may have been replaced after queueing;
// what stands there now decides whether and what to call.
void queued_edge(engine::World& w, engine::Pos pos, const std::vector<engine::Value>& params,
                 bool on) {
  std::optional<Link> link = params.size() == 1 ? rule_from_value(params[0]) : std::nullopt;
  if (!link) return report_bad_params(w, on ? "activate" : "deactivate", pos);
  engine::Node node;
  const Effector* e = effector_at(w, pos, node);
  if (!e) return;
  const ActionFn& fn = on ? e->action_on : e->action_off;
  if (fn)
    call_effector(w, on ? "action_on" : "action_off", pos, node, [&] { fn(w, pos, node, *link); });
}

void queued_change(engine::World& w, engine::Pos pos, const std::vector<engine::Value>& params) {
  // Exactly two parameters are needed, and the size is tested first in both conditions so that a
  // short list is never indexed.
  std::optional<Link> link = params.size() == 2 ? rule_from_value(params[0]) : std::nullopt;
  const bool state_ok = params.size() == 2 && params[1].is_string() &&
                        (params[1].as_string() == state::on || params[1].as_string() == state::off);
  if (!link || !state_ok) return report_bad_params(w, "change", pos);
  engine::Node node;
  const Effector* e = effector_at(w, pos, node);
  if (!e || !e->action_change) return;
  const std::string& st = params[1].as_string();
  call_effector(w, "action_change", pos, node, [&] { e->action_change(w, pos, node, *link, st); });
}

}  // namespace

// The names registered here are the ones that queue_change and queue_switch put into actions, so
// the two sides have to change together.
void load_internal(engine::Loader& l) {
  Queue& q = queue(l.world());
  q.add_function(
      "activate",
      [](engine::World& w, engine::Pos p, const std::vector<engine::Value>& params) {
        queued_edge(w, p, params, true);
      },
      l.package_name());
  q.add_function(
      "deactivate",
      [](engine::World& w, engine::Pos p, const std::vector<engine::Value>& params) {
        queued_edge(w, p, params, false);
      },
      l.package_name());
  q.add_function("change", queued_change, l.package_name());
}

}  // namespace ulvaric
