// The Loader's registrations of items, nodes, aliases and recipes: forwarders to the registry,
// refused once loading has finished.
#include "engine/content/registry.h"
#include "engine/server/loader.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Gate for the registrations below: throws LoadError once the world's loading flag is off,
// otherwise hands out its registry. The text in what opens the message, as in "node 'lily'
// registered after load".
Registry& open_registry(World& w, std::string_view what) {
  if (!w.impl().loading) throw LoadError(std::string(what) + " after load");
  return *w.impl().registry;
}

}  // namespace

// A late call with an empty name is reported as late, because the loading check runs first.
void Loader::register_node(std::string name, NodeDef def) {
  Registry& reg = open_registry(world_, "node '" + name + "' registered");
  if (name.empty()) throw LoadError("a node needs a name");
  // Overwrites whatever type the caller left in def, so calling this method is what decides the
  // kind.
  def.type = ItemType::node;
  reg.register_node(full_name(name), std::move(def));
}

void Loader::register_craftitem(std::string name, ItemDef def) {
  Registry& reg = open_registry(world_, "craft item '" + name + "' registered");
  def.type = ItemType::craft;
  reg.register_item(full_name(name), std::move(def));
}

void Loader::register_tool(std::string name, ItemDef def) {
  Registry& reg = open_registry(world_, "tool '" + name + "' registered");
  def.type = ItemType::tool;
  reg.register_item(full_name(name), std::move(def));
}

// Unlike the three above, this keeps the caller's def.type, so the empty-name rule for nodes has
// to be repeated here.
void Loader::register_item(std::string name, ItemDef def) {
  Registry& reg = open_registry(world_, "item '" + name + "' registered");
  if (def.type == ItemType::node && name.empty()) throw LoadError("a node needs a name");
  reg.register_item(full_name(name), std::move(def));
}

void Loader::register_alias(std::string from, std::string to) {
  Registry& reg = open_registry(world_, "alias '" + from + "' registered");
  // Alias names are kept as given: old names ("bucket") and generator names need no prefix.
  if (from.empty() || to.empty()) throw LoadError("an alias needs both names");
  reg.register_alias(std::move(from), std::move(to));
}

// The name goes to the registry as given, without full_name, so the package's own prefix is not
// required here.
bool Loader::override_item(std::string_view name, const std::function<void(ItemDef&)>& fn) {
  return open_registry(world_, "item '" + std::string(name) + "' overridden")
      .override_item(name, fn);
}

bool Loader::override_node(std::string_view name, const std::function<void(NodeDef&)>& fn) {
  return open_registry(world_, "node '" + std::string(name) + "' overridden")
      .override_node(name, fn);
}

void Loader::wrap_item_registration(ItemRegWrapper w) {
  open_registry(world_, "item registration wrapped").wrap_items(std::move(w));
}

void Loader::wrap_recipe_registration(RecipeRegWrapper w) {
  open_registry(world_, "recipe registration wrapped").wrap_recipes(std::move(w));
}

// Only the loading state is checked here; the recipe is moved on to the registry unchanged.
void Loader::register_craft(CraftRecipe r) {
  open_registry(world_, "recipe registered").register_craft(std::move(r));
}

int Loader::clear_craft_by_output(std::string_view output, std::string_view method) {
  Registry& reg = open_registry(world_, "recipes cleared");
  auto m = parse_craft_method(method);
  // Thrown before the registry is asked to clear anything, so a misspelt method removes no recipes
  // and *m below holds a value.
  if (!m) throw LoadError("unknown craft method '" + std::string(method) + "'");
  return reg.clear_craft_by_output(output, *m);
}

}  // namespace engine
