/*
 * Tests the flower spread and the registered flower nodes. The spread table builds a small stone
 * floor for each case, with one flower at the centre and one grass node off to the side, calls the
 * spread function directly many times, and then compares the flower's own cell and the other nodes
 * of its kind. Calling it directly leaves out the timing and chance of the registered action. The
 * second test holds the registry against the flower rows and resolves the old-style names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "mods/grundel/play_test_util.h"
#include "mods/pellick/pellick.h"
#include "mods/pellick/test_util.h"

namespace {

using engine::Pos;

const Pos flower{0, 1, 0};

// A test package with a node that keeps flowers from spreading near it.
engine::PackageInfo blocker_package() {
  // The node carries no other group, so it counts as a blocker and not as one of the flora.
  return {"ptest",
          [](engine::Loader& l) {
            engine::NodeDef d;
            d.groups = {{"flora_block", 1}};
            l.register_node("ptest:blocker", std::move(d));
          },
          {},
          {},
          ""};
}

engine::test::TestWorldOptions options() {
  return grundel::test::world_options({pellick::test::package(), blocker_package()});
}

// Everything of `kind` in the box around the flower, the flower's own cell left out.
std::vector<Pos> others(engine::World& w, const std::string& kind) {
  // The box reaches 5 each way while the spread searches 4, so a flower sown one cell too far
  // would show up too.
  std::vector<Pos> out;
  for (Pos p : w.find_nodes_in_area(flower - Pos{5, 5, 5}, flower + Pos{5, 5, 5}, {kind}).positions)
    if (p != flower) out.push_back(p);
  return out;
}

TEST(FlowerSpread, Table) {
  struct Case {
    const char* what;
    const char* kind;
    const char* ground;  // under the flower
    std::vector<std::pair<Pos, const char*>> extra;
    bool dark;                    // under a stone roof
    const char* flower_after;     // at the flower's cell
    std::vector<Pos> kind_after;  // every other node of the kind, in scan order
  };
  // With grass under the flower the spread has two grass nodes to pick from. The one at x 0 has
  // the flower itself above it, so that pick sows nothing; the one at x 3 leads to the seed cell
  // {3, 1, 0}.
  const Pos far_grass{3, 0, 0};
  const Pos seed_cell = far_grass + Pos{0, 1, 0};
  // The crowd limit is 3 with the flower itself counted. Two extra plants make 3, so one seed is
  // sown, and the 4 plants then stop later runs. Three extras make 4 from the start, so only the
  // rose placed at z -4 is found; it lies outside the small box of the first count and is met by
  // the wide search.
  const std::vector<Case> cases{
      {"rose on grass",
       "pellick:rose",
       "grundel:dirt_with_grass",
       {},
       false,
       "pellick:rose",
       {seed_cell}},
      {"grass stage",
       "grundel:grass_3",
       "grundel:dirt_with_grass",
       {},
       false,
       "grundel:grass_3",
       {seed_cell}},
      {"three flora in the box",
       "pellick:rose",
       "grundel:dirt_with_grass",
       {{{-2, 1, 0}, "grundel:dry_grass_1"}, {{0, 1, 2}, "pellick:tulip"}},
       false,
       "pellick:rose",
       {seed_cell}},
      {"four flora in the box",
       "pellick:rose",
       "grundel:dirt_with_grass",
       {{{-2, 1, 0}, "grundel:dry_grass_1"},
        {{0, 1, 2}, "pellick:tulip"},
        {{0, 1, -4}, "pellick:rose"}},
       false,
       "pellick:rose",
       {{0, 1, -4}}},
      {"a flora blocker in the box",
       "pellick:rose",
       "grundel:dirt_with_grass",
       {{{-4, 3, 4}, "ptest:blocker"}},
       false,
       "pellick:rose",
       {}},
      {"on desert sand",
       "pellick:viola",
       "grundel:desert_sand",
       {},
       false,
       "grundel:dry_shrub",
       {seed_cell}},
      {"on stone", "pellick:rose", "grundel:stone", {}, false, "pellick:rose", {}},
      {"in the dark", "pellick:rose", "grundel:dirt_with_grass", {}, true, "pellick:rose", {}},
      {"the cell above the grass is taken",
       "pellick:rose",
       "grundel:dirt_with_grass",
       {{seed_cell, "grundel:stone"}},
       false,
       "pellick:rose",
       {}},
  };
  for (const Case& c : cases) {
    // On desert sand the far grass is the only one, so the first run surely sows a viola there.
    // Later runs read the dry shrub from the flower's cell, but find the seed cell taken.
    SCOPED_TRACE(c.what);
    // A new world for each case, so nothing sown in one counts in the next.
    engine::test::TestWorld tw(options());
    engine::World& w = tw.w();
    w.set_time_of_day(0.5);
    tw.fill({-6, -1, -6}, {6, 0, 6}, "grundel:stone");
    tw.ensure_area({-6, 1, -6}, {6, 6, 6});
    if (c.dark) tw.fill({-6, 3, -6}, {6, 3, 6}, "grundel:stone");
    tw.set(flower - Pos{0, 1, 0}, c.ground);
    tw.set(far_grass, "grundel:dirt_with_grass");
    tw.set(flower, c.kind);
    for (const auto& [p, name] : c.extra) tw.set(p, name);
    // The grass picked is random: enough runs pick each of the two.
    for (int i = 0; i < 40; ++i) pellick::flower_spread(w, flower, w.get_node(flower));
    EXPECT_EQ(tw.name_at(flower), c.flower_after);
    EXPECT_EQ(others(w, c.kind), c.kind_after);
  }
}

TEST(Flowers, NodesAndAliases) {
  engine::test::TestWorld tw(options());
  const engine::Registry& reg = tw.w().registry();
  // Checked first, since a lost row would otherwise just shorten the loop.
  ASSERT_EQ(pellick::datas.size(), 6u);
  for (const pellick::FlowerRow& r : pellick::datas) {
    SCOPED_TRACE(r.name);
    const engine::NodeDef* d = reg.node("pellick:" + r.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, r.description);
    EXPECT_EQ(d->stack_max, 99);
    EXPECT_EQ(engine::group_of(d->groups, r.colour_group), 1);
    EXPECT_EQ(engine::group_of(d->groups, "flora"), 1);
    EXPECT_EQ(engine::group_of(d->groups, "flower"), 1);
    ASSERT_EQ(d->selection_box.fixed.size(), 1u);
    EXPECT_EQ(d->selection_box.fixed[0], r.selection_box);
    EXPECT_EQ(reg.resolve("pellick:flower_" + r.name), "pellick:" + r.name);
  }
  // The mushroom aliases do not come from the flower rows, so they are checked by name.
  EXPECT_EQ(reg.resolve("pellick:mushroom_fertile_brown"), "pellick:mushroom_brown");
  EXPECT_EQ(reg.resolve("pellick:mushroom_fertile_red"), "pellick:mushroom_red");
  EXPECT_TRUE(reg.node("pellick:waterlily")->liquids_pointable);
}

}  // namespace
