#pragma once
// Node metadata: texts, whole numbers and reals kept as texts (missing reads 0 or ""), plus an
// inventory. Keys "formspec" (the stored window) and "infotext" (hover text) are the engine's.
// Implemented in metadata.cpp.
#include <map>
#include <string>
#include <string_view>

#include "engine/inventory/inventory.h"

namespace engine {

class NodeMeta {
 public:
  explicit NodeMeta(const Registry* reg = nullptr) : inv_(reg) {}
  // As for Inventory: a copy tells nobody; assigning into metadata keeps its owner and tells it.
  NodeMeta(const NodeMeta& o) : fields_(o.fields_), inv_(o.inv_) {}
  NodeMeta(NodeMeta&& o) noexcept : fields_(std::move(o.fields_)), inv_(std::move(o.inv_)) {}
  NodeMeta& operator=(const NodeMeta& o);
  NodeMeta& operator=(NodeMeta&& o) noexcept;

  // Every change of a field or of the inventory is noted here (the map block holding it).
  void set_change_mark(ChangeMark m) {
    mark_ = m;
    inv_.set_change_mark(m);
  }

  std::string get_string(std::string_view key) const;
  void set_string(const std::string& key, const std::string& value);  // "" removes the key
  long long get_int(std::string_view key) const;
  void set_int(const std::string& key, long long v);
  double get_float(std::string_view key) const;
  void set_float(const std::string& key, double v);
  bool contains(std::string_view key) const;
  const std::map<std::string, std::string, std::less<>>& fields() const { return fields_; }

  Inventory& inventory() { return inv_; }
  const Inventory& inventory() const { return inv_; }

  // Nothing stored and every list empty (such metadata is not saved).
  bool empty() const;
  void clear();

  // Saved form (fields and inventory lists); parse answers false on malformed data.
  std::string serialize() const;
  static bool parse(std::string_view data, NodeMeta& out);

  bool operator==(const NodeMeta& o) const { return fields_ == o.fields_ && inv_ == o.inv_; }

 private:
  std::map<std::string, std::string, std::less<>> fields_;
  Inventory inv_;
  ChangeMark mark_;
};

}  // namespace engine
