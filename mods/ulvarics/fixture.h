#pragma once
// Test and benchmark helpers for the signal package: its package entry and a package "sigtest"
// with signal nodes of every kind:
//   sigtest:source_on / sigtest:source_off  receptors with `default` rules
//   sigtest:effector                        records every action (all three, `default` rules)
//   sigtest:effector_on / _off / _change    only action_on / action_off / action_change
//   sigtest:effector_flat                   all three actions, `flat` rules
//   sigtest:effector_alldirs                all three actions, `alldirs` rules
//   sigtest:conductor_off / _on             a single-state conductor with `alldirs` rules
//   sigtest:multi_0 .. sigtest:multi_7      a three-channel conductor: channel 1 along x,
//                                           channel 2 along z, channel 3 along y
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "engine/testing/fixture.h"
#include "mods/ulvarics/ulvarics.h"

namespace ulvaric::test {

inline engine::PackageInfo package() {
  return {"ulvarics", ulvaric::load, {}, {}, "mods/ulvarics"};
}

struct Call {
  std::string what;  // "on", "off" or "change"
  engine::Pos pos;
  Link link;
  std::string new_state;  // for "change"
  std::string node;       // the node's name as the action saw it
  bool operator==(const Call& o) const {
    return what == o.what && pos == o.pos && link == o.link && new_state == o.new_state;
  }
};

struct Recording {
  std::vector<Call> calls;
  size_t count(std::string_view what, engine::Pos p) const {
    size_t n = 0;
    for (const Call& c : calls)
      if (c.what == what && c.pos == p) ++n;
    return n;
  }
};

inline Recording& recording(engine::World& w) {
  return w.package_state<Recording>();
}

inline engine::NodeDef plain_node(std::string description) {
  engine::NodeDef d;
  d.description = std::move(description);
  d.groups = {{"cracky", 3}};
  return d;
}

inline Effector recording_effector(bool on, bool off, bool change) {
  Effector e;
  if (on)
    e.action_on = [](engine::World& w, engine::Pos p, engine::Node n, const Link& l) {
      recording(w).calls.push_back({"on", p, l, "", w.node_name(n)});
    };
  if (off)
    e.action_off = [](engine::World& w, engine::Pos p, engine::Node n, const Link& l) {
      recording(w).calls.push_back({"off", p, l, "", w.node_name(n)});
    };
  if (change)
    e.action_change = [](engine::World& w, engine::Pos p, engine::Node n, const Link& l,
                         std::string_view st) {
      recording(w).calls.push_back({"change", p, l, std::string(st), w.node_name(n)});
    };
  return e;
}

inline void load_sigtest(engine::Loader& l) {
  engine::World& w = l.world();
  auto reg = [&](const std::string& name, SignalRecord rec) {
    engine::NodeDef d = plain_node(name);
    d.extras.set(std::string(RECORD_KEY), std::move(rec));
    l.register_node(name, std::move(d));
  };
  for (const char* st : {"on", "off"}) {
    SignalRecord rec;
    rec.receptor = Receptor{st, {}};
    reg(std::string("sigtest:source_") + st, rec);
  }
  auto effector = [&](const std::string& name, bool on, bool off, bool change, Rules rules) {
    SignalRecord rec;
    rec.effector = recording_effector(on, off, change);
    rec.effector->rules = std::move(rules);
    reg(name, rec);
  };
  effector("sigtest:effector", true, true, true, {});
  effector("sigtest:effector_on", true, false, false, {});
  effector("sigtest:effector_off", false, true, false, {});
  effector("sigtest:effector_change", false, false, true, {});
  effector("sigtest:effector_flat", true, true, true, rules(w).flat);
  effector("sigtest:effector_alldirs", true, true, true, rules(w).alldirs);

  for (const char* st : {"on", "off"}) {
    SignalRecord rec;
    rec.conductor = Conductor{};
    rec.conductor->state = st;
    if (std::string(st) == "on")
      rec.conductor->offstate = "sigtest:conductor_off";
    else
      rec.conductor->onstate = "sigtest:conductor_on";
    rec.conductor->rules = rules(w).alldirs;
    reg(std::string("sigtest:conductor_") + st, rec);
  }

  std::vector<std::string> states;
  for (int i = 0; i < 8; ++i) states.push_back("sigtest:multi_" + std::to_string(i));
  RuleList channels =
      RuleList::nested({{{1, 0, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, 0, -1}}, {{0, 1, 0}, {0, -1, 0}}});
  for (const std::string& name : states) {
    SignalRecord rec;
    rec.conductor = Conductor{};
    rec.conductor->states = states;
    rec.conductor->rules = channels;
    reg(name, rec);
  }
}

inline engine::PackageInfo sigtest_package() {
  return {"sigtest", load_sigtest, {"ulvarics"}, {}, ""};
}

// A world with the engine's test package, the signal package and "sigtest". The start-up pause
// is 0 unless the settings say otherwise.
inline engine::test::TestWorldOptions world_options(
    std::vector<std::pair<std::string, std::string>> settings = {},
    std::vector<engine::PackageInfo> extra = {}) {
  engine::test::TestWorldOptions o;
  o.packages = {engine::test::fixture_package(), package(), sigtest_package()};
  for (auto& p : extra) o.packages.push_back(std::move(p));
  bool pause_given = false;
  for (auto& [k, v] : settings) pause_given |= k == "ulvaric.resumetime";
  if (!pause_given) settings.emplace_back("ulvaric.resumetime", "0");
  o.settings = std::move(settings);
  return o;
}

// A world in a folder that outlives its servers, for restarts: each start() is a new server
// on the same folder (with its database).
struct WorldFolder {
  std::string dir = engine::test::unique_temp_dir("ulvarics");
  std::vector<std::pair<std::string, std::string>> settings{{"ulvaric.resumetime", "0"}};
  std::vector<engine::PackageInfo> extra{};
  std::string mapgen = "void";

  WorldFolder() { std::filesystem::create_directories(dir); }
  ~WorldFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  WorldFolder(const WorldFolder&) = delete;
  WorldFolder& operator=(const WorldFolder&) = delete;

  // A server on the folder, not started yet (a test may capture the log first).
  std::unique_ptr<engine::Server> make() {
    engine::ServerConfig cfg;
    cfg.world_dir = dir;
    cfg.packages = {engine::test::fixture_package(), package(), sigtest_package()};
    for (const auto& p : extra) cfg.packages.push_back(p);
    cfg.settings = settings;
    cfg.seed = 42;
    cfg.mapgen = mapgen;
    return std::make_unique<engine::Server>(cfg);
  }
  // A started server; nullptr when the start failed.
  std::unique_ptr<engine::Server> start() {
    auto s = make();
    if (!s->start()) return nullptr;
    return s;
  }
  std::string path(std::string_view file) const { return dir + "/" + std::string(file); }
};

}  // namespace ulvaric::test
