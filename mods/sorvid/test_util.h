#pragma once
// Test helpers for the food module system: its package entry, small packages that run a
// function at their load, and a world whose printed lines are captured from the start.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/server/loader.h"
#include "engine/testing/fixture.h"
#include "mods/sorvid/sorvid.h"

namespace sorvid::test {

inline engine::PackageInfo package() {
  return {"sorvid", sorvid::load, {}, {}, "mods/sorvid"};
}

// A package `name` whose load runs `fn`, loaded after `depends`.
inline engine::PackageInfo user(std::string name, std::function<void(engine::Loader&)> fn,
                                std::vector<std::string> depends = {"sorvid"}) {
  return {std::move(name), std::move(fn), std::move(depends), {}, ""};
}

// A craft item with the given groups.
inline void item(engine::Loader& l, const std::string& name, engine::Groups groups = {}) {
  engine::ItemDef d;
  d.description = name;
  d.groups = std::move(groups);
  l.register_craftitem(name, std::move(d));
}

// A world started with every printed line captured; `before` runs ahead of the load.
class Loaded {
 public:
  explicit Loaded(std::vector<engine::PackageInfo> packages,
                  std::vector<std::pair<std::string, std::string>> settings = {},
                  const std::function<void(engine::World&)>& before = {},
                  std::vector<std::string> package_roots = {})
      : tw({.packages = std::move(packages),
            .settings = std::move(settings),
            .start = false,
            .package_roots = std::move(package_roots)}) {
    w().log().start_capture();
    if (before) before(w());
    tw.server().start();
  }
  engine::World& w() { return tw.w(); }
  bool ok() { return tw.started(); }
  const std::string& error() { return tw.server().load_error(); }
  const std::vector<std::string>& printed() { return w().log().printed(); }
  bool has(const std::string& name) { return w().item_def(name) != nullptr; }

  engine::test::TestWorld tw;
};

}  // namespace sorvid::test
