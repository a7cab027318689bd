/*
 * Checks the registered tools and craft items, and the digging rules applied to them. Lookups go
 * through caps() and dig(): one fetches a tool's capabilities, the other joins them with a node's
 * groups in engine::dig_params to get diggability, time and wear. Some tests run real nodes
 * through this, others hand-made groups, and the rest compare definitions with the values listed
 * in the item tables. A change to a tool row or a node's groups will usually need a matching
 * change in the expectations here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/content/tool.h"
#include "engine/inventory/itemstack.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

class GrundelTools : public grundel::test::SharedWorldTest<GrundelTools> {
 protected:
  // An empty name selects the bare hand, which has no item definition. The result is a reference
  // into the registry's definitions, so a test that wants to alter capabilities must copy them
  // first.
  static const engine::ToolCapabilities& caps(const std::string& tool) {
    if (tool.empty()) return w().registry().hand_capabilities();
    const engine::ItemDef* d = w().item_def(tool);
    EXPECT_NE(d, nullptr) << tool;
    EXPECT_TRUE(d && d->tool_capabilities) << tool;
    return *d->tool_capabilities;
  }
  static engine::DigParams dig(const std::string& tool, const std::string& node) {
    const engine::NodeDef* n = w().node_def(node);
    EXPECT_NE(n, nullptr) << node;
    // An unknown node has already failed the check above; empty groups let the remaining cases
    // still run.
    return engine::dig_params(n ? n->groups : engine::Groups{}, caps(tool));
  }
};

// Despite the name, these materials serve for shovels, axes and swords too, since the four
// families share them.
const std::vector<std::string> pick_materials{"wood",   "stone", "steel",
                                              "bronze", "mese",  "diamond"};

TEST_F(GrundelTools, ToolsAgainstNodes) {
  struct Case {
    const char* tool;  // "" is the hand
    const char* node;
    bool digs;
  };
  // Two things decide a case: the tool needs a time for the node's rating in its own group, and
  // its maximum level must not be below the node's level. So a diamond pickaxe fails on dirt,
  // which is no cracky node, and steel with maximum level 2 fails on the diamond block, which mese
  // and diamond with level 3 can dig.
  const std::vector<Case> cases{
      {"grundel:pick_wood", "grundel:stone", true},
      {"grundel:pick_wood", "grundel:stone_with_coal", true},
      {"grundel:pick_wood", "grundel:stone_with_iron", false},
      {"grundel:pick_wood", "grundel:stone_with_copper", false},
      {"grundel:pick_wood", "grundel:stone_with_gold", false},
      {"grundel:pick_stone", "grundel:stone_with_iron", true},
      {"grundel:pick_stone", "grundel:stone_with_gold", true},
      {"grundel:pick_stone", "grundel:stone_with_mese", false},
      {"grundel:pick_stone", "grundel:stone_with_diamond", false},
      {"grundel:pick_steel", "grundel:stone_with_mese", true},
      {"grundel:pick_steel", "grundel:stone_with_diamond", true},
      {"grundel:pick_steel", "grundel:obsidian", true},
      {"grundel:pick_steel", "grundel:steelblock", true},
      {"grundel:pick_steel", "grundel:mese", true},
      {"grundel:pick_steel", "grundel:diamondblock", false},
      {"grundel:pick_bronze", "grundel:diamondblock", false},
      {"grundel:pick_mese", "grundel:diamondblock", true},
      {"grundel:pick_diamond", "grundel:diamondblock", true},
      // No hardness tier: dug like mese ore.
      {"grundel:pick_steel", "grundel:goldblock", true},
      {"grundel:pick_stone", "grundel:goldblock", false},
      {"grundel:pick_wood", "grundel:obsidianbrick", false},
      {"grundel:pick_diamond", "grundel:dirt", false},
      {"grundel:shovel_wood", "grundel:dirt", true},
      {"grundel:shovel_wood", "grundel:gravel", true},
      {"grundel:shovel_wood", "grundel:sandstone", true},
      {"grundel:shovel_diamond", "grundel:stone", false},
      {"grundel:axe_wood", "grundel:wood", true},
      {"grundel:axe_diamond", "grundel:birch_wood", true},
      {"grundel:axe_wood", "grundel:stone", false},
      {"grundel:sword_wood", "grundel:wood", false},
      {"", "grundel:wood", true},
      {"", "grundel:glass", true},
      {"", "grundel:meselamp", true},
      {"", "grundel:dirt_with_grass", true},
      {"", "grundel:gravel", true},
      {"", "grundel:stone", false},
      {"", "grundel:stone_with_coal", false},
      {"", "grundel:brick", false},
      {"", "grundel:ice", false},
      {"", "grundel:cloud", false},
      {"grundel:pick_diamond", "grundel:cloud", false},
      {"grundel:shovel_diamond", "grundel:cloud", false},
      {"grundel:axe_diamond", "grundel:cloud", false},
      {"grundel:sword_diamond", "grundel:cloud", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dig(c.tool, c.node).diggable, c.digs) << '"' << c.tool << "\" on " << c.node;
}

TEST_F(GrundelTools, EveryAxeAndTheHandDigPlanks) {
  for (const auto& m : pick_materials)
    EXPECT_TRUE(dig("grundel:axe_" + m, "grundel:wood").diggable) << m;
  // Planks are diggable by hand but slowly; the exact time guards the hand's own capabilities.
  EXPECT_DOUBLE_EQ(dig("", "grundel:wood").time, 2.0);
}

TEST_F(GrundelTools, SnappyAndChoppyShapes) {
  // Leaves (snappy 3) and a cactus (snappy 1, choppy 3) as shapes of groups.
  const engine::Groups leaves{{"snappy", 3}}, cactus{{"snappy", 1}, {"choppy", 3}},
      trunk{{"choppy", 2}, {"oddly_breakable_by_hand", 1}};
  for (const auto& m : pick_materials) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(engine::dig_params(leaves, caps("grundel:sword_" + m)).diggable);
    EXPECT_TRUE(engine::dig_params(cactus, caps("grundel:axe_" + m)).diggable);
    EXPECT_TRUE(engine::dig_params(trunk, caps("grundel:axe_" + m)).diggable);
    // Swords reach the cactus only through snappy 1, which wood and stone swords can't dig; axes
    // of every material manage it through choppy 3.
    bool strong = m != "wood" && m != "stone";
    EXPECT_EQ(engine::dig_params(cactus, caps("grundel:sword_" + m)).diggable, strong);
  }
  EXPECT_TRUE(engine::dig_params(leaves, caps("")).diggable);
  EXPECT_TRUE(engine::dig_params(trunk, caps("")).diggable);
  // The hand digs the trunk but not the cactus, which lacks the oddly_breakable_by_hand group.
  EXPECT_FALSE(engine::dig_params(cactus, caps("")).diggable);
}

TEST_F(GrundelTools, DigTimesUseTheLevelDifference) {
  struct Case {
    const char* tool;
    const char* node;
    double time;
  };
  // The rating's time is divided by the level difference once that exceeds 1. A steel pickaxe has
  // maximum level 2 and stone is level 0, so its 0.80 seconds become 0.40; differences of 0 and 1
  // leave the time as listed.
  const std::vector<Case> cases{
      {"grundel:pick_wood", "grundel:stone", 1.60},           // level difference 1
      {"grundel:pick_steel", "grundel:stone", 0.80 / 2},      // 2
      {"grundel:pick_diamond", "grundel:stone", 0.50 / 3},    // 3
      {"grundel:pick_diamond", "grundel:diamondblock", 2.0},  // 0
      {"grundel:pick_steel", "grundel:obsidian", 4.00},       // 0
      {"grundel:shovel_wood", "grundel:dirt", 0.60},
      {"grundel:shovel_steel", "grundel:gravel", 0.90 / 2},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(dig(c.tool, c.node).time, c.time) << c.tool << " " << c.node;
}

// Digs each node until the tool breaks. For the wooden pickaxe on stone, 10 uses x 3 give 30, and
// 65536 / 30 is 2184 in whole numbers: 30 digs add up to 65520, and the 31st goes past the limit.
// Dropping the fraction is what keeps the full number of digs; rounding 2184.5 up would break the
// tool on the 30th.
TEST_F(GrundelTools, WearAndBreaking) {
  struct Case {
    const char* tool;
    const char* node;
    int digs_before_break;  // digs that leave the tool whole
  };
  // Uses x 3 per level of difference; wear per dig 65536 / uses.
  const std::vector<Case> cases{
      {"grundel:pick_wood", "grundel:stone", 30},      // 10 x 3
      {"grundel:pick_steel", "grundel:obsidian", 20},  // no difference
      {"grundel:pick_steel", "grundel:stone", 180},    // 20 x 9
      {"grundel:shovel_bronze", "grundel:dirt", 360},  // 40 x 9
      {"grundel:axe_diamond", "grundel:wood", 270},    // 30 x 9 (maximum level 2)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.node);
    auto p = dig(c.tool, c.node);
    ASSERT_TRUE(p.diggable);
    // With zero wear the tool would never break and the loop below would not end.
    ASSERT_GT(p.wear, 0);
    engine::ItemStack tool(c.tool);
    int whole = 0;
    while (tool.add_wear(p.wear)) ++whole;
    EXPECT_EQ(whole, c.digs_before_break);
    // A broken tool leaves an empty stack, not a worn-out item.
    EXPECT_TRUE(tool.empty());
  }
}

TEST_F(GrundelTools, FamilyPatternBreakersStandAsListed) {
  auto cap = [](const std::string& tool, const char* group) {
    // at() throws if the tool has no capability for the group, so a wrong group fails the test
    // instead of comparing defaults.
    return caps(tool).groupcaps.at(group);
  };
  // Pins the values that look like slips in the tables, so that nobody evens them out. The diamond
  // axe stays below mese in level, and the diamond shovel has drop level 1 where mese has 3.
  EXPECT_EQ(cap("grundel:axe_diamond", "choppy").maxlevel, 2);
  EXPECT_EQ(cap("grundel:axe_mese", "choppy").maxlevel, 3);
  EXPECT_EQ(caps("grundel:shovel_diamond").max_drop_level, 1);
  EXPECT_EQ(caps("grundel:shovel_mese").max_drop_level, 3);
  EXPECT_EQ(caps("grundel:axe_mese").max_drop_level, 1);
  EXPECT_EQ(caps("grundel:sword_diamond").max_drop_level, 1);
  EXPECT_EQ(caps("grundel:pick_mese").max_drop_level, 3);
  // The same damage as the wooden shovel, though stone does more than wood among pickaxes and
  // axes.
  EXPECT_EQ(caps("grundel:shovel_stone").damage_groups.at("fleshy"), 2);
}

TEST_F(GrundelTools, BronzeEqualsSteelButLasts10UsesLonger) {
  const std::vector<std::pair<std::string, std::string>> kinds{
      {"pick", "cracky"}, {"shovel", "crumbly"}, {"axe", "choppy"}, {"sword", "snappy"}};
  for (const auto& [kind, group] : kinds) {
    SCOPED_TRACE(kind);
    // Both are copies, because auto drops the reference that caps() returns; the change to bronze
    // below doesn't touch the registry.
    auto steel = caps("grundel:" + kind + "_steel");
    auto bronze = caps("grundel:" + kind + "_bronze");
    ASSERT_EQ(bronze.groupcaps.size(), 1u);
    EXPECT_EQ(bronze.groupcaps.at(group).uses, steel.groupcaps.at(group).uses + 10);
    // With the uses made equal, one comparison of the whole capabilities covers the remaining
    // values, such as times, level, punch interval and damage.
    bronze.groupcaps.at(group).uses = steel.groupcaps.at(group).uses;
    EXPECT_EQ(bronze, steel);
    EXPECT_EQ(w().item_def("grundel:" + kind + "_bronze")->wield_scale,
              w().item_def("grundel:" + kind + "_steel")->wield_scale);
  }
}

TEST_F(GrundelTools, LooksAndGroups) {
  const std::vector<std::string> kinds{"pick", "shovel", "axe", "sword"};
  for (const auto& kind : kinds)
    for (const auto& m : pick_materials) {
      const std::string name = "grundel:" + kind + "_" + m;
      SCOPED_TRACE(name);
      const engine::ItemDef* d = w().item_def(name);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->type, engine::ItemType::tool);
      EXPECT_EQ(d->inventory_image, "grundel_tool_" + m + kind + ".png");
      // Shovels are the one family whose held image is turned; the others must show the inventory
      // image unchanged.
      const std::string held =
          kind == "shovel" ? d->inventory_image + "^[transformR90" : d->inventory_image;
      EXPECT_EQ(d->wield_image, held);
      // Tools carry no item groups; what they dig lives in the capabilities, with exactly one
      // group per tool.
      EXPECT_TRUE(d->groups.empty());
      EXPECT_EQ(d->tool_capabilities->groupcaps.size(), 1u);
    }
  // The wooden shovel keeps scale 1 while the other shovels are enlarged, and the wooden sword is
  // likewise smaller than the stone one.
  EXPECT_EQ(w().item_def("grundel:shovel_wood")->wield_scale, (engine::Vec3{1, 1, 1}));
  EXPECT_EQ(w().item_def("grundel:shovel_stone")->wield_scale, (engine::Vec3{1.75, 1.55, 1}));
  EXPECT_EQ(w().item_def("grundel:sword_wood")->wield_scale, (engine::Vec3{1.25, 1.25, 1}));
  EXPECT_EQ(w().item_def("grundel:sword_stone")->wield_scale, (engine::Vec3{1.3, 1.3, 1}));
  EXPECT_EQ(w().item_def("grundel:pick_mese")->wield_scale, (engine::Vec3{1.32, 1.55, 1.1}));
}

TEST_F(GrundelTools, CraftItemsAndFuel) {
  struct Case {
    const char* name;
    const char* description;
    engine::Groups groups;
  };
  // Names omit the "grundel:" prefix because the image name is built from the same string below.
  const std::vector<Case> cases{
      {"mese_crystal", "Mese Crystal", {}},
      {"mese_crystal_fragment", "Mese Crystal Fragment", {}},
      {"coal_lump", "Coal Lump", {{"coal", 1}, {"fuel", 40}}},
      {"iron_lump", "Iron Lump", {}},
      {"copper_lump", "Copper Lump", {}},
      {"gold_lump", "Gold Lump", {}},
      {"diamond", "Diamond", {}},
      {"steel_ingot", "Steel Ingot", {}},
      {"copper_ingot", "Copper Ingot", {}},
      {"bronze_ingot", "Bronze Ingot", {}},
      {"gold_ingot", "Gold Ingot", {}},
      {"stick", "Stick", {{"stick", 1}, {"fuel", 1}}},
      {"paper", "Paper", {{"fuel", 1}}},
      {"clay_lump", "Clay Lump", {}},
      {"clay_brick", "Clay Brick", {}},
      {"obsidian_shard", "Obsidian Shard", {}},
      {"charcoal", "Charcoal", {{"coal", 1}, {"fuel", 30}}},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("grundel:") + c.name;
    SCOPED_TRACE(name);
    const engine::ItemDef* d = w().item_def(name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, engine::ItemType::craft);
    EXPECT_EQ(d->description, c.description);
    // Groups are compared as a whole, so an extra group fails as surely as a missing one; the
    // items with {} must have none.
    EXPECT_EQ(d->groups, c.groups);
    EXPECT_EQ(d->inventory_image, std::string("grundel_") + c.name + ".png");
  }
  // Steel takes the place of an iron ingot, so this name must stay unregistered.
  EXPECT_EQ(w().item_def("grundel:iron_ingot"), nullptr);
}

}  // namespace
