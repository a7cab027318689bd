#pragma once
// Item stacks and item strings. Implemented in itemstack.cpp.
#include <map>
#include <string>
#include <string_view>

namespace engine {

class Registry;
struct ToolCapabilities;

// Key-value texts of an item (written books, loaded bows). Empty values are not kept.
class ItemMeta {
 public:
  std::string get_string(std::string_view key) const;  // "" when missing
  void set_string(const std::string& key, const std::string& value);
  long long get_int(std::string_view key) const;  // 0 when missing or malformed
  void set_int(const std::string& key, long long v);
  double get_float(std::string_view key) const;
  void set_float(const std::string& key, double v);
  bool contains(std::string_view key) const;
  bool empty() const { return fields_.empty(); }
  const std::map<std::string, std::string, std::less<>>& fields() const { return fields_; }
  // Compact text form used inside item strings; parse answers false on malformed text.
  std::string serialize() const;
  static bool parse(std::string_view text, ItemMeta& out);
  bool operator==(const ItemMeta&) const = default;

 private:
  std::map<std::string, std::string, std::less<>> fields_;
};

class ItemStack {
 public:
  ItemStack() = default;
  // Counts and wear are clamped to 0..65535; a count of 0 or an empty name is the empty stack.
  explicit ItemStack(std::string name, int count = 1, int wear = 0);

  // Strict parse of `name [count [wear ["metadata"]]]`; garbage gives the empty stack.
  static ItemStack parse(std::string_view itemstring);
  // The item string; "" for the empty stack.
  std::string to_string() const;

  const std::string& name() const { return name_; }
  int count() const { return count_; }
  int wear() const { return wear_; }
  const ItemMeta& meta() const { return meta_; }
  ItemMeta& meta() { return meta_; }
  bool empty() const { return count_ == 0 || name_.empty(); }

  void clear();
  // Renaming keeps an empty stack empty.
  void set_name(std::string name);
  void set_count(int count);  // clamped; 0 empties the stack
  void set_wear(int wear);    // clamped to 0..65535

  // Stack maximum from the registry; unknown items stack to 99; tools to 1.
  int stack_max(const Registry& reg) const;
  bool is_known(const Registry& reg) const;
  std::string description(const Registry& reg) const;
  // The item's capabilities, or the hand's when it has none.
  const ToolCapabilities& tool_capabilities(const Registry& reg) const;

  // Takes up to n items off this stack and answers them.
  ItemStack take(int n);
  // The stack that take(n) would answer, without changing this one.
  ItemStack peek(int n) const;
  // Adds `other` onto this stack (same item, wear and metadata, or this one empty) up to the
  // stack maximum; answers the leftover.
  ItemStack add(const ItemStack& other, const Registry& reg);
  bool fits(const ItemStack& other, const Registry& reg) const;
  // Adds wear; a stack whose wear passes 65535 breaks (becomes empty). Answers false if broken.
  bool add_wear(int amount);
  // Adds the wear of one use out of `uses` (65536 / uses); 0 uses adds none.
  bool add_wear_by_uses(int uses);

  bool operator==(const ItemStack&) const = default;

 private:
  std::string name_;
  int count_ = 0;
  int wear_ = 0;
  ItemMeta meta_;
};

}  // namespace engine
