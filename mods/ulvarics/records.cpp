// Reading signal records: by name for other packages, by content id for the walks.
#include "engine/content/registry.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

// Answers questions about the signal records attached to node definitions. Lookups by name read
// the record straight from the definition; lookups by content id go through compiled(), which
// flattens a record into a Compiled and, once the registry is frozen, keeps one for each id. The
// rule resolvers and the conductor functions work on that Compiled, and the public node forms near
// the end fetch State and Compiled and hand over to them. The state kept in the world is shared by
// all of this, and many results are pointers or references into it or into the definitions.
State& state_of(engine::World& w) {
  return w.package_state<State>();
}

// ---- by name ----

const SignalRecord* get_record(const engine::World& w, std::string_view name) {
  const engine::NodeDef* d = w.node_def(name);
  return d ? d->extras.get<SignalRecord>(RECORD_KEY) : nullptr;
}

// Points into the definition's record, not at a copy. Null covers an unknown name, a definition
// without a record and a record without this part; the effector and conductor lookups work the
// same way.
const Receptor* get_receptor(const engine::World& w, std::string_view name) {
  const SignalRecord* r = get_record(w, name);
  return r && r->receptor ? &*r->receptor : nullptr;
}
const Effector* get_effector(const engine::World& w, std::string_view name) {
  const SignalRecord* r = get_record(w, name);
  return r && r->effector ? &*r->effector : nullptr;
}
const Conductor* get_conductor(const engine::World& w, std::string_view name) {
  const SignalRecord* r = get_record(w, name);
  return r && r->conductor ? &*r->conductor : nullptr;
}
bool is_receptor(const engine::World& w, std::string_view name) {
  return get_receptor(w, name) != nullptr;
}
bool is_effector(const engine::World& w, std::string_view name) {
  return get_effector(w, name) != nullptr;
}
bool is_conductor(const engine::World& w, std::string_view name) {
  return get_conductor(w, name) != nullptr;
}
bool is_receptor_on(const engine::World& w, std::string_view name) {
  const Receptor* r = get_receptor(w, name);
  return r && r->state == state::on;
}
// Not the negation of is_receptor_on: a name that is no receptor gives false in both.
bool is_receptor_off(const engine::World& w, std::string_view name) {
  const Receptor* r = get_receptor(w, name);
  return r && r->state == state::off;
}
// The state is read from the handlers: an effector that has an action for switching off counts as
// on, one that has an action for switching on counts as off. One with both handlers is reported as
// both.
bool is_effector_on(const engine::World& w, std::string_view name) {
  const Effector* e = get_effector(w, name);
  return e && bool(e->action_off);
}
bool is_effector_off(const engine::World& w, std::string_view name) {
  const Effector* e = get_effector(w, name);
  return e && bool(e->action_on);
}

// ---- by content id ----

namespace {

// An empty or unregistered name becomes CONTENT_IGNORE, which conductor_target passes on to mean
// that there is no such variant.
engine::content_t node_id(const engine::World& w, const std::string& name) {
  if (name.empty() || !w.node_def(name)) return engine::CONTENT_IGNORE;
  return w.content_id(name);
}

// The result keeps pointers into the definition's extras and into the presets, so both must stay
// in place as long as the Compiled is used.
Compiled compile(const engine::World& w, State& st, const engine::NodeDef& def) {
  Compiled c;
  c.rec = def.extras.get<SignalRecord>(RECORD_KEY);
  if (!c.rec) return c;
  if (const Receptor* r = c.receptor()) {
    c.receptor_on = r->state == state::on;
    c.receptor_off = r->state == state::off;
  }
  if (const Effector* e = c.effector()) {
    c.has_on = bool(e->action_on);
    c.has_off = bool(e->action_off);
    c.has_change = bool(e->action_change);
    // A fixed list is pointed at and unset rules take the default preset. Rules given as a
    // function depend on the node, so nothing is prepared for them here and resolve_rules calls
    // the function at each use.
    if (const RuleList* l = std::get_if<RuleList>(&e->rules))
      c.effector_rules = l;
    else if (std::holds_alternative<std::monostate>(e->rules))
      c.effector_rules = &st.presets.default_;
    if (c.effector_rules)
      for (const Rule& r : c.effector_rules->flat()) {
        // Both lists follow the order of flat(), so index i in either one belongs to the i-th flat
        // rule.
        c.link_values.push_back(rule_to_value(r));
        c.change_keys.push_back(engine::Value::list({"change", c.link_values.back()}));
      }
  }
  if (const Conductor* k = c.conductor()) {
    c.cond_on = k->state == state::on;
    c.cond_off = k->state == state::off;
    c.on_id = node_id(w, k->onstate);
    c.off_id = node_id(w, k->offstate);
    c.multi = !k->states.empty();
    for (size_t i = 0; i < k->states.size(); ++i) {
      // The position in the list is the state number, and its bits are the channels: the third
      // name has number 2, binary 10, so channel 2 is on and channel 1 off. If a name is listed
      // twice the first position counts; if it is not listed the number stays negative, which
      // state_number checks.
      if (k->states[i] == def.name && c.number < 0) c.number = int(i);
      // An unknown name still adds an entry, CONTENT_IGNORE, so that state_ids keeps the same
      // indices as states.
      c.state_ids.push_back(node_id(w, k->states[i]));
    }
  }
  return c;
}

}  // namespace

// Works in two phases. While packages load, each call compiles the definition afresh; after the
// freeze, the first call builds the whole table and later calls just index it.
const Compiled& compiled(engine::World& w, State& st, engine::content_t id) {
  const engine::Registry& reg = w.registry();
  if (!reg.frozen()) {
    // Definitions may still change while packages load: nothing is kept past the load.
    st.load_records.push_back(compile(w, st, reg.node(id)));
    return st.load_records.back();
  }
  if (!st.records_built) {
    // This ends the life of what the load phase returned, so a reference obtained during loading
    // must not be kept beyond it.
    st.load_records.clear();
    st.records.clear();
    st.records.reserve(reg.node_count());
    // Pushing in id order makes the vector index equal to the content id, which the lookup below
    // relies on.
    for (size_t i = 0; i < reg.node_count(); ++i)
      st.records.push_back(compile(w, st, reg.node(engine::content_t(i))));
    st.records_built = true;
  }
  // Ids made after the build belong to unknown saved names, which have no record.
  return id < st.records.size() ? st.records[id] : st.none;
}

// The reference may lead to the given rules, to scratch or to the default preset. The caller must
// therefore keep scratch alive while using the result, and a second call with the same scratch can
// overwrite the first result.
const RuleList& resolve_rules(engine::World& w, State& st, const Rules& rules, engine::Node node,
                              RuleList& scratch) {
  if (const RuleList* l = std::get_if<RuleList>(&rules)) return *l;
  // An empty function is treated like unset rules and falls through to the default.
  if (const RulesFn* f = std::get_if<RulesFn>(&rules); f && *f) {
    scratch = (*f)(w, node);
    return scratch;
  }
  return st.presets.default_;
}

// The conductor part is asked first, so a node that is both conductor and effector takes input by
// its conductor rules. Null means that the node takes no input, as with a plain receptor;
// otherwise the result may point at scratch.
const RuleList* input_rules(engine::World& w, State& st, const Compiled& c, engine::Node node,
                            RuleList& scratch) {
  if (const Conductor* k = c.conductor()) return &resolve_rules(w, st, k->rules, node, scratch);
  if (const Effector* e = c.effector()) return &resolve_rules(w, st, e->rules, node, scratch);
  return nullptr;
}

const RuleList* output_rules(engine::World& w, State& st, const Compiled& c, engine::Node node,
                             RuleList& scratch) {
  if (const Conductor* k = c.conductor()) return &resolve_rules(w, st, k->rules, node, scratch);
  if (const Receptor* r = c.receptor()) return &resolve_rules(w, st, r->rules, node, scratch);
  return nullptr;
}

namespace {

// The own state number of a multi-state conductor; the definition error when it is missing.
int state_number(engine::World& w, const Compiled& c, engine::Node node) {
  if (c.number < 0) getstate(w.node_name(node), c.conductor()->states);
  return c.number;
}

// Without a link the answer is channel 1. With one, the conductor's rules decide: for the groups
// {(1,0,0)} and {(-1,0,0)}, a link of (-1,0,0) is channel 2.
int channel_of(engine::World& w, State& st, const Compiled& c, engine::Node node,
               const std::optional<Link>& link) {
  if (!link) return 1;
  RuleList scratch;
  return rule2bit(link, resolve_rules(w, st, c.conductor()->rules, node, scratch));
}

}  // namespace

namespace {

// Whether the link's channel (every channel without a link) reads on; nothing for a single-state
// conductor.
bool multi_on(engine::World& w, State& st, const Compiled& c, engine::Node node,
              const std::optional<Link>& link) {
  int number = state_number(w, c, node);
  if (!link) return number != 0;
  int bit = channel_of(w, st, c, node, link);
  // The range test comes first because a shift by a negative count or by the full width of an int
  // is undefined; a channel outside 1 to 31 reads off. State number 2 gives (2 >> 1) & 1 = 1 for
  // channel 2 and 0 for channel 1.
  return bit >= 1 && bit <= 31 && (number >> (bit - 1)) & 1;
}

}  // namespace

bool conductor_on_for(engine::World& w, State& st, const Compiled& c, engine::Node node,
                      const std::optional<Link>& link) {
  return c.multi ? multi_on(w, st, c, node, link) : c.cond_on;
}

// With several states this is the exact opposite of conductor_on_for, so without a link only state
// 0 is off. With a single state both answers come from the record's own state text. The caller
// must have checked that there is a conductor part.
bool conductor_off_for(engine::World& w, State& st, const Compiled& c, engine::Node node,
                       const std::optional<Link>& link) {
  return c.multi ? !multi_on(w, st, c, node, link) : c.cond_off;
}

// An explicit offstate or onstate wins over the state list. Callers must be ready for
// CONTENT_IGNORE, which stands for an unknown name, a missing variant or a channel out of range.
engine::content_t conductor_target(engine::World& w, State& st, const Compiled& c,
                                   engine::Node node, const std::optional<Link>& link, bool on) {
  const Conductor* k = c.conductor();
  if (!on && !k->offstate.empty()) return c.off_id;
  if (on && !k->onstate.empty()) return c.on_id;
  if (!c.multi) return engine::CONTENT_IGNORE;
  int number = state_number(w, c, node);
  int bit = channel_of(w, st, c, node, link);
  if (bit < 1 || bit > 31) return engine::CONTENT_IGNORE;
  // Changes one channel and leaves the others: from state 1, channel 2 on gives 1 | 2 = 3; from 3,
  // channel 1 off gives 3 & ~1 = 2.
  int target = on ? number | (1 << (bit - 1)) : number & ~(1 << (bit - 1));
  // A list can be shorter than its channels allow: with three states, target 3 lies past the end.
  return size_t(target) < c.state_ids.size() ? c.state_ids[size_t(target)] : engine::CONTENT_IGNORE;
}

// ---- the public node forms ----

namespace {

// Returns a copy, since resolve_rules may refer to the local scratch. A node without the part gets
// the default preset here, whereas input_rules and output_rules report null.
RuleList part_rules(engine::World& w, const Rules* rules, engine::Node node) {
  State& st = state_of(w);
  if (!rules) return st.presets.default_;
  RuleList scratch;
  return resolve_rules(w, st, *rules, node, scratch);
}

}  // namespace

RuleList receptor_get_rules(engine::World& w, engine::Node node) {
  const Receptor* r = compiled(w, node).receptor();
  return part_rules(w, r ? &r->rules : nullptr, node);
}

RuleList effector_get_rules(engine::World& w, engine::Node node) {
  const Effector* e = compiled(w, node).effector();
  return part_rules(w, e ? &e->rules : nullptr, node);
}

RuleList conductor_get_rules(engine::World& w, engine::Node node) {
  const Conductor* k = compiled(w, node).conductor();
  return part_rules(w, k ? &k->rules : nullptr, node);
}

std::optional<RuleList> get_any_inputrules(engine::World& w, std::optional<engine::Node> node) {
  if (!node) return std::nullopt;
  RuleList scratch;
  State& st = state_of(w);
  const RuleList* r = input_rules(w, st, compiled(w, st, *node), *node, scratch);
  if (!r) return std::nullopt;
  return *r;
}

std::optional<RuleList> get_any_outputrules(engine::World& w, std::optional<engine::Node> node) {
  if (!node) return std::nullopt;
  RuleList scratch;
  State& st = state_of(w);
  const RuleList* r = output_rules(w, st, compiled(w, st, *node), *node, scratch);
  if (!r) return std::nullopt;
  return *r;
}

// If one side is empty the other is returned unchanged, with its grouping. Otherwise output rules
// come before input rules; for a conductor both sides come from the same rules.
RuleList get_any_rules(engine::World& w, engine::Node node) {
  RuleList out = get_any_outputrules(w, node).value_or(RuleList());
  RuleList in = get_any_inputrules(w, node).value_or(RuleList());
  if (out.empty()) return in;
  if (in.empty()) return out;
  // Groups survive only if both sides have them; a mix of nested and flat is joined as a flat
  // list.
  if (out.is_nested() && in.is_nested()) {
    std::vector<std::vector<Rule>> meta(out.metarules().begin(), out.metarules().end());
    meta.insert(meta.end(), in.metarules().begin(), in.metarules().end());
    return RuleList::nested(std::move(meta));
  }
  std::vector<Rule> flat(out.flat().begin(), out.flat().end());
  flat.insert(flat.end(), in.flat().begin(), in.flat().end());
  return RuleList(std::move(flat));
}

bool is_conductor_on(engine::World& w, std::optional<engine::Node> node,
                     const std::optional<Link>& link) {
  if (!node) return false;
  State& st = state_of(w);
  const Compiled& c = compiled(w, st, *node);
  return c.conductor() && conductor_on_for(w, st, c, *node, link);
}

// A missing node or one that is no conductor gives false here as well as in is_conductor_on, so a
// false answer does not mean that the other is true.
bool is_conductor_off(engine::World& w, std::optional<engine::Node> node,
                      const std::optional<Link>& link) {
  if (!node) return false;
  State& st = state_of(w);
  const Compiled& c = compiled(w, st, *node);
  return c.conductor() && conductor_off_for(w, st, c, *node, link);
}

namespace {

// Chooses in the same order as conductor_target but returns the name as the record has it, without
// checking that such a node is registered. The two must be changed together.
std::optional<std::string> conductor_name(engine::World& w, engine::Node node,
                                          const std::optional<Link>& link, bool on) {
  State& st = state_of(w);
  const Compiled& c = compiled(w, st, node);
  const Conductor* k = c.conductor();
  if (!k) return std::nullopt;
  if (on && !k->onstate.empty()) return k->onstate;
  if (!on && !k->offstate.empty()) return k->offstate;
  if (!c.multi) return std::nullopt;
  int number = state_number(w, c, node);
  int bit = channel_of(w, st, c, node, link);
  if (bit < 1 || bit > 31) return std::nullopt;
  int target = on ? number | (1 << (bit - 1)) : number & ~(1 << (bit - 1));
  if (size_t(target) >= k->states.size()) return std::nullopt;
  return k->states[size_t(target)];
}

}  // namespace

std::optional<std::string> get_conductor_on(engine::World& w, engine::Node node,
                                            const std::optional<Link>& link) {
  return conductor_name(w, node, link, true);
}

std::optional<std::string> get_conductor_off(engine::World& w, engine::Node node,
                                             const std::optional<Link>& link) {
  return conductor_name(w, node, link, false);
}

}  // namespace ulvaric
