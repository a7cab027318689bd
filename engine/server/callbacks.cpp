/*
 * Tracks in the world whose code is running, through a borrowed name pointer that nested calls
 * swap in and hand back, and logs failures under a package name.
 */
#include "engine/server/callbacks.h"

#include "engine/core/log.h"
#include "engine/server/world_impl.h"

namespace engine {

const std::string* swap_current_package(World& w, const std::string* package) {
  const std::string* previous = w.impl().current_package;
  w.impl().current_package = package;
  return previous;
}

const std::string& current_package(const World& w) {
  static const std::string none;  // constant, shared by every world
  const std::string* p = w.impl().current_package;
  // With no package set this gives the empty name, so callers get a reference either way.
  return p ? *p : none;
}

void report_callback_error(World& w, std::string_view package, std::string_view what,
                           std::string_view message) {
  std::string line = "error in ";
  line += what;
  if (package.empty()) {
    line += " (engine)";
  } else {
    line += " of package '";
    line += package;
    line += "'";
  }
  line += ": ";
  line += message;
  w.log().error(line);
}

}  // namespace engine
