#pragma once
// The whole game on a fresh flat world (seed 3, load lines captured, active radius 1 unless
// the settings say otherwise) with a console on it: sessions played as a new player would.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/world_setup.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app::test {

class GameConsole {
 public:
  using Settings = std::vector<std::pair<std::string, std::string>>;
  explicit GameConsole(Settings settings = {},
                       std::vector<engine::PackageInfo> packages = game_packages())
      : tw{{.packages = std::move(packages),
            .settings = with_radius(std::move(settings)),
            .mapgen = "flat",
            .seed = 3,
            .start = false,
            .package_roots = {game_source_dir()}}} {
    tw.w().log().start_capture();
    started = tw.server().start();
    if (started) generate_spawn_area(tw.w());
  }

  // Each answer must start with `starts` and hold every text of `holds`.
  struct Row {
    std::string line;
    std::string starts;
    std::vector<std::string> holds{};
  };
  void session(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      const std::string a = run(r.line);
      EXPECT_TRUE(engine::starts_with(a, r.starts))
          << "line:   " << r.line << "\nanswer: " << a << "\nwanted: " << r.starts;
      for (const std::string& h : r.holds)
        EXPECT_NE(a.find(h), std::string::npos) << "line: " << r.line << "\nanswer: " << a;
    }
  }
  std::string run(std::string_view line) {
    std::optional<std::string> a = console.execute(line);
    return a ? *a : "<no answer>";
  }
  void expect(std::string_view line, const std::string& starts) {
    session({{std::string(line), starts}});
  }
  const std::vector<std::string>& printed() { return tw.w().log().printed(); }

  engine::test::TestWorld tw;
  bool started = false;
  std::ostringstream events;
  Console console{tw.server(), events, 0.05, true};

 private:
  static Settings with_radius(Settings s) {
    for (const auto& [k, v] : s)
      if (k == "active_radius") return s;
    s.emplace_back("active_radius", "1");
    return s;
  }
};

}  // namespace app::test
