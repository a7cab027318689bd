// The signal core: links between nodes, the power test, the turn-on and turn-off walks and the
// queued effector actions.
#include <stdexcept>

#include "engine/server/callbacks.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

namespace {

// fn(receiver, q) for every input rule q of the receiver at sender + rule that points back.
template <class F>
void for_each_link(engine::World& w, engine::Pos sender, const Rule& rule, F&& fn) {
  const engine::Pos r = sender + rule.offset();
  std::optional<engine::Node> n = get_node_force(w, r);
  if (!n) return;
  const Compiled& c = compiled(w, *n);
  if (!c.rec) return;
  RuleList scratch;
  const RuleList* in = input_rules(w, c, *n, scratch);
  if (!in) return;
  for (const Rule& q : in->flat())
    if (r + q.offset() == sender) fn(r, q);
}

// fn(o) for every output rule o of the sender at receiver + rule that points at the receiver.
template <class F>
void for_each_inverted(engine::World& w, engine::Pos receiver, const Rule& rule, F&& fn) {
  const engine::Pos s = receiver + rule.offset();
  std::optional<engine::Node> n = get_node_force(w, s);
  if (!n) return;
  const Compiled& c = compiled(w, *n);
  if (!c.rec) return;
  RuleList scratch;
  const RuleList* out = output_rules(w, c, *n, scratch);
  if (!out) return;
  for (const Rule& o : out->flat())
    if (s + o.offset() == receiver) fn(s, o);
}

// The conductor's rules of the link's channel.
std::span<const Rule> channel_rules(const RuleList& rules, const Link& link) {
  if (!rules.is_nested()) return rules.flat();
  int bit = rule2bit(link, rules);
  if (bit < 1) return {};
  return rules.metarules()[size_t(bit - 1)];
}

// The variant a walk turns a conductor into; a conductor without one is a definition error.
engine::content_t walk_target(engine::World& w, const Compiled& c, engine::Node n,
                              const Link& link, bool on) {
  engine::content_t id = conductor_target(w, c, n, link, on);
  if (id == engine::CONTENT_IGNORE)
    throw std::runtime_error("conductor " + w.node_name(n) + " has no registered " +
                             (on ? "on" : "off") + " variant for its link");
  return id;
}

struct Pending {
  engine::Pos pos;
  Link link;
};

// A first-in, first-out frontier that gives back the memory of what it has served.
class Frontier {
 public:
  explicit Frontier(Pending first) { items_.push_back(std::move(first)); }
  bool empty() const { return head_ == items_.size(); }
  Pending pop() {
    Pending p = std::move(items_[head_++]);
    if (head_ >= 4096 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + std::ptrdiff_t(head_));
      head_ = 0;
    }
    return p;
  }
  void push(engine::Pos p, const Link& l) { items_.push_back(Pending{p, l}); }

 private:
  std::vector<Pending> items_;
  size_t head_ = 0;
};

}  // namespace

std::vector<Link> rules_link_rule_all(engine::World& w, engine::Pos sender, const Rule& rule) {
  std::vector<Link> out;
  for_each_link(w, sender, rule, [&](engine::Pos, const Rule& q) { out.push_back(q); });
  return out;
}

std::vector<Rule> rules_link_rule_all_inverted(engine::World& w, engine::Pos receiver,
                                               const Rule& rule) {
  std::vector<Rule> out;
  for_each_inverted(w, receiver, rule,
                    [&](engine::Pos, const Rule& o) { out.push_back(invertRule(o)); });
  return out;
}

std::vector<engine::Pos> is_powered(engine::World& w, engine::Pos pos,
                                    const std::optional<Rule>& rule) {
  std::vector<engine::Pos> sources;
  std::optional<engine::Node> n = get_node_force(w, pos);
  if (!n) return sources;
  RuleList scratch;
  const RuleList* in = input_rules(w, compiled(w, *n), *n, scratch);
  if (!in) return sources;
  auto check = [&](const Rule& q) {
    for_each_inverted(w, pos, q, [&](engine::Pos s, const Rule& o) {
      std::optional<engine::Node> sn = get_node_force(w, s);
      if (!sn) return;
      const Compiled& sc = compiled(w, *sn);
      if ((sc.conductor() && conductor_on_for(w, sc, *sn, Link(o.x, o.y, o.z))) || sc.receptor_on)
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

bool is_power(engine::World& w, engine::Pos pos, const std::optional<Link>& link, bool on) {
  std::optional<engine::Node> n = get_node_force(w, pos);
  if (!n) return false;
  const Compiled& c = compiled(w, *n);
  if (c.conductor() && (on ? conductor_on_for(w, c, *n, link) : conductor_off_for(w, c, *n, link)))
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

void turnon(engine::World& w, engine::Pos pos, const Link& link) {
  Frontier frontier(Pending{pos, link});
  int depth = 1;
  while (!frontier.empty()) {
    Pending cur = frontier.pop();
    if (std::optional<engine::Node> n = get_node_force(w, cur.pos)) {
      const Compiled& c = compiled(w, *n);
      if (c.conductor() && conductor_off_for(w, c, *n, cur.link)) {
        RuleList scratch;
        const RuleList& rules = resolve_rules(w, c.conductor()->rules, *n, scratch);
        for (const Rule& r : channel_rules(rules, cur.link))
          for_each_link(w, cur.pos, r,
                        [&](engine::Pos rp, const Rule& q) { frontier.push(rp, q); });
        swap_node_force(w, cur.pos, walk_target(w, c, *n, cur.link, true));
      } else if (c.effector()) {
        changesignal(w, cur.pos, *n, cur.link, state::on, depth);
        if (c.has_on) activate(w, cur.pos, *n, cur.link, depth);
      }
    }
    ++depth;
  }
}

bool turnoff(engine::World& w, engine::Pos pos, const Link& link) {
  struct Signal {
    engine::Pos pos;
    engine::Node node;
    Link link;
    int depth;
  };
  std::vector<Signal> signals;
  Frontier frontier(Pending{pos, link});
  int depth = 1;
  while (!frontier.empty()) {
    Pending cur = frontier.pop();
    if (std::optional<engine::Node> n = get_node_force(w, cur.pos)) {
      const Compiled& c = compiled(w, *n);
      if (c.conductor() && conductor_on_for(w, c, *n, cur.link)) {
        RuleList scratch;
        const RuleList& rules = resolve_rules(w, c.conductor()->rules, *n, scratch);
        for (const Rule& r : channel_rules(rules, cur.link)) {
          // An on receptor still feeding this conductor keeps the whole network on.
          std::optional<engine::Node> nb = get_node_force(w, cur.pos + r.offset());
          if (nb && compiled(w, *nb).receptor_on) {
            bool feeds = false;
            for_each_inverted(w, cur.pos, r, [&](engine::Pos, const Rule&) { feeds = true; });
            if (feeds) return false;
          }
          for_each_link(w, cur.pos, r,
                        [&](engine::Pos rp, const Rule& q) { frontier.push(rp, q); });
        }
        swap_node_force(w, cur.pos, walk_target(w, c, *n, cur.link, false));
      } else if (c.effector()) {
        signals.push_back(Signal{cur.pos, *n, std::move(cur.link), depth});
      }
    }
    ++depth;
  }
  for (const Signal& s : signals) {
    changesignal(w, s.pos, s.node, s.link, state::off, s.depth);
    if (compiled(w, s.node).has_off && is_powered(w, s.pos).empty())
      deactivate(w, s.pos, s.node, s.link, s.depth);
  }
  return true;
}

// ---- queueing effector actions ----

namespace {

void queue_edge(engine::World& w, std::string_view func, engine::Pos pos, engine::Node node,
                const std::optional<Link>& link, int depth) {
  if (!link) {
    RuleList rules = effector_get_rules(w, node);
    for (const Rule& r : rules.flat()) queue_edge(w, func, pos, node, r, depth + 1);
    return;
  }
  engine::Value l = rule_to_value(*link);
  queue(w).add_action(pos, std::string(func), {l}, 0, l, 1.0 / depth);
}

}  // namespace

void activate(engine::World& w, engine::Pos pos, engine::Node node,
              const std::optional<Link>& link, int depth) {
  queue_edge(w, "activate", pos, node, link, depth);
}

void deactivate(engine::World& w, engine::Pos pos, engine::Node node,
                const std::optional<Link>& link, int depth) {
  queue_edge(w, "deactivate", pos, node, link, depth);
}

void changesignal(engine::World& w, engine::Pos pos, engine::Node node,
                  const std::optional<Link>& link, std::string_view new_state, int depth) {
  if (!link) {
    RuleList rules = effector_get_rules(w, node);
    for (const Rule& r : rules.flat()) changesignal(w, pos, node, r, new_state, depth + 1);
    return;
  }
  engine::Value l = rule_to_value(*link);
  queue(w).add_action(pos, "change", {l, std::string(new_state)}, 0,
                      engine::Value::list({"change", l}), 1.0 / depth);
}

// ---- the queued effector functions ----

namespace {

std::string package_of(std::string_view name) {
  size_t colon = name.find(':');
  return std::string(name.substr(0, colon == std::string_view::npos ? 0 : colon));
}

// The effector now at pos, read again (its block loaded when needed); nullptr when the node
// there is no effector.
const Effector* effector_at(engine::World& w, engine::Pos pos, engine::Node& node) {
  std::optional<engine::Node> n = get_node_force(w, pos);
  if (!n) return nullptr;
  node = *n;
  return compiled(w, node).effector();
}

template <class F>
void call_effector(engine::World& w, const char* what, engine::Pos pos, engine::Node node, F&& fn) {
  const std::string& name = w.node_name(node);
  engine::guarded_call(
      w, package_of(name),
      [&] { return std::string(what) + " of " + name + " at " + engine::pos_to_string(pos); },
      std::forward<F>(fn));
}

void queued_edge(engine::World& w, engine::Pos pos, const std::vector<engine::Value>& params,
                 bool on) {
  std::optional<Link> link = params.size() == 1 ? rule_from_value(params[0]) : std::nullopt;
  if (!link) return report_bad_params(w, on ? "activate" : "deactivate", pos);
  engine::Node node;
  const Effector* e = effector_at(w, pos, node);
  if (!e) return;
  const ActionFn& fn = on ? e->action_on : e->action_off;
  if (fn) call_effector(w, on ? "action_on" : "action_off", pos, node, [&] { fn(w, pos, node, *link); });
}

void queued_change(engine::World& w, engine::Pos pos, const std::vector<engine::Value>& params) {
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
