/*
 * Maps the name a package writes to a full "namespace:thing" name, or throws LoadError quoting the
 * package and the name as written. An empty name passes straight through. A leading ":" skips the
 * comparison with the package's own namespace, a bare name gets the package put in front, and a
 * name that already has a prefix must carry the package's own. Each non-empty result has passed
 * check_full.
 */
#include "engine/content/registration.h"

#include <algorithm>

#include "engine/content/load_error.h"

namespace engine {

bool valid_name_part(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

namespace {

[[noreturn]] void bad_name(std::string_view package, std::string_view name, const char* why) {
  throw LoadError("Name \"" + std::string(name) + "\" registered by package \"" +
                  std::string(package) + "\" " + why);
}

void check_full(std::string_view package, std::string_view original, std::string_view full) {
  auto colon = full.find(':');
  if (colon == std::string_view::npos)
    bad_name(package, original, "lacks a namespace (\"other:thing\" after the leading \":\")");
  // The split is at the first colon, so "pkg:two:colons" gives the second part "two:colons", whose
  // own colon fails the character test.
  if (!valid_name_part(full.substr(0, colon)) || !valid_name_part(full.substr(colon + 1)))
    bad_name(package, original, "contains characters other than [a-zA-Z0-9_] or an empty part");
}

}  // namespace

std::string registration_name(std::string_view package, std::string_view name) {
  if (name.empty()) return "";  // the hand
  if (name.front() == ':') {
    std::string_view full = name.substr(1);
    check_full(package, name, full);
    return std::string(full);
  }
  auto colon = name.find(':');
  if (colon == std::string_view::npos) {
    if (!valid_name_part(name))
      bad_name(package, name, "contains characters other than [a-zA-Z0-9_]");
    std::string full = std::string(package) + ':' + std::string(name);
    // The bare name has already passed, so this catches a package whose own name is not a valid
    // part.
    check_full(package, name, full);
    return full;
  }
  if (name.substr(0, colon) != package)
    bad_name(package, name,
             ("does not follow naming conventions: \"" + std::string(package) +
              ":\" or \":\" prefix required")
                 .c_str());
  check_full(package, name, name);
  return std::string(name);
}

}  // namespace engine
