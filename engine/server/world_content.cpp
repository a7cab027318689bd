// The World's content facade: thin forwarders to the registry.
#include "engine/content/registry.h"
#include "engine/server/world_impl.h"

namespace engine {

// Answers the world's questions about nodes and items by passing each one to the registry in Impl,
// keeping no state of its own; make_node alone builds something, a Node from the id found for a
// name and the given state, with its remaining field left at its default.
const Registry& World::registry() const {
  return *impl().registry;
}
Registry& World::registry_mut() {
  return *impl().registry;
}

const NodeDef& World::def(content_t id) const {
  return impl().registry->node(id);
}

const NodeDef* World::node_def(std::string_view name) const {
  return impl().registry->node(name);
}

const ItemDef* World::item_def(std::string_view name) const {
  return impl().registry->item(name);
}

content_t World::content_id(std::string_view name) const {
  return impl().registry->id(name);
}

const std::string& World::node_name(content_t id) const {
  return impl().registry->name(id);
}

Node World::make_node(std::string_view name, uint8_t state) const {
  Node n;
  n.content = impl().registry->id(name);
  n.state = state;
  return n;
}

int World::item_group(std::string_view item_name, std::string_view group) const {
  return impl().registry->group(item_name, group);
}

}  // namespace engine
