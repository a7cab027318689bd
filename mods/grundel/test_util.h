#pragma once
// Test helpers for the base package: its package entry and a world with it loaded.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/server/loader.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"

namespace grundel::test {

inline engine::PackageInfo package() {
  return {"grundel", grundel::load, {}, {}, "mods/grundel"};
}

// A world with the base package (and any extra packages after it), nothing generated.
inline engine::test::TestWorldOptions world_options(
    std::vector<engine::PackageInfo> extra = {},
    std::vector<std::pair<std::string, std::string>> settings = {}, std::string mapgen = "void") {
  engine::test::TestWorldOptions o;
  o.packages.push_back(package());
  for (auto& p : extra) o.packages.push_back(std::move(p));
  o.settings = std::move(settings);
  o.mapgen = std::move(mapgen);
  return o;
}

// A suite whose tests only read the world share one, built once: loading the package is the slow
// part. A suite may hide options() to load something else.
template <class Suite>
class SharedWorldTest : public ::testing::Test {
 protected:
  static engine::test::TestWorldOptions options() { return world_options(); }
  static void SetUpTestSuite() { tw_ = new engine::test::TestWorld(Suite::options()); }
  static void TearDownTestSuite() {
    delete tw_;
    tw_ = nullptr;
  }
  static engine::World& w() { return tw_->w(); }

 private:
  static inline engine::test::TestWorld* tw_ = nullptr;
};

}  // namespace grundel::test
