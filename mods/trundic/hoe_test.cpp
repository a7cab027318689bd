/*
 * Checks a hoe both as a player uses it and as a package registers it. The Tilling fixture holds
 * one world with a joined player: use points the wielded hoe at a fixed ground cell, and the tests
 * then read the node, the wear in slot 0, the protection reports and the sounds sent out. The
 * registration tests build worlds around hoe_package, which calls register_hoe while loading, and
 * then look into the registry for names and recipes or expect loading to stop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/settings.h"
#include "engine/server/outbox.h"
#include "mods/trundic/test_util.h"
#include "mods/trundic/trundic.h"

namespace {

using engine::Pos;

const Pos ground{1, 0, 1};  // in the stone floor, next to the player at (0, 1, 0)
const Pos top = ground + Pos{0, 1, 0};
// A pointed side face has this cell as pointed.above. The hoe still wants air in top, but asks
// about protection here as well as at ground.
const Pos side = ground + Pos{1, 0, 0};

class Tilling : public ::testing::Test {
 protected:
  Tilling() : play(trundic::test::play_options({grundel::test::report_package(&reports)})) {
    play.join("sam");
  }
  // The player uses the wielded item on the face of `ground` towards `front`.
  engine::ActionResult use(Pos front) {
    engine::PointedThing pt;
    pt.type = engine::PointedThing::Type::node;
    pt.under = ground;
    pt.above = front;
    return play.client("sam").use(pt);
  }
  engine::ItemStack hand() { return play.inv("sam").get_stack("main", 0); }

  // Declared ahead of play, which is built with their address and must be destroyed first.
  grundel::test::Reports reports;
  grundel::test::Play play;
};

TEST_F(Tilling, Table) {
  // One use costs 65535 / 29 = 2259, as the wear is shared among one use fewer than the hoe has.
  const int wear = 65535 / 29;  // the wooden hoe's 30 uses
  struct Case {
    const char* what;
    const char* node;
    const char* above;
    Pos front;
    std::vector<Pos> protect;
    bool creative;
    const char* expected;  // the node at `ground` afterwards
    int wear;              // of the hoe afterwards
    std::vector<Pos> reports;
  };
  // Refusals come before set_node and add_wear, so those rows keep their node, wear 0 and silence.
  // Wet farmland has a soil rank of at least 3, while the hoe takes exactly 1. Creative mode tills
  // with the sound but without wear.
  const std::vector<Case> cases{
      {"dirt, top face", "grundel:dirt", "air", top, {}, false, "trundic:soil", wear, {}},
      {"dirt, side face", "grundel:dirt", "air", side, {}, false, "trundic:soil", wear, {}},
      {"dirt with grass",
       "grundel:dirt_with_grass",
       "air",
       top,
       {},
       false,
       "trundic:soil",
       wear,
       {}},
      {"dirt with dry grass",
       "grundel:dirt_with_dry_grass",
       "air",
       side,
       {},
       false,
       "trundic:soil",
       wear,
       {}},
      {"torch above",
       "grundel:dirt",
       "grundel:torch_floor",
       side,
       {},
       false,
       "grundel:dirt",
       0,
       {}},
      {"plant above",
       "grundel:dirt_with_grass",
       "grundel:grass_1",
       side,
       {},
       false,
       "grundel:dirt_with_grass",
       0,
       {}},
      {"soil without the field",
       "grundel:dirt_with_snow",
       "air",
       top,
       {},
       false,
       "grundel:dirt_with_snow",
       0,
       {}},
      {"dry farmland", "trundic:soil", "air", top, {}, false, "trundic:soil", 0, {}},
      {"wet farmland", "trundic:soil_wet", "air", top, {}, false, "trundic:soil_wet", 0, {}},
      {"stone", "grundel:stone", "air", top, {}, false, "grundel:stone", 0, {}},
      {"protected ground",
       "grundel:dirt",
       "air",
       side,
       {ground},
       false,
       "grundel:dirt",
       0,
       {ground}},
      {"protected front cell",
       "grundel:dirt",
       "air",
       side,
       {side},
       false,
       "grundel:dirt",
       0,
       {side}},
      {"creative", "grundel:dirt", "air", top, {}, true, "trundic:soil", 0, {}},
  };
  // The rows share one world, so each resets the three cells, the protection, the creative
  // setting, the reports and the hoe.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play.tw.set(ground, c.node);
    play.tw.set(top, c.above);
    play.tw.set(side, "air");
    play.protected_cells.clear();
    for (Pos p : c.protect) play.protect(p);
    play.w().settings().set_bool("creative_mode", c.creative);
    reports.seen.clear();
    play.give("sam", 0, "trundic:hoe_wood");
    // Taken after the setup, so that just the entries made by this use are looked at.
    const uint64_t mark = play.w().outbox().mark();

    ASSERT_TRUE(use(c.front));
    EXPECT_EQ(play.tw.name_at(ground), c.expected);
    EXPECT_EQ(hand().name(), "trundic:hoe_wood");
    EXPECT_EQ(hand().wear(), c.wear);
    std::vector<Pos> reported;
    for (const auto& [p, name] : reports.seen) {
      reported.push_back(p);
      EXPECT_EQ(name, "sam");
    }
    EXPECT_EQ(reported, c.reports);
    // The std::string makes this compare text; two const char* would compare addresses.
    const bool tilled = std::string(c.expected) != c.node;
    int sounds = 0;
    for (const engine::OutboxEntry* e : play.w().outbox().entries_since(mark)) {
      if (e->kind != engine::OutboxEntry::Kind::sound_play) continue;
      ++sounds;
      EXPECT_EQ(e->a, "grundel_dig_crumbly");
      EXPECT_DOUBLE_EQ(e->gain, 0.5);
      EXPECT_EQ(e->pos, engine::Vec3(ground));
    }
    EXPECT_EQ(sounds, tilled ? 1 : 0);
  }
}

// 29 uses bring 29 * 2259 = 65511, which the stack can still carry; the thirtieth brings 67770,
// past 65535, and the stack turns empty.
TEST_F(Tilling, ThirtyUseHoeBreaksOnItsThirtiethUse) {
  play.give("sam", 0, "trundic:hoe_wood");
  for (int i = 1; i <= 30; ++i) {
    // The hoe refuses ground it has already tilled, so each use needs dirt again. Even the last
    // use tills, because the node is set before the wear is added.
    play.tw.set(ground, "grundel:dirt");
    ASSERT_TRUE(use(top));
    ASSERT_EQ(play.tw.name_at(ground), "trundic:soil") << "use " << i;
    if (i < 30) {
      ASSERT_EQ(hand().name(), "trundic:hoe_wood") << "broke on use " << i;
    }
  }
  EXPECT_TRUE(hand().empty());
}

TEST_F(Tilling, WithoutAPointedNodeNothingHappens) {
  play.give("sam", 0, "trundic:hoe_wood");
  // A default PointedThing is not of type node, so the hook returns before it reads a position.
  auto r =
      trundic::hoe_on_use(play.w(), hand(), play.w().player("sam"), engine::PointedThing{}, 30);
  EXPECT_FALSE(r.has_value());
}

// ---- registration ----

struct HoeCase {
  trundic::HoeDef def;
  std::string name;
};

// The list is captured by value, because the loader runs the function later, when a world is
// built.
engine::PackageInfo hoe_package(std::vector<HoeCase> hoes) {
  return {"hoetest",
          [hoes](engine::Loader& l) {
            for (const HoeCase& h : hoes) trundic::register_hoe(l, h.name, h.def);
          },
          {"trundic"},
          {},
          ""};
}

TEST(HoeRegistration, NamesRecipesAndUses) {
  trundic::HoeDef plain;  // every default
  trundic::HoeDef copper;
  copper.description = "Copper Hoe";
  copper.material = "grundel:copper_ingot";
  copper.max_uses = 2;
  // register_hoe puts a colon before a name that lacks one, so both spellings work; the registry
  // then knows the items without it.
  engine::test::TestWorld tw(trundic::test::play_options(
      {hoe_package({{plain, "trundic:hoe_plain"}, {copper, ":hoetest:hoe_copper"}})}));
  const engine::Registry& reg = tw.w().registry();

  // Registered under the prefix of the name, whoever calls.
  const engine::ItemDef* p = reg.item("trundic:hoe_plain");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type, engine::ItemType::tool);
  EXPECT_EQ(p->description, "Hoe");
  EXPECT_EQ(p->inventory_image, "unknown_item.png");
  EXPECT_TRUE(p->on_use);
  ASSERT_NE(reg.item("hoetest:hoe_copper"), nullptr);

  auto recipes = [&](const char* name) {
    std::vector<std::vector<std::string>> out;
    for (const engine::CraftRecipe* r : reg.crafts().get_all_recipes(name)) out.push_back(r->items);
    return out;
  };
  const std::string S = "group:stick", M = "grundel:copper_ingot";
  // Recipes are held as nine strings, row by row. Without a material the recipe of the definition
  // is used, here its default.
  EXPECT_EQ(recipes("trundic:hoe_plain"),
            (std::vector<std::vector<std::string>>{{"air", "air", "", "", S, "", "", S, ""}}));
  EXPECT_EQ(recipes("hoetest:hoe_copper"),
            (std::vector<std::vector<std::string>>{{M, M, "", "", S, "", "", S, ""},
                                                   {"", M, M, "", S, "", "", S, ""}}));
  // The game's own hoes come in both shapes too.
  EXPECT_EQ(recipes("trundic:hoe_steel").size(), 2u);

  // Two uses: 65535 wear per use, so the second use breaks it.
  engine::ItemStack hoe("hoetest:hoe_copper");
  tw.fill({0, 0, 0}, {1, 0, 0}, "grundel:dirt");
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  for (int x : {0, 1}) {
    pt.under = {x, 0, 0};
    pt.above = {x, 1, 0};
    auto r = reg.item("hoetest:hoe_copper")->on_use(tw.w(), hoe, {}, pt);
    ASSERT_TRUE(r.has_value());
    hoe = *r;
  }
  EXPECT_TRUE(hoe.empty());
  EXPECT_EQ(tw.name_at({1, 0, 0}), "trundic:soil");
}

TEST(HoeRegistration, FewerThanTwoUsesStopsLoading) {
  trundic::HoeDef d;
  d.max_uses = 1;
  engine::test::TestWorldOptions o = trundic::test::play_options({hoe_package({{d, "trundic:x"}})});
  // The packages load inside the constructor, so the throw comes from there. FAIL returns from the
  // test instead of throwing, so the catch below does not see it.
  try {
    engine::test::TestWorld tw(std::move(o));
    FAIL() << "loaded";
  } catch (const std::runtime_error& e) {
    // Another runtime_error from loading would be caught here too, so the text is checked.
    EXPECT_NE(std::string(e.what()).find("max_uses of at least 2"), std::string::npos) << e.what();
  }
}

TEST(HoeRegistration, WoodenHoeFromEitherShape) {
  engine::test::TestWorld tw(trundic::test::play_options());
  const engine::Registry& reg = tw.w().registry();
  // The first grid has its head on the left, the second on the right. The second also mixes two
  // woods, which a recipe naming one plain item would not match.
  for (const std::vector<std::string>& grid :
       {std::vector<std::string>{"grundel:wood", "grundel:wood", "", "", "grundel:stick", "", "",
                                 "grundel:stick", ""},
        std::vector<std::string>{"", "grundel:junglewood", "grundel:wood", "", "grundel:stick", "",
                                 "", "grundel:stick", ""}}) {
    std::vector<engine::ItemStack> items;
    for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
    auto r = reg.crafts().get_craft_result(engine::CraftMethod::normal, 3, items);
    EXPECT_EQ(r.output.to_string(), "trundic:hoe_wood");
  }
}

}  // namespace
