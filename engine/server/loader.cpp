/*
 * Ties a world reference to a package name, which full_name passes to registration_name for the
 * prefix rule.
 */
#include "engine/server/loader.h"

#include "engine/content/registration.h"

namespace engine {

Loader::Loader(World& w, std::string package_name) : world_(w), package_(std::move(package_name)) {}

std::string Loader::full_name(std::string_view name) const {
  return registration_name(package_, name);
}

}  // namespace engine
