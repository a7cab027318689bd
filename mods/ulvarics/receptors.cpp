// What a receptor calls: receptor_on / receptor_off only queue an action; the queued functions of
// the same names walk from the receptor's neighbours when the queue runs them.
#include "mods/ulvarics/state.h"

namespace ulvaric {

namespace {

// The rules given to a receptor action: `default` without parameters.
std::optional<RuleList> receptor_rules(engine::World& w, engine::Pos pos, std::string_view func,
                                       const std::vector<engine::Value>& params) {
  if (params.empty()) return rules(w).default_;
  std::optional<RuleList> r = params.size() == 1 ? rules_from_value(params[0]) : std::nullopt;
  if (!r) report_bad_params(w, func, pos);
  return r;
}

void queued_receptor_on(engine::World& w, engine::Pos pos,
                        const std::vector<engine::Value>& params) {
  std::optional<RuleList> rl = receptor_rules(w, pos, "receptor_on", params);
  if (!rl) return;
  Transaction t(w);
  for (const Rule& r : rl->flat())
    for (const Link& link : rules_link_rule_all(w, pos, r)) turnon(w, pos + r.offset(), link);
  t.commit();
}

void queued_receptor_off(engine::World& w, engine::Pos pos,
                         const std::vector<engine::Value>& params) {
  std::optional<RuleList> rl = receptor_rules(w, pos, "receptor_off", params);
  if (!rl) return;
  for (const Rule& r : rl->flat()) {
    const engine::Pos np = pos + r.offset();
    for (const Link& link : rules_link_rule_all(w, pos, r)) {
      Transaction t(w);
      // The change to "off" stays queued even when an on receptor keeps the network on.
      changesignal(w, np, engine::Node{}, link, state::off, 2);
      if (turnoff(w, np, link))
        t.commit();
      else
        t.abort();
    }
  }
}

void add_receptor_action(engine::World& w, engine::Pos pos, const char* func,
                         const std::optional<RuleList>& rl) {
  if (!rl) return queue(w).add_action(pos, func);
  engine::Value v = rules_to_value(*rl);
  queue(w).add_action(pos, func, {v}, 0, v, 1);
}

}  // namespace

void receptor_on(engine::World& w, engine::Pos pos, std::optional<RuleList> rl) {
  add_receptor_action(w, pos, "receptor_on", rl);
}

void receptor_off(engine::World& w, engine::Pos pos, std::optional<RuleList> rl) {
  add_receptor_action(w, pos, "receptor_off", rl);
}

void load_receptors(engine::Loader& l) {
  Queue& q = queue(l.world());
  q.add_function("receptor_on", queued_receptor_on, l.package_name());
  q.add_function("receptor_off", queued_receptor_off, l.package_name());
}

}  // namespace ulvaric
