// Rule, bit and table helpers.
#include <cmath>
#include <stdexcept>

#include "engine/map/block.h"
#include "mods/ulvarics/ulvarics.h"

namespace ulvaric {

// ---- rule lists ----

RuleList::RuleList(std::vector<Rule> flat) {
  // This form keeps only the flat rules and leaves meta unfilled, so readers of metarules() check
  // is_nested() first.
  auto d = std::make_shared<Data>();
  d->flat = std::move(flat);
  d_ = std::move(d);
}

RuleList RuleList::nested(std::vector<std::vector<Rule>> metarules) {
  auto d = std::make_shared<Data>();
  d->nested = true;
  // The joined copy has to be made before the move below takes the metarules away. A rule held by
  // two metarules appears twice in it.
  for (const auto& m : metarules) d->flat.insert(d->flat.end(), m.begin(), m.end());
  d->meta = std::move(metarules);
  RuleList r;
  r.d_ = std::move(d);
  return r;
}

// Shape counts as well as content: {{a}, {b}} and {{a, b}} have the same flat() but are not equal.
// Order counts too.
bool RuleList::operator==(const RuleList& o) const {
  if (is_nested() != o.is_nested()) return false;
  if (!is_nested()) {
    auto a = flat(), b = o.flat();
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  auto a = metarules(), b = o.metarules();
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

namespace {

// Turns each rule but keeps the shape and the order, so a bit number from rule2bit still means the
// same metarule after a rotation.
template <class F>
RuleList rotate(const RuleList& rules, F&& turn) {
  auto turn_all = [&](std::span<const Rule> in) {
    std::vector<Rule> out;
    out.reserve(in.size());
    for (const Rule& r : in) out.push_back(turn(r));
    return out;
  };
  if (!rules.is_nested()) return RuleList(turn_all(rules.flat()));
  std::vector<std::vector<Rule>> meta;
  for (const auto& m : rules.metarules()) meta.push_back(turn_all(m));
  return RuleList::nested(std::move(meta));
}

}  // namespace

// A quarter turn about the y axis: (1,0,0) becomes (0,0,1). rotate_rules_left undoes it.
RuleList rotate_rules_right(const RuleList& rules) {
  return rotate(rules, [](const Rule& r) { return Rule(-r.z, r.y, r.x, r.name); });
}
RuleList rotate_rules_left(const RuleList& rules) {
  return rotate(rules, [](const Rule& r) { return Rule(r.z, r.y, -r.x, r.name); });
}
// A quarter turn about the z axis: (1,0,0) becomes (0,1,0). rotate_rules_up undoes it.
RuleList rotate_rules_down(const RuleList& rules) {
  return rotate(rules, [](const Rule& r) { return Rule(-r.y, r.x, r.z, r.name); });
}
RuleList rotate_rules_up(const RuleList& rules) {
  return rotate(rules, [](const Rule& r) { return Rule(r.y, -r.x, r.z, r.name); });
}

RuleList flattenrules(const RuleList& rules) {
  if (!rules.is_nested()) return rules;
  auto f = rules.flat();
  return RuleList(std::vector<Rule>(f.begin(), f.end()));
}

Rule invertRule(const Rule& r) {
  return Rule(-r.x, -r.y, -r.z);
}

// Bits count from 1, which leaves 0 free to mean that no metarule holds the link. A missing link
// or a flat list means the single channel 1, and the first metarule with a match wins.
int rule2bit(const std::optional<Rule>& link, const RuleList& rules) {
  if (!link || !rules.is_nested()) return 1;
  auto meta = rules.metarules();
  for (size_t i = 0; i < meta.size(); ++i)
    for (const Rule& r : meta[i])
      if (r == *link) return int(i) + 1;
  return 0;
}

std::optional<int> rule2metaindex(const Rule& rule, const RuleList& rules) {
  // rule2bit answers 1 for a flat list, which would pass for the first metarule, so flat lists are
  // turned away first.
  if (!rules.is_nested()) return std::nullopt;
  int bit = rule2bit(rule, rules);
  if (bit == 0) return std::nullopt;
  return bit;
}

std::optional<RuleList> rule2metaindex(const RuleList& rules) {
  if (!rules.is_nested()) return std::nullopt;
  return flattenrules(rules);
}

std::vector<Rule> rule2meta(const Rule& rule, const RuleList& rules) {
  if (rules.empty()) return {};
  // A flat list is one channel, so it is returned whole even if the rule is not in it.
  if (!rules.is_nested()) {
    auto f = rules.flat();
    return std::vector<Rule>(f.begin(), f.end());
  }
  int bit = rule2bit(rule, rules);
  // Without this check, bit 0 would wrap to a huge index in the lookup below.
  if (bit == 0) return {};
  return rules.metarules()[size_t(bit - 1)];
}

// ---- table forms ----

namespace {

std::optional<int32_t> whole(const engine::Value& v) {
  // The range is tested before the cast, since converting a double that doesn't fit into int32_t
  // is undefined. The test is symmetric, so -2147483648 is refused too.
  std::optional<double> d = v.to_number();
  if (!d || !std::isfinite(*d) || std::floor(*d) != *d || std::fabs(*d) > 2147483647.0)
    return std::nullopt;
  return int32_t(*d);
}

}  // namespace

engine::Value rule_to_value(const Rule& r) {
  engine::Value v = engine::Value::table();
  v.set("x", r.x);
  v.set("y", r.y);
  v.set("z", r.z);
  if (!r.name.empty()) v.set("name", r.name);
  return v;
}

std::optional<Rule> rule_from_value(const engine::Value& v) {
  if (!v.is_table()) return std::nullopt;
  auto x = whole(v["x"]), y = whole(v["y"]), z = whole(v["z"]);
  if (!x || !y || !z) return std::nullopt;
  const engine::Value& name = v["name"];
  // A name may be absent, but one of another type refuses the whole rule.
  if (!name.is_nil() && !name.is_string()) return std::nullopt;
  return Rule(*x, *y, *z, name.is_string() ? name.as_string() : "");
}

engine::Value rules_to_value(const RuleList& rules) {
  engine::Value list = engine::Value::table();
  if (!rules.is_nested()) {
    for (const Rule& r : rules.flat()) list.push_back(rule_to_value(r));
    return list;
  }
  for (const auto& m : rules.metarules()) {
    engine::Value meta = engine::Value::table();
    for (const Rule& r : m) meta.push_back(rule_to_value(r));
    list.push_back(std::move(meta));
  }
  return list;
}

std::optional<RuleList> rules_from_value(const engine::Value& v) {
  // count() differs from size() when the table has keys outside its list part, and such a table is
  // refused.
  if (!v.is_table() || v.count() != v.size()) return std::nullopt;
  const auto& items = v.array();
  auto read_flat = [](const engine::Value& list) -> std::optional<std::vector<Rule>> {
    if (!list.is_table() || list.count() != list.size()) return std::nullopt;
    std::vector<Rule> out;
    for (const engine::Value& e : list.array()) {
      std::optional<Rule> r = rule_from_value(e);
      if (!r) return std::nullopt;
      out.push_back(std::move(*r));
    }
    return out;
  };
  // A flat list is told by its first entry having an x.
  if (items.empty() || items[0].has("x")) {
    // An empty table also comes here and gives a flat list without rules.
    auto flat = read_flat(v);
    if (!flat) return std::nullopt;
    return RuleList(std::move(*flat));
  }
  std::vector<std::vector<Rule>> meta;
  for (const engine::Value& m : items) {
    // One bad metarule refuses the whole value; nothing is skipped.
    auto flat = read_flat(m);
    if (!flat) return std::nullopt;
    meta.push_back(std::move(*flat));
  }
  return RuleList::nested(std::move(meta));
}

engine::Value pos_to_value(engine::Pos p) {
  return rule_to_value(Rule(p));
}

std::optional<engine::Pos> pos_from_value(const engine::Value& v) {
  if (!v.is_table()) return std::nullopt;
  auto x = whole(v["x"]), y = whole(v["y"]), z = whole(v["z"]);
  if (!x || !y || !z) return std::nullopt;
  engine::Pos p{*x, *y, *z};
  if (!engine::in_map(p)) return std::nullopt;
  return p;
}

// ---- state numbers ----

std::string dec2bin(uint64_t n) {
  // The loop below would leave the text empty for zero.
  if (n == 0) return "0";
  std::string out;
  // The lowest bit is taken off and put in front each round: 5 gives "1", "01", "101". There are
  // no leading zeros.
  for (; n; n >>= 1) out.insert(out.begin(), char('0' + (n & 1)));
  return out;
}

int getstate(std::string_view name, const std::vector<std::string>& states) {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i] == name) return int(i) + 1;
  engine::Value printed = engine::Value::table();
  for (const std::string& s : states) printed.push_back(s);
  throw std::runtime_error(std::string(name) + " doesn't mention itself in " +
                           engine::serialize_inline(printed));
}

std::string getbinstate(std::string_view name, const std::vector<std::string>& states) {
  // Positions count from 1 but the binary text from 0, so the third state gives "10". getstate
  // throws for an unknown name, so the subtraction never starts from 0.
  return dec2bin(uint64_t(getstate(name, states) - 1));
}

bool get_bit(std::string_view bin, int m) {
  // A bit past the left end reads as 0, so short texts need no padding.
  if (m < 1 || size_t(m) > bin.size()) return false;
  return bin[bin.size() - size_t(m)] == '1';
}

std::string set_bit(std::string_view bin, int m, std::string_view value) {
  bool bit = get_bit(bin, m);
  // Past this point the bit is known to differ from value, so adding or subtracting the mask can't
  // carry or borrow.
  if (m < 1 || m > 63 || (value == "1") == bit || (value != "1" && value != "0"))
    return std::string(bin);
  uint64_t n = 0;
  for (char c : bin) n = (n << 1) | uint64_t(c == '1');
  uint64_t mask = uint64_t(1) << (m - 1);
  // For "101", bit 2 and "1", n is 5 and the mask 2, giving 7, "111". Leading zeros are lost here
  // but kept in the early return.
  return dec2bin(value == "1" ? n + mask : n - mask);
}

// ---- tables ----

engine::Value tablecopy(const engine::Value& v) {
  return v.deep_copy();
}

bool cmpAny(const engine::Value& a, const engine::Value& b) {
  return a.type() == b.type() && b.contains(a);
}

engine::Value mergetable(const engine::Value& source, const engine::Value& dest) {
  engine::Value out = dest.is_table() ? dest.deep_copy() : engine::Value::table();
  if (!source.is_table()) return out;
  const size_t n = source.size();
  for (const auto& [k, v] : source.entries()) {
    // Whole keys from 1 to n are the source's list part. They are appended further down; setting
    // them here as well would put them twice into an empty dest.
    bool list_entry = k.is_number() && k.as_number() >= 1 && k.as_number() <= double(n) &&
                      std::floor(k.as_number()) == k.as_number();
    if (!list_entry && !out.has(k)) out.set(k, v.deep_copy());
  }
  for (const engine::Value& v : source.array()) out.push_back(v.deep_copy());
  return out;
}

}  // namespace ulvaric
