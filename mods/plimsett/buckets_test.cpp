/*
 * Checks how buckets pour and scoop liquids in a small play world where a joined player, sam,
 * clicks on one floor cell. The table tests reset the world for each case, send a place through
 * sam's client, and compare the cell, the hand, the log and the protection reports with the
 * expected row. Another test calls the empty bucket's handler directly to cover use without a
 * player, and the remaining ones cover right-clickable nodes and the registered items. World and
 * player persist across the cases of one test, so a case must start with prepare to be independent
 * of the one before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/objects/properties.h"
#include "engine/server/outbox.h"
#include "mods/carrowby/carrowby.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/play_test_util.h"
#include "mods/plimsett/plimsett.h"

namespace {

using engine::Pos;

// Clicks point at this cell, but the bucket acts on the one above it.
const Pos under{1, 0, 1};  // in the floor, next to the player at (0, 1, 0)
// Works out to (1, 1, 1), the position quoted in the expected protection messages.
const Pos above = under + Pos{0, 1, 0};

// Passes the real plimsett::load to the harness, so the tests run against the items and liquids it
// registers.
engine::PackageInfo package() {
  return {"plimsett", plimsett::load, {"grundel"}, {}, "mods/plimsett"};
}

// GoogleTest builds a new fixture for each TEST_F, so nothing carries over between tests, only
// between the cases looped over inside one.
class Buckets : public ::testing::Test {
 protected:
  // The report package receives a pointer to the reports member and writes into it while the world
  // runs.
  Buckets()
      : play(grundel::test::play_options(
            {package(), carrowby::test::package(), grundel::test::report_package(&reports)})) {
    sam = play.join("sam");
    // Capture starts after the join, so lines logged by the join itself are not collected.
    play.w().log().start_capture();
  }
  // Resets the two cells, the player's main list and the settings for one case.
  void prepare(const char* in_above, const std::string& hand, bool creative, bool protect) {
    play.tw.set(under, "grundel:stone");
    play.tw.set(above, in_above);
    // Every slot is emptied because an earlier case may have left filled buckets or cobble there,
    // which would upset the counts of the next one.
    for (int i = 0; i < play.inv("sam").get_size("main"); ++i)
      play.inv("sam").set_stack("main", i, {});
    play.give("sam", 0, hand);
    play.w().settings().set_bool("creative_mode", creative);
    // Old protection is dropped before the new one is added, so a protected case does not affect
    // its successor.
    play.protected_cells.clear();
    if (protect) play.protect(above);
    // Reports and log are cleared last, so that nothing caused by the setup above is counted as a
    // result of the click.
    reports.seen.clear();
    play.w().log().clear_capture();
  }
  // Slot 0 of main, where prepare puts the bucket, is the slot the client's place uses.
  engine::ItemStack hand() { return play.inv("sam").get_stack("main", 0); }
  // Keeps the action lines that mention "bucket". The refusal text ends in "with a bucket" and so
  // passes, while unrelated actions by other packages are left out.
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const engine::LogEntry& e : play.w().log().captured())
      if (e.level == engine::LogLevel::action && e.text.find("bucket") != std::string::npos)
        out.push_back(e.text);
    return out;
  }

  // Declared before play on purpose: members are built in this order and destroyed in reverse, so
  // the pointer given to the report package stays valid for as long as play exists.
  grundel::test::Reports reports;
  grundel::test::Play play;
  engine::ObjectHandle sam;
};

// Covers what may be poured over: air, the same liquid and grass give way, while another liquid, a
// torch and a protected cell refuse.
TEST_F(Buckets, Pouring) {
  // One click with its expected outcome. A non-empty log also means that exactly one protection
  // report is expected.
  struct Case {
    const char* what;
    const char* bucket;
    const char* in_above;
    bool creative, protect;
    const char* after;  // in "above"
    const char* hand;
    const char* log;  // "" none
  };
  // Lava refuses water because it is a liquid whose source is a different node. A water source
  // accepts water and empties the bucket although the cell looks the same afterwards. In creative
  // mode the cell changes and the bucket stays full.
  const std::vector<Case> cases{
      {"water into air", "plimsett:bucket_water", "air", false, false, "grundel:water_source",
       "plimsett:bucket_empty", ""},
      {"water into flowing water", "plimsett:bucket_water", "grundel:water_flowing", false, false,
       "grundel:water_source", "plimsett:bucket_empty", ""},
      {"water into a water source", "plimsett:bucket_water", "grundel:water_source", false, false,
       "grundel:water_source", "plimsett:bucket_empty", ""},
      {"water into lava", "plimsett:bucket_water", "grundel:lava_source", false, false,
       "grundel:lava_source", "plimsett:bucket_water", ""},
      {"water over a grass stage", "plimsett:bucket_water", "grundel:grass_1", false, false,
       "grundel:water_source", "plimsett:bucket_empty", ""},
      {"water into a torch", "plimsett:bucket_water", "grundel:torch_floor", false, false,
       "grundel:torch_floor", "plimsett:bucket_water", ""},
      {"lava into air", "plimsett:bucket_lava", "air", false, false, "grundel:lava_source",
       "plimsett:bucket_empty", ""},
      {"lava at a protected cell", "plimsett:bucket_lava", "air", false, true, "air",
       "plimsett:bucket_lava",
       "sam tried to place grundel:lava_source at protected position (1,1,1) with a bucket"},
      {"creative", "plimsett:bucket_water", "air", true, false, "grundel:water_source",
       "plimsett:bucket_water", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.in_above, c.bucket, c.creative, c.protect);
    // The place answers success only when something changed.
    const bool changed = std::string(c.after) != c.in_above || std::string(c.hand) != c.bucket;
    // Either difference counts as a change. Water into a water source leaves the cell alone but
    // turns bucket_water into bucket_empty, so success is expected; water into lava alters
    // neither, so failure is.
    EXPECT_EQ(bool(play.client("sam").place(under, above)), changed);
    EXPECT_EQ(play.tw.name_at(above), c.after);
    EXPECT_EQ(hand().to_string(), c.hand);
    // Looks at the first character, which is the terminator when no log line is expected.
    if (*c.log) {
      EXPECT_EQ(actions(), std::vector<std::string>{c.log});
      // Stops the test on a wrong count, because the next line reads element 0.
      ASSERT_EQ(reports.seen.size(), 1u);
      EXPECT_EQ(reports.seen[0], std::make_pair(above, std::string("sam")));
    } else {
      EXPECT_TRUE(actions().empty());
      EXPECT_TRUE(reports.seen.empty());
    }
  }
}

// Covers where the filled bucket goes: into the hand when a single bucket is used, into another
// main slot when there are several, or onto the ground when main has no room.
TEST_F(Buckets, Scooping) {
  // The filled_in_main column counts items in the slots after the hand, and filled_thrown counts
  // item entities near the player.
  struct Case {
    const char* what;
    const char* hand_before;
    const char* in_above;
    bool creative, protect, main_full;
    const char* after;  // in "above"
    const char* hand;
    int filled_in_main;
    int filled_thrown;
    const char* log;
  };
  // Five buckets leave four in the hand and one filled bucket elsewhere. In creative mode the hand
  // keeps all five, yet the extra filled bucket still arrives in main; with a single bucket no
  // extra one is made.
  const std::vector<Case> cases{
      {"one bucket", "plimsett:bucket_empty", "grundel:water_source", false, false, false, "air",
       "plimsett:bucket_water", 0, 0, ""},
      {"five buckets", "plimsett:bucket_empty 5", "grundel:water_source", false, false, false,
       "air", "plimsett:bucket_empty 4", 1, 0, ""},
      {"five buckets, main full", "plimsett:bucket_empty 5", "grundel:water_source", false, false,
       true, "air", "plimsett:bucket_empty 4", 0, 1, ""},
      {"lava", "plimsett:bucket_empty", "grundel:lava_source", false, false, false, "air",
       "plimsett:bucket_lava", 0, 0, ""},
      {"flowing water", "plimsett:bucket_empty", "grundel:water_flowing", false, false, false,
       "grundel:water_flowing", "plimsett:bucket_empty", 0, 0, ""},
      {"air", "plimsett:bucket_empty", "air", false, false, false, "air", "plimsett:bucket_empty",
       0, 0, ""},
      {"protected", "plimsett:bucket_empty 5", "grundel:water_source", false, true, false,
       "grundel:water_source", "plimsett:bucket_empty 5", 0, 0,
       "sam tried to take grundel:water_source at protected position (1,1,1) with a bucket"},
      {"creative, one bucket", "plimsett:bucket_empty", "grundel:water_source", true, false, false,
       "air", "plimsett:bucket_empty", 0, 0, ""},
      {"creative, five buckets", "plimsett:bucket_empty 5", "grundel:water_source", true, false,
       false, "air", "plimsett:bucket_empty 5", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.in_above, c.hand_before, c.creative, c.protect);
    // Slots from 1 up get full stacks of cobble and slot 0 holds the empty buckets, so no slot can
    // take the filled one and it has to be thrown.
    if (c.main_full)
      for (int i = 1; i < play.inv("sam").get_size("main"); ++i)
        play.give("sam", i, "grundel:cobble 99");
    // Items thrown by an earlier case would be counted again below. The entity check spares other
    // objects in range, such as the player.
    for (engine::ObjectHandle h : play.w().objects_within({0, 1, 0}, 10))
      if (h.entity_as<carrowby::ItemEntity>()) h.remove();
    // The fractional height makes the rounding visible: 1.4 becomes 1, the height checked for
    // thrown items. Setting it for each case also undoes any movement.
    sam.set_pos({0, 1.4, 0});

    const bool changed =
        std::string(c.after) != c.in_above || std::string(c.hand) != c.hand_before;
    // In the creative case with one bucket the hand stays the same, and the cell going from water
    // to air is what makes the click a success.
    EXPECT_EQ(bool(play.client("sam").place(under, above)), changed);
    EXPECT_EQ(play.tw.name_at(above), c.after);
    EXPECT_EQ(hand().to_string(), c.hand);
    int in_main = 0;
    // Starts at 1 because slot 0 is the hand and is checked separately; cobble is skipped as it is
    // the filler of the full-inventory case.
    for (int i = 1; i < play.inv("sam").get_size("main"); ++i)
      if (play.inv("sam").get_stack("main", i).name() != "grundel:cobble")
        in_main += play.inv("sam").get_stack("main", i).count();
    EXPECT_EQ(in_main, c.filled_in_main);
    int thrown = 0;
    // The same centre and radius as the clean-up above, so what is found here was thrown by this
    // case.
    for (engine::ObjectHandle h : play.w().objects_within({0, 1, 0}, 10))
      if (auto* e = h.entity_as<carrowby::ItemEntity>()) {
        EXPECT_EQ(e->itemstring, "plimsett:bucket_water");
        EXPECT_DOUBLE_EQ(h.get_pos().y, 1);  // the nearest whole height
        ++thrown;
      }
    EXPECT_EQ(thrown, c.filled_thrown);
    if (*c.log) {
      EXPECT_EQ(actions(), std::vector<std::string>{c.log});
      EXPECT_EQ(reports.seen.size(), 1u);
    } else {
      EXPECT_TRUE(actions().empty());
    }
  }
}

// Calls on_place with an empty user handle, which the client route cannot do, to check the
// fallbacks for the missing name, inventory and position.
TEST_F(Buckets, WithoutAUser) {
  const engine::ItemDef* empty = play.w().item_def("plimsett:bucket_empty");
  // The pointed cells are filled in by hand because no client click supplies them; both calls
  // below reuse them.
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  pt.under = under;
  pt.above = above;

  // The empty name is a stranger: the log names "A mod".
  prepare("grundel:water_source", "", false, false);
  // The cell is given to alice, so the empty name does not count as its owner and the use is
  // refused.
  play.protect(above, "alice");
  auto r = empty->on_place(play.w(), engine::ItemStack("plimsett:bucket_empty", 2), {}, pt);
  // No value means that the use did nothing, so the caller keeps its stack.
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(actions(), std::vector<std::string>{
                           "A mod tried to take grundel:water_source at protected position "
                           "(1,1,1) with a bucket"});
  ASSERT_EQ(reports.seen.size(), 1u);
  // The report carries the empty name as it is; "A mod" is put in for the log line alone.
  EXPECT_EQ(reports.seen[0].second, "");

  // The extra filled bucket lands where the liquid was.
  prepare("grundel:water_source", "", false, false);
  // The second prepare has lifted the protection. Of the two buckets one gets filled and, with no
  // inventory to receive it, is thrown, which leaves one empty bucket to be returned.
  r = empty->on_place(play.w(), engine::ItemStack("plimsett:bucket_empty", 2), {}, pt);
  ASSERT_TRUE(r.has_value());
  // A count of 1 is not written out, so the text is the bare name.
  EXPECT_EQ(r->to_string(), "plimsett:bucket_empty");
  int thrown = 0;
  // A radius of 0.5 around the liquid's cell tells this landing place from one at a player's feet.
  // The comparison adds 1 for each item entity.
  for (engine::ObjectHandle h : play.w().objects_within(engine::Vec3(above), 0.5))
    thrown += h.entity_as<carrowby::ItemEntity>() != nullptr;
  EXPECT_EQ(thrown, 1);
}

// The same click is made twice: without sneaking the chest answers and the bucket is left alone,
// with sneaking the bucket pours in front of the chest.
TEST_F(Buckets, ANodesRightClickComesFirstUnlessSneaking) {
  for (bool sneak : {false, true}) {
    SCOPED_TRACE(sneak ? "sneaking" : "not sneaking");
    prepare("air", "plimsett:bucket_water", false, false);
    // Has to come after prepare, which puts stone in this cell. Naming sam as owner lets the
    // locked chest open for him.
    play.tw.set(under, "grundel:chest_locked");
    play.meta(under).set_string("owner", "sam");
    engine::PlayerControls ctl;
    ctl.sneak = sneak;
    ASSERT_TRUE(play.client("sam").set_controls(ctl));
    // Marks the outbox just before the click, so that windows sent earlier are not counted.
    const uint64_t mark = play.w().outbox().mark();
    ASSERT_TRUE(play.client("sam").place(under, above));
    int windows = 0;
    for (const engine::OutboxEntry* e : play.w().outbox().entries_since(mark))
      windows += e->kind == engine::OutboxEntry::Kind::window_show;
    EXPECT_EQ(windows, sneak ? 0 : 1);
    EXPECT_EQ(play.tw.name_at(above), sneak ? "grundel:water_source" : "air");
    EXPECT_EQ(hand().name(), sneak ? "plimsett:bucket_empty" : "plimsett:bucket_water");
  }
}

// Checks the values that load registers, without any clicks.
TEST_F(Buckets, ItemsRecipeAndAliases) {
  const engine::Registry& reg = play.w().registry();
  struct Row {
    const char* name;
    const char* description;
    const char* image;
    int stack_max, bucket, fuel;
  };
  // The empty bucket is in neither group, which reads as 0. The water bucket has the default
  // group, and the lava bucket also has fuel 60.
  for (const Row& r : {Row{"plimsett:bucket_empty", "Empty Bucket", "plimsett.png", 99, 0, 0},
                       Row{"plimsett:bucket_water", "Water Bucket", "plimsett_water.png", 1, 1, 0},
                       Row{"plimsett:bucket_lava", "Lava Bucket", "plimsett_lava.png", 1, 1, 60}}) {
    SCOPED_TRACE(r.name);
    const engine::ItemDef* d = reg.item(r.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, r.description);
    EXPECT_EQ(d->inventory_image, r.image);
    EXPECT_EQ(d->stack_max, r.stack_max);
    EXPECT_EQ(engine::group_of(d->groups, "bucket"), r.bucket);
    EXPECT_EQ(engine::group_of(d->groups, "fuel"), r.fuel);
  }
  // The short names must lead to the full ones.
  EXPECT_EQ(reg.resolve("bucket"), "plimsett:bucket_empty");
  EXPECT_EQ(reg.resolve("bucket_water"), "plimsett:bucket_water");
  EXPECT_EQ(reg.resolve("bucket_lava"), "plimsett:bucket_lava");

  const std::string I = "grundel:steel_ingot";
  std::vector<engine::ItemStack> grid;
  // Two rows of three cells, read left to right: ingots at both ends of the first and in the
  // middle of the second, which is the V shape of the recipe.
  for (const std::string& s : {I, std::string(), I, std::string(), I, std::string()})
    grid.push_back(engine::ItemStack::parse(s));
  EXPECT_EQ(reg.crafts().get_craft_result(engine::CraftMethod::normal, 3, grid).output.to_string(),
            "plimsett:bucket_empty");

  const auto& liquids = plimsett::liquids(play.w());
  // A liquid is stored under its flowing name as well as its source name. This check must stop the
  // test, since at would throw on a missing key.
  ASSERT_EQ(liquids.count("grundel:water_flowing"), 1u);
  EXPECT_EQ(liquids.at("grundel:water_flowing").source, "grundel:water_source");
  EXPECT_EQ(liquids.at("grundel:lava_source").itemname, "plimsett:bucket_lava");
}

}  // namespace
