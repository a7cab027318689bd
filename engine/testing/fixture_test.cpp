/*
 * Checks that the fixture package gives the flat generator real ground, by generating the area at
 * the origin and reading one column of nodes.
 */
#include "engine/testing/fixture.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace engine::test {
namespace {

TEST(Fixture, AFlatWorldOfTheFixturePackageHasGround) {
  TestWorld tw({.packages = {fixture_package()}, .mapgen = "flat"});
  World& w = tw.w();
  // Capture begins before generation so that the warning check covers it.
  w.log().start_capture(true);
  w.generate_area({0, 0, 0}, {0, 0, 0});
  EXPECT_FALSE(w.log().captured_contains(LogLevel::warning, "mapgen_stone"));
  EXPECT_EQ(tw.name_at({0, 9, 0}), "air");
  EXPECT_EQ(tw.name_at({0, 8, 0}), "test:dirt");  // the grass top, made of dirt here
  EXPECT_EQ(tw.name_at({0, 7, 0}), "test:dirt");
  EXPECT_EQ(tw.name_at({0, -10, 0}), "test:stone");
}

}  // namespace
}  // namespace engine::test
