#pragma once
// Test helpers for panes: the packages around them and a node of the door group.
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "mods/faskel/faskel.h"
#include "mods/glimbor/test_util.h"
#include "mods/grundel/play_test_util.h"
#include "mods/tibbrel/tibbrel.h"
#include "mods/vormish/test_util.h"

namespace tibbrel::test {

inline engine::PackageInfo package() {
  return {"tibbrel", tibbrel::load, {"grundel"}, {}, "mods/tibbrel"};
}

// "doorfix:door": a solid node box of the door group, as a door half is.
inline engine::PackageInfo door_package() {
  return {"doorfix",
          [](engine::Loader& l) {
            engine::NodeDef d;
            d.description = "Fixture door";
            d.drawtype = "nodebox";
            d.node_box.type = engine::NodeBoxDef::Type::fixed;
            d.node_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, 0.5, -0.375}}};
            d.groups = {{"door", 1}, {"oddly_breakable_by_hand", 2}};
            d.carries_light = true;
            d.paramtype2 = engine::StateUse::facedir;
            l.register_node("doorfix:door", std::move(d));
          },
          {},
          {},
          ""};
}

// The base package, the stairs and slabs, the hoppers, the doors, the door fixture and the
// panes.
inline engine::test::TestWorldOptions play_options() {
  std::vector<engine::PackageInfo> all{trundic::test::package(), vormish::test::package()};
  for (auto& p : glimbor::test::packages()) all.push_back(std::move(p));
  all.push_back({"faskel", faskel::load, {"grundel"}, {"vellip"}, "mods/faskel"});
  all.push_back(door_package());
  all.push_back(package());
  return grundel::test::play_options(std::move(all));
}

}  // namespace tibbrel::test
