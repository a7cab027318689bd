/*
 * Implements Value, whose tables are shared between copies until one of them changes. set(),
 * push_back() and the writable operator[] reach the contents through mut_table(), which first
 * clones them if they have another owner; readers use them directly. Entries lie in two places, an
 * array for keys 1..n and a sorted map for the rest, and set() moves entries between the two so
 * that the array holds the longest run from 1. Nil entries that operator[] leaves in the map count
 * as absent.
 */
#include "engine/core/value.h"

#include <cmath>
#include <map>

namespace engine {

namespace {

// Key order: numbers ascending, then strings bytewise, then false, true.
int key_rank(ValueType t) {
  // Nil and tables share the last rank and compare as equal to each other; valid_key() keeps them
  // from being used as table keys.
  switch (t) {
    case ValueType::number:
      return 0;
    case ValueType::string:
      return 1;
    case ValueType::boolean:
      return 2;
    default:
      return 3;
  }
}

const Value& nil_value() {
  static const Value nil;
  return nil;
}

const std::string& empty_string() {
  static const std::string empty;
  return empty;
}

const std::vector<Value>& empty_array() {
  static const std::vector<Value> empty;
  return empty;
}

// The 1-based array index a key names, or 0.
size_t array_index(const Value& key) {
  if (!key.is_number()) return 0;
  double d = key.as_number();
  // Written as !(d >= 1) so that NaN fails too. Up to the limit, 2^53, every whole number is exact
  // in a double; 0, 2.5 and anything larger belong to the keyed part.
  if (!(d >= 1) || d > 9007199254740992.0 || d != std::floor(d)) return 0;
  return static_cast<size_t>(d);
}

bool valid_key(const Value& key) {
  if (key.is_nil() || key.is_table()) return false;
  // NaN compares false with everything and would break the order the map relies on.
  return !(key.is_number() && std::isnan(key.as_number()));
}

// -0 and 0 are one key.
Value normal_key(const Value& key) {
  // The map sees -0 and 0 as equal anyway, but would keep the sign of whichever came first.
  if (key.is_number() && key.as_number() == 0) return Value(0.0);
  return key;
}

}  // namespace

bool ValueKeyLess::operator()(const Value& a, const Value& b) const {
  int ra = key_rank(a.type()), rb = key_rank(b.type());
  if (ra != rb) return ra < rb;
  switch (a.type()) {
    case ValueType::number:
      return a.as_number() < b.as_number();
    case ValueType::string:
      return a.as_string() < b.as_string();
    case ValueType::boolean:
      return !a.as_bool() && b.as_bool();
    default:
      return false;
  }
}

struct Value::Table {
  std::vector<Value> array;                    // keys 1..n, never nil
  std::map<Value, Value, ValueKeyLess> keyed;  // never an integer key 1..n; nil values = absent
};

Value Value::table() {
  Value v;
  v.v_ = std::make_shared<Table>();
  return v;
}

Value Value::list(std::initializer_list<Value> items) {
  Value v = table();
  for (const Value& item : items) v.push_back(item);
  return v;
}

bool Value::as_bool() const {
  return is_bool() && std::get<bool>(v_);
}
double Value::as_number() const {
  return is_number() ? std::get<double>(v_) : 0.0;
}
const std::string& Value::as_string() const {
  return is_string() ? std::get<std::string>(v_) : empty_string();
}
std::optional<bool> Value::to_bool() const {
  if (!is_bool()) return std::nullopt;
  return std::get<bool>(v_);
}
std::optional<double> Value::to_number() const {
  if (!is_number()) return std::nullopt;
  return std::get<double>(v_);
}
std::optional<std::string> Value::to_string() const {
  if (!is_string()) return std::nullopt;
  return std::get<std::string>(v_);
}

// Replaces any non-table held, so callers let only nil and tables get this far.
Value::Table& Value::mut_table() {
  if (!is_table()) v_ = std::make_shared<Table>();
  auto& p = std::get<std::shared_ptr<Table>>(v_);
  // The clone is one level deep: nested tables stay shared and are cloned when they change
  // themselves.
  if (p.use_count() > 1) p = std::make_shared<Table>(*p);
  return *p;
}

const Value& Value::get(const Value& key) const {
  if (!is_table()) return nil_value();
  const Table& t = *std::get<std::shared_ptr<Table>>(v_);
  if (size_t i = array_index(key); i >= 1 && i <= t.array.size()) return t.array[i - 1];
  if (!valid_key(key)) return nil_value();
  auto it = t.keyed.find(normal_key(key));
  return it == t.keyed.end() ? nil_value() : it->second;
}

bool Value::set(const Value& raw_key, Value value) {
  // Both refusals come before mut_table(), so a rejected call neither turns nil into a table nor
  // clones shared contents.
  if (!is_table() && !is_nil()) return false;
  if (!valid_key(raw_key)) return false;
  Value key = normal_key(raw_key);
  Table& t = mut_table();
  size_t i = array_index(key);
  size_t n = t.array.size();
  if (i >= 1 && i <= n) {
    if (!value.is_nil()) {
      t.array[i - 1] = std::move(value);
      return true;
    }
    // A hole: the entries after it move to the keyed part.
    for (size_t j = i; j < n; ++j)
      t.keyed[Value(static_cast<double>(j + 1))] = std::move(t.array[j]);
    // With five entries, removing key 3 leaves keys 1 and 2 here and sends 4 and 5 to the keyed
    // part, so size() drops to 2.
    t.array.resize(i - 1);
    return true;
  }
  if (i == n + 1 && !value.is_nil()) {
    t.keyed.erase(key);
    t.array.push_back(std::move(value));
    // Pull following integer keys into the array part.
    while (true) {
      // Setting key 3 again after such a removal brings 4 and 5 back, and size() returns to 5.
      auto it = t.keyed.find(Value(static_cast<double>(t.array.size() + 1)));
      if (it == t.keyed.end()) break;
      bool nil = it->second.is_nil();
      if (!nil) t.array.push_back(std::move(it->second));
      t.keyed.erase(it);
      if (nil) break;
    }
    return true;
  }
  if (value.is_nil()) {
    t.keyed.erase(key);
  } else {
    t.keyed[key] = std::move(value);
  }
  return true;
}

const Value& Value::operator[](std::string_view key) const {
  return get(Value(key));
}

Value& Value::operator[](std::string_view key) {
  if (!is_table() && !is_nil()) {
    // A string or number has no fields: reads see nil and writes go nowhere, as with set().
    thread_local Value scratch;
    // Cleared on each call, since an earlier write may have left a value in it.
    scratch = Value();
    return scratch;
  }
  Table& t = mut_table();
  // Writes through this reference bypass mut_table(): once the table has been copied they would
  // show in both copies, so the reference must not be kept.
  return t.keyed[Value(key)];
}

// The new entry can close a gap before keys that wait in the keyed part, so size() may grow by
// more than one.
void Value::push_back(Value value) {
  if (!is_table() && !is_nil()) return;
  if (value.is_nil()) return;
  set(Value(static_cast<double>(size() + 1)), std::move(value));
}

size_t Value::size() const {
  return is_table() ? std::get<std::shared_ptr<Table>>(v_)->array.size() : 0;
}

size_t Value::count() const {
  if (!is_table()) return 0;
  const Table& t = *std::get<std::shared_ptr<Table>>(v_);
  size_t n = t.array.size();
  for (const auto& [k, v] : t.keyed) n += !v.is_nil();
  return n;
}

const std::vector<Value>& Value::array() const {
  return is_table() ? std::get<std::shared_ptr<Table>>(v_)->array : empty_array();
}

void Value::for_each(const std::function<void(const Value&, const Value&)>& fn) const {
  if (!is_table()) return;
  // Hold the contents so that a callback changing this value cannot pull them away.
  std::shared_ptr<Table> t = std::get<std::shared_ptr<Table>>(v_);
  // The second owner `t` makes a set() inside fn clone the table first, so the walk goes on over
  // the old entries and does not see the new ones.
  for (size_t i = 0; i < t->array.size(); ++i) fn(Value(static_cast<double>(i + 1)), t->array[i]);
  for (const auto& [k, v] : t->keyed) {
    if (!v.is_nil()) fn(k, v);
  }
}

std::vector<std::pair<Value, Value>> Value::entries() const {
  std::vector<std::pair<Value, Value>> out;
  for_each([&](const Value& k, const Value& v) { out.emplace_back(k, v); });
  return out;
}

std::vector<Value> Value::keys() const {
  std::vector<Value> out;
  for_each([&](const Value& k, const Value&) { out.push_back(k); });
  return out;
}

bool Value::equals(const Value& o) const {
  if (type() != o.type()) return false;
  switch (type()) {
    case ValueType::nil:
      return true;
    case ValueType::boolean:
      return as_bool() == o.as_bool();
    case ValueType::number: {
      double a = as_number(), b = o.as_number();
      return a == b || (std::isnan(a) && std::isnan(b));
    }
    case ValueType::string:
      return as_string() == o.as_string();
    case ValueType::table:
      break;
  }
  const auto& ta = std::get<std::shared_ptr<Table>>(v_);
  const auto& tb = std::get<std::shared_ptr<Table>>(o.v_);
  if (ta == tb) return true;
  // Because the array holds the longest run from 1, tables with equal contents cannot split their
  // entries differently.
  if (ta->array.size() != tb->array.size()) return false;
  for (size_t i = 0; i < ta->array.size(); ++i) {
    if (!ta->array[i].equals(tb->array[i])) return false;
  }
  // Both keyed maps are sorted the same way; skip nil entries on both sides.
  auto ia = ta->keyed.begin(), ib = tb->keyed.begin();
  while (true) {
    while (ia != ta->keyed.end() && ia->second.is_nil()) ++ia;
    while (ib != tb->keyed.end() && ib->second.is_nil()) ++ib;
    if (ia == ta->keyed.end() || ib == tb->keyed.end()) {
      return ia == ta->keyed.end() && ib == tb->keyed.end();
    }
    if (!ia->first.equals(ib->first) || !ia->second.equals(ib->second)) return false;
    ++ia;
    ++ib;
  }
}

// Keys must match, not just values: the list 1, 2, 3 contains the list 1, 2 but not the list 2, 3.
// An empty table is contained in any table.
bool Value::contains(const Value& o) const {
  if (!o.is_table() || !is_table()) return equals(o);
  bool all = true;
  o.for_each([&](const Value& k, const Value& v) {
    if (all && !get(k).contains(v)) all = false;
  });
  return all;
}

Value Value::deep_copy() const {
  if (!is_table()) return *this;
  const Table& t = *std::get<std::shared_ptr<Table>>(v_);
  Value out = table();
  Table& nt = *std::get<std::shared_ptr<Table>>(out.v_);
  nt.array.reserve(t.array.size());
  for (const Value& v : t.array) nt.array.push_back(v.deep_copy());
  for (const auto& [k, v] : t.keyed) {
    // Keys are never tables, so a plain copy of them shares nothing.
    if (!v.is_nil()) nt.keyed.emplace(k, v.deep_copy());
  }
  return out;
}

}  // namespace engine
