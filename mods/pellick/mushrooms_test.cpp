#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/grundel/play_test_util.h"
#include "mods/pellick/pellick.h"
#include "mods/pellick/test_util.h"

namespace {

using engine::Pos;

const Pos mushroom{0, 1, 0};
// The nearest air of the cube around the ground under the mushroom, in scan order.
const Pos first_air{0, 1, -1};

TEST(MushroomSpread, Table) {
  struct Case {
    const char* what;
    double time_of_day;
    const char* floor;  // the ground, the mushroom's own cell aside
    std::vector<std::pair<Pos, const char*>> extra;
    std::vector<Pos> mushrooms_after;  // besides the first one
  };
  const std::vector<Case> cases{
      {"by day into the dark", 0.5, "grundel:dirt", {}, {first_air}},
      {"onto farmland-like soil of any level", 0.5, "grundel:dirt_with_grass", {}, {first_air}},
      {"at night", 0.0, "grundel:dirt", {}, {}},
      {"not onto stone", 0.5, "grundel:stone", {}, {}},
      // A torch lights the nearest air cell to 12.
      {"not into a lit cell", 0.5, "grundel:dirt", {{{0, 1, -2}, "grundel:torch_floor"}}, {}},
      // The nearest air is then the cell beside the ground, which stands on stone.
      {"ground with air beside", 0.5, "grundel:dirt", {{{0, 0, -1}, "air"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::test::TestWorld tw(grundel::test::world_options({pellick::test::package()}));
    engine::World& w = tw.w();
    w.set_time_of_day(c.time_of_day);
    // A closed room: stone all round, the floor at y 0 under air.
    tw.fill({-4, -2, -4}, {4, 4, 4}, "grundel:stone");
    tw.fill({-3, 0, -3}, {3, 0, 3}, c.floor);
    tw.fill({-3, 1, -3}, {3, 3, 3}, "air");
    tw.set(mushroom - Pos{0, 1, 0}, "grundel:dirt");
    tw.set(mushroom, "pellick:mushroom_red");
    for (const auto& [p, name] : c.extra) tw.set(p, name, 1);
    pellick::mushroom_spread(w, mushroom, w.get_node(mushroom));
    std::vector<Pos> found;
    for (Pos p : w.find_nodes_in_area({-3, 0, -3}, {3, 3, 3}, {"pellick:mushroom_red"}).positions)
      if (p != mushroom) found.push_back(p);
    EXPECT_EQ(found, c.mushrooms_after);
  }
}

TEST(Mushrooms, EatingThem) {
  grundel::test::Play play(grundel::test::play_options({pellick::test::package()}));
  engine::ObjectHandle sam = play.join("sam");
  struct Case {
    const char* item;
    int before, after;
  };
  for (const Case& c :
       {Case{"pellick:mushroom_red", 20, 14}, Case{"pellick:mushroom_brown", 10, 12}}) {
    SCOPED_TRACE(c.item);
    sam.set_hp(c.before);
    play.give("sam", 0, c.item);
    ASSERT_TRUE(play.client("sam").use(engine::PointedThing{}));
    EXPECT_EQ(sam.get_hp(), c.after);
    EXPECT_TRUE(play.inv("sam").get_stack("main", 0).empty());
  }
}

}  // namespace
