/*
 * Keeps definitions in owning vectors and finds them through name maps: nodes_ is indexed by
 * content id, plain_items_ holds the other items, and items_ points into both. A registration
 * checks that loading is still open, passes through the wrappers from newest to oldest, and ends
 * in store_item, store_node or the recipe registry. Stored definitions are overwritten in place or
 * kept allocated, so ids do not move and pointers from earlier lookups stay valid. Name lookups
 * prefer a registered name over an alias and follow one alias step. After the freeze,
 * intern_unknown can still add placeholder nodes for saved names.
 */
#include "engine/content/registry.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {

// Ids run from 0 to 65535, so 65536 nodes fit. The sum is done in size_t because the count itself
// does not fit in content_t.
constexpr size_t kMaxContentIds = size_t(std::numeric_limits<content_t>::max()) + 1;

// Stored names end up in item strings: no blanks, quotes or control characters.
bool storable_name(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '.' || c == '-';
  });
}

NodeDef builtin_air() {
  NodeDef d;
  d.description = "Air";
  d.drawtype = "airlike";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.pointable = false;
  d.diggable = false;
  d.buildable_to = true;
  d.floodable = true;
  d.is_ground_content = false;
  d.drop.item = "";
  d.groups["not_in_creative_inventory"] = 1;
  return d;
}

NodeDef builtin_ignore() {
  NodeDef d;
  d.description = "Ignore";
  d.drawtype = "airlike";
  d.walkable = false;
  d.pointable = false;
  d.diggable = false;
  d.buildable_to = false;
  d.is_ground_content = false;
  d.drop.item = "";
  d.groups["not_in_creative_inventory"] = 1;
  return d;
}

NodeDef builtin_unknown() {
  NodeDef d;
  d.description = "Unknown Node";
  d.walkable = true;
  d.pointable = true;
  d.diggable = true;
  // Caves and dungeons must not carve away what a missing package left behind.
  d.is_ground_content = false;
  d.drop.item = "";
  d.groups["not_in_creative_inventory"] = 1;
  return d;
}

}  // namespace

Registry::Registry() : crafts_(*this) {
  // The order matters: new_id hands out the current table size, so these three calls yield 0, 1
  // and 2, matching CONTENT_AIR, CONTENT_IGNORE and CONTENT_UNKNOWN. They call the store functions
  // directly, as no wrapper can exist yet.
  store_node("air", builtin_air());
  store_node("ignore", builtin_ignore());
  store_node("unknown", builtin_unknown());
  ItemDef hand;
  hand.type = ItemType::none;
  store_item("", std::move(hand));
  order_.clear();  // built-ins are not listed
}

Registry::~Registry() = default;

void Registry::check_open(std::string_view what) const {
  if (frozen_)
    throw LoadError(std::string(what) + " after loading has finished; register while loading");
}

// ---- registration chain ----

void Registry::register_item(std::string full_name, ItemDef def) {
  check_open("Item registration");
  if (def.type == ItemType::node) {
    NodeDef n;
    // Moves the shared ItemDef part across; the fields that NodeDef adds keep their defaults.
    static_cast<ItemDef&>(n) = std::move(def);
    register_node(std::move(full_name), std::move(n));
    return;
  }
  run_item_chain(item_wrappers_.size(), std::move(full_name), &def, nullptr);
}

void Registry::register_node(std::string full_name, NodeDef def) {
  check_open("Node registration");
  if (full_name.empty()) throw LoadError("A node cannot have the empty name");
  def.type = ItemType::node;
  run_item_chain(item_wrappers_.size(), std::move(full_name), nullptr, &def);
}

// depth is the number of wrappers still to run. With two installed, the calls go depth 2 (index 1,
// the newest), depth 1 (index 0), then depth 0, which stores. The item and node pointers refer to
// the caller's local definition, so a wrapper's edits reach the store step, and a wrapper must not
// keep the pointers or call next after the registration has returned.
void Registry::run_item_chain(size_t depth, std::string name, ItemDef* item, NodeDef* node) {
  if (depth == 0) {
    if (node)
      store_node(std::move(name), *node);
    else if (item)
      store_item(std::move(name), *item);
    return;
  }
  // A copy: the wrapper may install further wrappers while it runs.
  ItemRegWrapper w = item_wrappers_[depth - 1];
  // Continuing from the captured depth rather than the vector's current size keeps a wrapper
  // installed during this run out of the current registration.
  w(std::move(name), item, node, [this, depth](std::string n, ItemDef* i, NodeDef* nd) {
    run_item_chain(depth - 1, std::move(n), i, nd);
  });
}

void Registry::run_recipe_chain(size_t depth, CraftRecipe& r) {
  if (depth == 0) {
    crafts_.add(r);
    return;
  }
  RecipeRegWrapper w = recipe_wrappers_[depth - 1];
  w(r, [this, depth](CraftRecipe& rr) { run_recipe_chain(depth - 1, rr); });
}

void Registry::wrap_items(ItemRegWrapper w) {
  check_open("Wrapping item registration");
  // An empty function is ignored, since calling it later from the chain would throw
  // std::bad_function_call.
  if (w) item_wrappers_.push_back(std::move(w));
}

void Registry::wrap_recipes(RecipeRegWrapper w) {
  check_open("Wrapping recipe registration");
  if (w) recipe_wrappers_.push_back(std::move(w));
}

void Registry::register_craft(CraftRecipe r) {
  check_open("Recipe registration");
  run_recipe_chain(recipe_wrappers_.size(), r);
}

int Registry::clear_craft_by_output(std::string_view output, CraftMethod method) {
  check_open("Clearing recipes");
  return crafts_.remove_by_output(output, method);
}

// ---- storage ----

void Registry::note_order(const std::string& name) {
  if (!name.empty()) order_.push_back(name);
}

// Appends to the three id-indexed tables together, so that one id is a valid index in each. The
// caller must have checked kMaxContentIds first, or the cast would wrap 65536 to 0, and the name
// must not be in ids_ yet.
content_t Registry::new_id(std::string name, std::unique_ptr<NodeDef> def) {
  const auto id = content_t(nodes_.size());
  nodes_.push_back(std::move(def));
  names_.push_back(name);
  unknown_.push_back(false);
  ids_.emplace(std::move(name), id);
  return id;
}

void Registry::store_item(std::string name, ItemDef def) {
  if (def.type == ItemType::node) {
    NodeDef n;
    static_cast<ItemDef&>(n) = std::move(def);
    store_node(std::move(name), std::move(n));
    return;
  }
  if (!storable_name(name)) throw LoadError("Invalid item name \"" + name + "\"");
  def.name = name;
  // A tool stacks alone unless its definition asks for another maximum.
  if (def.type == ItemType::tool && def.stack_max == ItemDef{}.stack_max) def.stack_max = 1;
  crafts_.invalidate();
  auto it = items_.find(name);
  if (it != items_.end()) {
    auto id_it = ids_.find(name);
    // Without an id the earlier definition is a plain item, so it is overwritten where it lies and
    // pointers to it see the new contents.
    if (id_it == ids_.end()) {
      *it->second = std::move(def);
      return;
    }
    // A node becomes a plain item: its id stays in the table as a placeholder, so that map
    // cells holding it keep their name.
    const content_t id = id_it->second;
    NodeDef placeholder = *nodes_[CONTENT_UNKNOWN];
    placeholder.name = name;
    *nodes_[id] = std::move(placeholder);
    // With this flag set, node(name) answers null while id(name) still answers the old id.
    unknown_[id] = true;
    plain_items_.push_back(std::make_unique<ItemDef>(std::move(def)));
    it->second = plain_items_.back().get();
    return;
  }
  plain_items_.push_back(std::make_unique<ItemDef>(std::move(def)));
  items_.emplace(name, plain_items_.back().get());
  note_order(name);
}

void Registry::store_node(std::string name, NodeDef def) {
  if (name.empty() || !storable_name(name)) throw LoadError("Invalid node name \"" + name + "\"");
  def.name = name;
  def.type = ItemType::node;
  crafts_.invalidate();
  auto id_it = ids_.find(name);
  if (id_it != ids_.end()) {
    // The name has an id either from an earlier node or from a placeholder. Reusing it turns map
    // cells that hold the id into the new node, and clearing the flag makes node(name) find it
    // again.
    const content_t id = id_it->second;
    *nodes_[id] = std::move(def);
    unknown_[id] = false;
    // A placeholder made by intern_unknown is in ids_ but not in items_. Such a name counts as
    // inserted here and is listed as a first registration, whereas a replaced node or item keeps
    // its earlier place in the order.
    auto [it, inserted] = items_.insert_or_assign(name, nodes_[id].get());
    if (inserted) note_order(name);
    return;
  }
  if (nodes_.size() >= kMaxContentIds)
    throw LoadError("Too many node types: no content id left for \"" + name + "\"");
  // Must be read before items_ is updated below, since afterwards the name is present in either
  // case.
  const bool known_item = items_.count(name) > 0;
  const content_t id = new_id(name, std::make_unique<NodeDef>(std::move(def)));
  // A plain item of that name is replaced; its old def stays allocated for stale pointers.
  items_.insert_or_assign(name, nodes_[id].get());
  if (!known_item) note_order(name);
}

void Registry::register_alias(std::string from, std::string to) {
  check_open("Alias registration");
  if (from.empty() || from == to) return;
  aliases_.insert_or_assign(std::move(from), std::move(to));
  crafts_.invalidate();
}

bool Registry::override_item(std::string_view name, const std::function<void(ItemDef&)>& fn) {
  check_open("Overriding an item");
  // The lookup returns a const pointer, but the definitions themselves are not const objects, so
  // they may be edited through the cast.
  auto* def = const_cast<ItemDef*>(item(name));
  if (!def || !fn) return false;
  // Saved before the callback, which has free access to the definition. The name has to keep
  // matching the key in items_, and it may differ from the argument when that was an alias.
  const std::string keep_name = def->name;
  const ItemType keep_type = def->type;
  fn(*def);
  def->name = keep_name;
  // The kind decides where the def lives: a node stays a node, a plain item stays plain.
  if ((keep_type == ItemType::node) != (def->type == ItemType::node)) def->type = keep_type;
  crafts_.invalidate();
  return true;
}

bool Registry::override_node(std::string_view name, const std::function<void(NodeDef&)>& fn) {
  check_open("Overriding a node");
  auto* def = const_cast<NodeDef*>(node(name));
  if (!def || !fn) return false;
  const std::string keep_name = def->name;
  fn(*def);
  def->name = keep_name;
  def->type = ItemType::node;
  crafts_.invalidate();
  return true;
}

// ---- lookups ----

const ItemDef* Registry::find_exact(std::string_view name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

// One step means that with aliases a to b and b to c, resolving a gives b, not c. The result need
// not be registered.
std::string Registry::resolve(std::string_view name) const {
  if (find_exact(name)) return std::string(name);
  auto a = aliases_.find(name);
  return a == aliases_.end() ? std::string(name) : a->second;
}

bool Registry::is_alias(std::string_view name) const {
  return !find_exact(name) && aliases_.find(name) != aliases_.end();
}

const ItemDef* Registry::item(std::string_view name) const {
  if (const ItemDef* d = find_exact(name)) return d;
  auto a = aliases_.find(name);
  return a == aliases_.end() ? nullptr : find_exact(a->second);
}

// ids_ comes first and also holds placeholders, so an interned name answers its own id even if an
// alias of the same name exists.
std::optional<content_t> Registry::find_id(std::string_view name) const {
  auto it = ids_.find(name);
  if (it != ids_.end()) return it->second;
  if (find_exact(name)) return std::nullopt;  // a plain item wins over an alias
  auto a = aliases_.find(name);
  if (a == aliases_.end()) return std::nullopt;
  auto t = ids_.find(a->second);
  if (t == ids_.end()) return std::nullopt;
  return t->second;
}

// The built-in "unknown" does not have its flag set, so asking for it by name does find its
// definition; is_unknown tests that id separately.
const NodeDef* Registry::node(std::string_view name) const {
  auto i = find_id(name);
  return i && !unknown_[*i] ? nodes_[*i].get() : nullptr;
}

content_t Registry::id(std::string_view name) const {
  return find_id(name).value_or(CONTENT_UNKNOWN);
}

// A saved name that is now a plain item has no node id, so it gets a placeholder too. items_ is
// left untouched, and item lookups for that name answer as before.
content_t Registry::intern_unknown(std::string_view saved_name) {
  if (saved_name.empty()) return CONTENT_UNKNOWN;
  auto it = ids_.find(saved_name);
  if (it != ids_.end()) return it->second;
  if (auto i = find_id(saved_name)) return *i;  // an alias of a node
  if (nodes_.size() >= kMaxContentIds) return CONTENT_UNKNOWN;
  auto def = std::make_unique<NodeDef>(*nodes_[CONTENT_UNKNOWN]);
  def->name = std::string(saved_name);
  const content_t id = new_id(std::string(saved_name), std::move(def));
  // new_id pushes false for the new id, so the flag can be set only after that call.
  unknown_[id] = true;
  return id;
}

bool Registry::is_unknown(content_t id) const {
  return id >= nodes_.size() || id == CONTENT_UNKNOWN || unknown_[id];
}

int Registry::group(std::string_view item_name, std::string_view group) const {
  const ItemDef* d = item(item_name);
  return d ? group_of(d->groups, group) : 0;
}

// The hand is found by its exact name, without aliases. The fallback is a member, so the returned
// reference stays valid as long as the registry.
const ToolCapabilities& Registry::hand_capabilities() const {
  const ItemDef* hand = find_exact("");
  return hand && hand->tool_capabilities ? *hand->tool_capabilities : no_caps_;
}

}  // namespace engine
