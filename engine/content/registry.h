#pragma once
// The registry of items and nodes: definitions by name, aliases, dense content ids for nodes,
// the registration chain and the craft recipes. Filled while packages load, then frozen.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/defs.h"
#include "engine/content/load_error.h"
#include "engine/content/node.h"
#include "engine/content/registration.h"

namespace engine {

class Random;

class Registry {
 public:
  // Holds the built-ins: nodes "air" (id 0), "ignore" (id 1), "unknown" (id 2) and the hand "".
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Registration, through the wrapper chain. Names are full names (see registration_name);
  // the hand "" is an item name too. Registering a name again replaces the earlier definition
  // and keeps its content id. A def of type node given to register_item becomes a node.
  // Throws LoadError once frozen, for a bad name, or when content ids run out.
  void register_item(std::string full_name, ItemDef def);
  void register_node(std::string full_name, NodeDef def);
  // The target may be registered later; a real registration of `from` wins over the alias.
  void register_alias(std::string from, std::string to);
  // Changes a definition in place (aliases resolved); false when there is none. A node's
  // override_item sees the node's definition as an ItemDef.
  bool override_item(std::string_view name, const std::function<void(ItemDef&)>& fn);
  bool override_node(std::string_view name, const std::function<void(NodeDef&)>& fn);
  // A wrapper applies to every registration after it; the newest runs first.
  void wrap_items(ItemRegWrapper w);
  void wrap_recipes(RecipeRegWrapper w);
  // Through the recipe chain into crafts().
  void register_craft(CraftRecipe r);
  int clear_craft_by_output(std::string_view output, CraftMethod method = CraftMethod::normal);

  void freeze() { frozen_ = true; }
  bool frozen() const { return frozen_; }

  // The registered name behind an alias (one step); the name itself otherwise.
  std::string resolve(std::string_view name) const;
  bool is_alias(std::string_view name) const;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using AliasMap = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;
  const AliasMap& aliases() const { return aliases_; }

  // Any item (nodes included), aliases resolved; nullptr when none.
  const ItemDef* item(std::string_view name) const;
  const NodeDef* node(std::string_view name) const;
  // Dense table, never null: out-of-range ids answer the "unknown" def.
  const NodeDef& node(content_t id) const {
    return id < nodes_.size() ? *nodes_[id] : *nodes_[CONTENT_UNKNOWN];
  }
  // Aliases resolved; a name kept by intern_unknown answers its own id; CONTENT_UNKNOWN when
  // not a node.
  content_t id(std::string_view name) const;
  // The name stored in the map for an id ("unknown" for ids out of range).
  const std::string& name(content_t id) const {
    return id < names_.size() ? names_[id] : names_[CONTENT_UNKNOWN];
  }
  size_t node_count() const { return nodes_.size(); }

  // Map loading: a saved name that nothing registers gets an id of its own that behaves like
  // "unknown" but keeps the saved name. Idempotent; registered names answer their id. Allowed
  // after freeze. CONTENT_UNKNOWN when ids run out or the name is empty.
  content_t intern_unknown(std::string_view saved_name);
  bool is_unknown(content_t id) const;

  int group(std::string_view item_name, std::string_view group) const;  // 0 when absent
  // Items, nodes and tools registered by packages, in the order first registered (built-ins
  // and the hand are not listed).
  const std::vector<std::string>& registration_order() const { return order_; }

  // The hand's capabilities (an empty set until the game registers the hand with some).
  const ToolCapabilities& hand_capabilities() const;

  CraftRegistry& crafts() { return crafts_; }
  const CraftRegistry& crafts() const { return crafts_; }

 private:
  using NameMap = std::unordered_map<std::string, ItemDef*, Hash, std::equal_to<>>;

  void check_open(std::string_view what) const;
  void run_item_chain(size_t depth, std::string name, ItemDef* item, NodeDef* node);
  void run_recipe_chain(size_t depth, CraftRecipe& r);
  void store_item(std::string name, ItemDef def);
  void store_node(std::string name, NodeDef def);
  content_t new_id(std::string name, std::unique_ptr<NodeDef> def);
  void note_order(const std::string& name);
  const ItemDef* find_exact(std::string_view name) const;
  std::optional<content_t> find_id(std::string_view name) const;

  std::vector<std::unique_ptr<NodeDef>> nodes_;  // by content id
  std::vector<std::string> names_;               // by content id
  std::vector<bool> unknown_;                    // by content id: interned placeholders
  std::vector<std::unique_ptr<ItemDef>> plain_items_;
  NameMap items_;  // every registered name -> its def (nodes point into nodes_)
  std::unordered_map<std::string, content_t, Hash, std::equal_to<>> ids_;
  AliasMap aliases_;
  std::vector<std::string> order_;
  std::vector<ItemRegWrapper> item_wrappers_;
  std::vector<RecipeRegWrapper> recipe_wrappers_;
  ToolCapabilities no_caps_;
  CraftRegistry crafts_;
  bool frozen_ = false;
};

// The built-in nodes "air", "ignore" and "unknown" (names resolved): contents of the map, never
// items that a recipe takes or a player is given.
inline bool is_builtin_content(std::string_view name) {
  return name == "air" || name == "ignore" || name == "unknown";
}

// What digging a node with the named tool gives: the node itself when its drop is unset,
// nothing for "", the item string, or the table's entries (each tried with its rarity, kept
// only when the tool matches, at most max_items of them).
std::vector<ItemStack> drops_of(const Registry& reg, const NodeDef& def, std::string_view tool_name,
                                Random& rng);

}  // namespace engine
