#pragma once
// engine::Value: the dynamic table of the game's data (nil, boolean, number, string, table)
// and its text form beginning with "return".
//
// Values have value semantics: copying a table is cheap (the contents are shared until one
// side changes, then copied), and a change never shows through another copy. A table keeps
// an array part 1..n without holes plus a keyed part; setting a key to nil removes it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

enum class ValueType { nil, boolean, number, string, table };

class Value {
 public:
  struct Table;

  Value() = default;
  Value(bool b) : v_(b) {}
  Value(double d) : v_(d) {}
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, double>)
      Value(T n)
      : v_(static_cast<double>(n)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}

  static Value table();
  // A table whose array part holds the given values in order (nils skipped).
  static Value list(std::initializer_list<Value> items);

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool is_nil() const { return type() == ValueType::nil; }
  bool is_bool() const { return type() == ValueType::boolean; }
  bool is_number() const { return type() == ValueType::number; }
  bool is_string() const { return type() == ValueType::string; }
  bool is_table() const { return type() == ValueType::table; }

  // The held value, or false / 0 / "" when the value is of another type.
  bool as_bool() const;
  double as_number() const;
  const std::string& as_string() const;
  // The held value only when the type matches.
  std::optional<bool> to_bool() const;
  std::optional<double> to_number() const;
  std::optional<std::string> to_string() const;
  // The game's truth: everything except nil and false.
  bool truthy() const { return !is_nil() && !(is_bool() && !std::get<bool>(v_)); }

  // ---- tables ----
  // nil when this is not a table or the key is absent.
  const Value& get(const Value& key) const;
  // Setting nil removes the key. A nil value becomes an empty table first; on any other
  // non-table, and for a nil or NaN key, nothing happens and the answer is false.
  bool set(const Value& key, Value value);
  bool erase(const Value& key) { return set(key, Value()); }
  bool has(const Value& key) const { return !get(key).is_nil(); }
  const Value& operator[](std::string_view key) const;
  // Inserts a nil entry when missing (a nil entry counts as absent everywhere); a nil value
  // becomes an empty table first. On a string, number or boolean it answers a scratch nil
  // whose writes go nowhere. The reference is valid until the table next changes or is
  // copied.
  Value& operator[](std::string_view key);
  // Appends to the array part (a nil value is ignored). A nil value becomes a table first.
  void push_back(Value value);
  // Length of the array part 1..n.
  std::size_t size() const;
  // Number of entries (array and keyed).
  std::size_t count() const;
  // The array part, element i holding key i + 1. Empty for non-tables.
  const std::vector<Value>& array() const;

  // Every entry in a fixed order: array part 1..n, then the keyed part by key (numbers
  // ascending, then strings bytewise, then false, true).
  void for_each(const std::function<void(const Value& key, const Value& value)>& fn) const;
  std::vector<std::pair<Value, Value>> entries() const;
  std::vector<Value> keys() const;

  // Content equality, recursive; NaN equals NaN here so that round trips compare equal.
  bool equals(const Value& o) const;
  bool operator==(const Value& o) const { return equals(o); }
  // This holds everything o holds, recursively (a non-table o must be equal).
  bool contains(const Value& o) const;
  // A copy sharing nothing with this one.
  Value deep_copy() const;

 private:
  Table& mut_table();
  std::variant<std::monostate, bool, double, std::string, std::shared_ptr<Table>> v_;
};

// The order of table keys (numbers ascending, strings bytewise, false, true), for maps
// keyed by values.
struct ValueKeyLess {
  bool operator()(const Value& a, const Value& b) const;
};

struct ParseLimits {
  std::size_t max_size = 16u << 20;  // bytes of input
  int max_depth = 64;                // nested tables
};

// The text form, e.g. `return {["age"] = 12.5, ["itemstring"] = "grundel:dirt 5"}`.
// Keyed entries sorted by key, the array part written positionally first; numbers in the
// shortest exact form, non-finite ones as 1/0, -1/0, 0/0; strings double-quoted with \ddd
// escapes for control bytes, so every byte string round-trips.
std::string serialize(const Value& v);
// The same without the leading "return ".
std::string serialize_inline(const Value& v);
// A data-only reader of that form (and of hand-written tables: `name = v`, single quotes,
// escapes, `;` separators, an optional leading `return`, `--` comments). Never evaluates
// anything; nullopt on malformed input or when a limit is passed.
std::optional<Value> deserialize(std::string_view text, const ParseLimits& limits = {});

// One `NAME = value` statement of an assignment file.
struct Assignment {
  std::string name;
  Value value;
  int line = 0;  // where the name stands, from 1
};
struct AssignmentList {
  std::vector<Assignment> pairs;  // in file order; empty when there is an error
  std::string error;              // "" when the whole text read; else "line N: what"
  bool ok() const { return error.empty(); }
};
// Reads a list of statements `NAME = value`, each value in the text form above (a table may
// span lines), optionally ended by `;`, with `--` comments between them. NAME is an identifier
// (letters, digits, "_"; not a keyword). Data only: nothing is evaluated; a name given twice
// is listed twice. The first error stops the reading.
AssignmentList parse_assignments(std::string_view text, const ParseLimits& limits = {});

}  // namespace engine
