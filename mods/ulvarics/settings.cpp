// The settings reader: "ulvaric." + name, typed by the default.
#include "engine/core/settings.h"

#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

namespace {

// Looks up each setting under a prefixed key and falls back to the caller's default, whose type
// picks the overload. The overload taking a table value only dispatches to the typed ones, and the
// number reader alone touches the per-world state.
std::string key_of(std::string_view name) {
  return "ulvaric." + std::string(name);
}

}  // namespace

bool setting(engine::World& w, std::string_view name, bool def) {
  return w.settings().get_bool(key_of(name)).value_or(def);
}

double setting(engine::World& w, std::string_view name, double def) {
  const std::string key = key_of(name);
  if (std::optional<double> v = w.settings().get_number(key)) return *v;
  // An empty number result covers both an unset key and unreadable text; this raw lookup tells
  // them apart, so an unset key stays silent.
  if (w.settings().get(key)) {
    // Set, but no finite number: the callers need one.
    State& st = state_of(w);
    // The insert succeeds only the first time, so repeated reads log once per world.
    if (st.warned_settings.insert(key).second)
      w.log().warning("setting " + key + " is not a number; using " +
                      engine::number_to_string(def));
  }
  return def;
}

std::string setting(engine::World& w, std::string_view name, std::string_view def) {
  return w.settings().get(key_of(name)).value_or(std::string(def));
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion.
std::string setting(engine::World& w, std::string_view name, const char* def) {
  return setting(w, name, std::string_view(def));
}

engine::Value setting(engine::World& w, std::string_view name, const engine::Value& def) {
  switch (def.type()) {
    case engine::ValueType::boolean:
      return setting(w, name, def.as_bool());
    case engine::ValueType::number:
      return setting(w, name, def.as_number());
    case engine::ValueType::string:
      return setting(w, name, std::string_view(def.as_string()));
    default:
      return {};
  }
}

void load_settings(engine::Loader& l) {
  (void)state_of(l.world());
}

}  // namespace ulvaric
