/*
 * Gates the registration of food content: a module's function runs only if the module is not
 * disabled and, for a fallback, if nothing registered so far carries its ingredient group.
 * support() tags another package's items with that group and, through disable(), switches off the
 * matching fallback. All of this goes through the world's State, so order matters: support() and
 * disable() affect only modules started later. While a module runs, its name and a set for its
 * registered names stand in State.
 */
#include <string>

#include "engine/content/load_error.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "mods/sorvid/sorvid.h"

namespace sorvid {

namespace {

void debug_line(engine::World& w, const std::string& text) {
  if (state(w).debug) w.log().print("[Sorvid Debug] " + text);
}

bool ingredient_provided(const engine::World& w, const std::string& ingredient) {
  const engine::Registry& reg = w.registry();
  const std::string group = "sorvid_" + ingredient;
  // Only names registered so far are seen, so a package that loads later cannot stop the fallback.
  // A group value of 0 counts as not provided.
  for (const std::string& name : reg.registration_order())
    if (reg.group(name, group) > 0) return true;
  return false;
}

// Clears the module marks however the module's function ends.
struct ModuleRun {
  State& st;
  ModuleRun(State& s, const std::string& name) : st(s) {
    st._cur_module = name;
    st._reg_items.emplace();
  }
  ~ModuleRun() {
    st._cur_module.reset();
    st._reg_items.reset();
  }
  ModuleRun(const ModuleRun&) = delete;
  ModuleRun& operator=(const ModuleRun&) = delete;
};

}  // namespace

void module(engine::Loader& l, const std::string& name,
            const std::function<void(engine::Loader&)>& fn, bool fallback) {
  engine::World& w = l.world();
  State& st = state(w);
  // The registration marks belong to one module at a time.
  if (st._cur_module)
    throw engine::LoadError("[Sorvid Error] sorvid.module - module '" + name +
                            "' started inside module '" + *st._cur_module + "'");
  if (st.disabled_modules.count(name)) return;
  if (fallback) {
    if (ingredient_provided(w, name)) return;
    // Unset does not equal true, so only an explicit true stops here; unset and false both let the
    // fallback run.
    if (st.disable_fallbacks == true) {
      w.log().print("Warning: Fallbacks are disabled, and no item for " + name + " registered!");
      return;
    }
    debug_line(w, "Registering " + name + " fallback definition");
  } else {
    debug_line(w, "Module " + name);
  }
  // Built after the early returns, so a skipped module sets no marks. The destructor clears them
  // even when fn throws.
  ModuleRun run(st, name);
  if (fn) fn(l);
}

void support(engine::Loader& l, const std::vector<std::string>& ingredients,
             const std::vector<std::string>& items) {
  engine::World& w = l.world();
  for (const std::string& ingredient : ingredients) {
    for (const std::string& item : items) {
      const auto colon = item.find(':');
      if (colon == std::string::npos || colon == 0)
        throw engine::LoadError("[Sorvid Error] sorvid.support - error in item name ('" + item +
                                "')");
      const std::string package = item.substr(0, colon);
      if (!w.package_present(package)) {
        debug_line(w, "Mod '" + package + "' is not installed");
        continue;
      }
      if (!w.registry().item(item)) {
        w.log().print("[Sorvid Warning] Item '" + item + "' not found");
        continue;
      }
      // Reached only once the item is known to exist, so an absent package or item leaves the
      // fallback enabled. Repeating it for further items changes nothing, as the names form a set.
      disable(w, {ingredient});
      l.override_item(item, [&](engine::ItemDef& d) { d.groups["sorvid_" + ingredient] = 1; });
    }
  }
}

void disable(engine::World& w, const std::vector<std::string>& modules) {
  State& st = state(w);
  for (const std::string& m : modules) st.disabled_modules.insert(m);
}

void disable_if(engine::World& w, std::string_view package,
                const std::vector<std::string>& modules) {
  if (w.package_present(package)) disable(w, modules);
}

void craft(engine::Loader& l, engine::CraftRecipe r) {
  l.register_craft(std::move(r));
}

std::string strip_name(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != '"') s.push_back(c);
  // Example: ":food:a 3" in double quotes has lost them by now, loses the colon here, and the cut
  // at the space leaves food:a.
  if (!s.empty() && s.front() == ':') s.erase(0, 1);
  const auto start = s.find_first_not_of(' ');
  if (start == std::string::npos) return s;
  const auto end = s.find(' ', start);
  return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace sorvid
