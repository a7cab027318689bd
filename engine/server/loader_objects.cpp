// The Loader's entity registrations.
#include "engine/objects/objects.h"
#include "engine/server/loader.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Removes one leading colon at most. The result is a view into the caller's string, so that string
// must outlive it.
std::string_view strip_colon(std::string_view s) {
  return !s.empty() && s.front() == ':' ? s.substr(1) : s;
}

}  // namespace

void Loader::register_entity(std::string name, EntityTypeDef def) {
  if (!world_.impl().loading) throw LoadError("entity '" + name + "' registered after load");
  if (!def.factory) throw LoadError("entity '" + name + "' has no factory");
  // The tests show what full_name yields: "pebble" from package "pebbles" is registered as
  // "pebbles:pebble", and ":elsewhere:other" as "elsewhere:other".
  world_.impl().objects->register_entity_type(full_name(name), std::move(def), package_);
}

void Loader::register_entity_alias(std::string from, std::string to) {
  if (!world_.impl().loading) throw LoadError("entity alias '" + from + "' registered after load");
  // No package prefix is added here, so both names must be given in full. A lone ":" becomes empty
  // and is refused below.
  std::string_view f = strip_colon(from), t = strip_colon(to);
  if (f.empty() || t.empty()) throw LoadError("entity alias with an empty name");
  world_.impl().objects->register_entity_alias(std::string(f), std::string(t));
}

}  // namespace engine
