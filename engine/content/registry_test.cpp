/*
 * Checks the registry, the naming rule and the drop computation through their public calls. Tests
 * that need a registry build a fresh one, so the first package node gets id 3, right after the
 * three built-ins. The Registry tests take names through registration, replacement, aliasing,
 * interning, overriding and freezing, and look at ids, pointers and listing order after the steps.
 * The RegistrationName tests run a table of inputs and inspect one error message. DropsTest shares
 * a few tools, an alias and a seeded random source among its cases.
 */
#include "engine/content/registry.h"

#include <gtest/gtest.h>

#include "engine/core/random.h"

namespace engine {
namespace {

NodeDef node_with(Groups groups) {
  NodeDef d;
  d.groups = std::move(groups);
  return d;
}

// The definition has no name yet: the registry fills it in from the name given at registration.
ItemDef craftitem(std::string description = "") {
  ItemDef d;
  d.type = ItemType::craft;
  d.description = std::move(description);
  return d;
}

TEST(Registry, BuiltIns) {
  Registry reg;
  EXPECT_EQ(reg.id("air"), CONTENT_AIR);
  EXPECT_EQ(reg.id("ignore"), CONTENT_IGNORE);
  EXPECT_EQ(reg.id("unknown"), CONTENT_UNKNOWN);
  const NodeDef& air = reg.node(CONTENT_AIR);
  EXPECT_FALSE(air.walkable);
  EXPECT_FALSE(air.pointable);
  EXPECT_FALSE(air.diggable);
  EXPECT_TRUE(air.buildable_to);
  EXPECT_TRUE(air.sunlight_propagates);
  EXPECT_TRUE(air.carries_light);
  EXPECT_FALSE(air.is_ground_content);
  const NodeDef& ignore = reg.node(CONTENT_IGNORE);
  EXPECT_FALSE(ignore.walkable);
  EXPECT_FALSE(ignore.pointable);
  EXPECT_FALSE(ignore.diggable);
  EXPECT_FALSE(ignore.buildable_to);
  const NodeDef& unknown = reg.node(CONTENT_UNKNOWN);
  EXPECT_TRUE(unknown.walkable);
  EXPECT_TRUE(unknown.pointable);
  EXPECT_TRUE(unknown.diggable);
  ASSERT_NE(reg.item(""), nullptr);
  EXPECT_EQ(reg.item("")->type, ItemType::none);
  // The constructor stores the built-ins through the same functions as packages do and then clears
  // the list, so an empty list with three nodes is the expected start.
  EXPECT_TRUE(reg.registration_order().empty());
  EXPECT_EQ(reg.node_count(), 3u);
}

TEST(Registry, NodesGetDenseIdsAndReplacingKeepsThem) {
  Registry reg;
  reg.register_node("pkg:stone", node_with({{"cracky", 3}}));
  reg.register_node("pkg:dirt", node_with({{"crumbly", 3}}));
  const content_t stone = reg.id("pkg:stone");
  // The built-ins hold 0 to 2, so the first registered node gets 3 and the next one 4.
  EXPECT_EQ(stone, 3);
  EXPECT_EQ(reg.id("pkg:dirt"), 4);
  EXPECT_EQ(reg.name(stone), "pkg:stone");
  EXPECT_EQ(reg.node(stone).name, "pkg:stone");
  EXPECT_EQ(reg.node(stone).type, ItemType::node);
  // The two lookups return the same object, as items_ points at the NodeDef owned by the node
  // table.
  EXPECT_EQ(reg.item("pkg:stone"), reg.node("pkg:stone")) << "a node is an item";

  // Keeps the address from before the second registration, to show that the new definition is
  // written into the existing object and that earlier pointers remain usable.
  const NodeDef* before = reg.node("pkg:stone");
  reg.register_node("pkg:stone", node_with({{"cracky", 1}}));
  EXPECT_EQ(reg.id("pkg:stone"), stone);
  EXPECT_EQ(reg.group("pkg:stone", "cracky"), 1);
  EXPECT_EQ(reg.node("pkg:stone"), before) << "definitions stay where they are";
  // Stone is listed once and still ahead of dirt, because replacing a name does not add it to the
  // order again.
  EXPECT_EQ(reg.registration_order(), (std::vector<std::string>{"pkg:stone", "pkg:dirt"}));
}

TEST(Registry, OutOfRangeIdsAnswerUnknown) {
  Registry reg;
  // The value fits content_t but lies far beyond the three stored nodes. Comparing addresses shows
  // that the shared "unknown" definition is returned, not a copy of it.
  EXPECT_EQ(&reg.node(content_t(60000)), &reg.node(CONTENT_UNKNOWN));
  EXPECT_EQ(reg.name(content_t(60000)), "unknown");
  EXPECT_TRUE(reg.is_unknown(content_t(60000)));
  EXPECT_FALSE(reg.is_unknown(CONTENT_AIR));
}

TEST(Registry, ItemsAreNotNodes) {
  Registry reg;
  reg.register_item("pkg:lump", craftitem("Lump"));
  // A plain item has no content id, so the lookup falls back to CONTENT_UNKNOWN, just as for a
  // name that was not registered.
  EXPECT_EQ(reg.id("pkg:lump"), CONTENT_UNKNOWN);
  EXPECT_EQ(reg.node("pkg:lump"), nullptr);
  ASSERT_NE(reg.item("pkg:lump"), nullptr);
  EXPECT_EQ(reg.item("pkg:lump")->description, "Lump");
  EXPECT_EQ(reg.item("pkg:nothing"), nullptr);
  EXPECT_EQ(reg.id("pkg:nothing"), CONTENT_UNKNOWN);

  ItemDef as_node;
  as_node.type = ItemType::node;
  reg.register_item("pkg:block", as_node);
  EXPECT_NE(reg.node("pkg:block"), nullptr) << "an item def of type node becomes a node";

  // The same name now goes from plain item to node and back. The first change gives it a new id
  // and points the name at the node.
  reg.register_node("pkg:lump", NodeDef{});
  EXPECT_NE(reg.id("pkg:lump"), CONTENT_UNKNOWN) << "an item may be registered again as node";
  reg.register_item("pkg:lump", craftitem());
  // The id remains in the table as a flagged placeholder, so the node lookup by name gives null
  // although the item lookup below finds the new plain definition.
  EXPECT_EQ(reg.node("pkg:lump"), nullptr);
  EXPECT_EQ(reg.item("pkg:lump")->type, ItemType::craft);
}

TEST(Registry, Aliases) {
  Registry reg;
  reg.register_alias("old:stone", "pkg:stone");  // the target comes later
  // The alias exists, but its target is not registered yet, so there is nothing to find. Aliases
  // are followed at lookup time, which is why the same name works after the next line.
  EXPECT_EQ(reg.node("old:stone"), nullptr);
  reg.register_node("pkg:stone", NodeDef{});
  EXPECT_EQ(reg.resolve("old:stone"), "pkg:stone");
  EXPECT_EQ(reg.id("old:stone"), reg.id("pkg:stone"));
  EXPECT_EQ(reg.node("old:stone"), reg.node("pkg:stone"));
  EXPECT_TRUE(reg.is_alias("old:stone"));

  // Here the alias comes first and a real item of the same name second; from then on the alias is
  // hidden without being removed.
  reg.register_alias("pkg:shadow", "pkg:stone");
  reg.register_item("pkg:shadow", craftitem("real"));
  EXPECT_EQ(reg.resolve("pkg:shadow"), "pkg:shadow") << "a real registration wins";
  EXPECT_EQ(reg.item("pkg:shadow")->description, "real");
  // Without the rule that a plain item hides an alias, this would answer the id of pkg:stone.
  EXPECT_EQ(reg.id("pkg:shadow"), CONTENT_UNKNOWN);
  EXPECT_FALSE(reg.is_alias("pkg:shadow"));
  EXPECT_EQ(reg.resolve("pkg:nothing"), "pkg:nothing");
}

TEST(Registry, InternUnknownKeepsTheSavedName) {
  Registry reg;
  reg.register_node("pkg:stone", NodeDef{});
  const content_t a = reg.intern_unknown("gone:thing");
  // Stone has id 3, and the interned name takes the next free one, 4.
  EXPECT_GT(a, reg.id("pkg:stone"));
  EXPECT_EQ(reg.intern_unknown("gone:thing"), a) << "idempotent";
  EXPECT_EQ(reg.name(a), "gone:thing");
  EXPECT_TRUE(reg.is_unknown(a));
  EXPECT_TRUE(reg.node(a).walkable);
  EXPECT_TRUE(reg.node(a).diggable);
  // The id lookup and the node lookup differ on purpose: the saved name owns an id, but its
  // definition is a placeholder, so the node lookup by name gives null.
  EXPECT_EQ(reg.id("gone:thing"), a);
  EXPECT_EQ(reg.node("gone:thing"), nullptr) << "nothing registers it";
  EXPECT_EQ(reg.intern_unknown("pkg:stone"), reg.id("pkg:stone"));
  reg.register_alias("old:stone", "pkg:stone");
  // The alias leads to a registered node, so its id is returned and no placeholder is made.
  EXPECT_EQ(reg.intern_unknown("old:stone"), reg.id("pkg:stone"));
  EXPECT_EQ(reg.intern_unknown(""), CONTENT_UNKNOWN);
  reg.freeze();
  // Interning does not check the frozen state, unlike the registration calls, so a new name still
  // gets an id of its own here.
  EXPECT_NE(reg.intern_unknown("gone:other"), CONTENT_UNKNOWN) << "map loading goes on";
}

TEST(Registry, FreezeRefusesRegistration) {
  Registry reg;
  reg.register_node("pkg:stone", NodeDef{});
  reg.freeze();
  EXPECT_TRUE(reg.frozen());
  EXPECT_THROW(reg.register_node("pkg:x", NodeDef{}), LoadError);
  EXPECT_THROW(reg.register_item("pkg:y", craftitem()), LoadError);
  EXPECT_THROW(reg.register_alias("a", "pkg:stone"), LoadError);
  EXPECT_THROW(reg.register_craft(CraftRecipe::cooking("pkg:stone", "pkg:stone")), LoadError);
  EXPECT_THROW(reg.override_node("pkg:stone", [](NodeDef&) {}), LoadError);
  // An empty wrapper would be ignored while loading, but the frozen check comes first, so this
  // throws as well.
  EXPECT_THROW(reg.wrap_items({}), LoadError);
  // The refused registration above must leave no trace behind.
  EXPECT_EQ(reg.item("pkg:y"), nullptr);
}

TEST(Registry, BadStoredNamesAreRefused) {
  Registry reg;
  // The empty name is refused for nodes before the wrapper chain starts; the other two names get
  // as far as the store step and fail its character check.
  EXPECT_THROW(reg.register_node("", NodeDef{}), LoadError);
  EXPECT_THROW(reg.register_node("pkg:with space", NodeDef{}), LoadError);
  EXPECT_THROW(reg.register_item("pkg:\"q\"", craftitem()), LoadError);
}

TEST(Registry, OverrideChangesInPlaceAndKeepsName) {
  Registry reg;
  reg.register_node("pkg:stone", node_with({{"cracky", 3}}));
  // The callback sees the node as an ItemDef and edits the stored object itself. The group it adds
  // stays, while the changed name is put back afterwards.
  EXPECT_TRUE(reg.override_item("pkg:stone", [](ItemDef& d) {
    d.groups["stone"] = 1;
    d.name = "hijack";
  }));
  EXPECT_EQ(reg.group("pkg:stone", "stone"), 1);
  EXPECT_EQ(reg.node("pkg:stone")->name, "pkg:stone");
  EXPECT_TRUE(reg.override_node("pkg:stone", [](NodeDef& d) { d.walkable = false; }));
  EXPECT_FALSE(reg.node(reg.id("pkg:stone")).walkable);
  EXPECT_FALSE(reg.override_item("pkg:nothing", [](ItemDef&) {}));
  reg.register_item("pkg:lump", craftitem());
  // The item exists but is not a node, so there is no NodeDef to hand to the callback and the
  // result is false.
  EXPECT_FALSE(reg.override_node("pkg:lump", [](NodeDef&) {}));
}

TEST(Registry, ToolsStackAloneAndTheHandGivesCapabilities) {
  Registry reg;
  ItemDef pick;
  pick.type = ItemType::tool;
  reg.register_item("pkg:pick", pick);
  // The definition left stack_max at its default, which for a tool is turned into 1.
  EXPECT_EQ(reg.item("pkg:pick")->stack_max, 1);
  // The hand made by the constructor has no capabilities, so the registry's own empty set is
  // returned.
  EXPECT_TRUE(reg.hand_capabilities().groupcaps.empty());
  ItemDef hand;
  hand.tool_capabilities = ToolCapabilities{};
  hand.tool_capabilities->groupcaps["crumbly"].times[3] = 0.7;
  // The hand is already known under the empty name, so this replaces its definition in place.
  reg.register_item("", hand);
  EXPECT_EQ(reg.hand_capabilities().groupcaps.count("crumbly"), 1u);
  EXPECT_EQ(reg.item("")->name, "");
  EXPECT_TRUE(reg.registration_order() == std::vector<std::string>{"pkg:pick"})
      << "the hand is not listed";
}

TEST(Registry, WrappersRunNewestFirstAndApplyOnlyAfterInstall) {
  Registry reg;
  std::vector<std::string> log;
  // Registered before a wrapper exists, so it must show up neither in the log nor with a changed
  // description.
  reg.register_item("pkg:early", craftitem());
  reg.wrap_items([&](std::string name, ItemDef* item, NodeDef* node, const ItemRegNext& next) {
    log.push_back("old " + name);
    next(name, item, node);
  });
  reg.wrap_items([&](std::string name, ItemDef* item, NodeDef* node, const ItemRegNext& next) {
    log.push_back("new " + name);
    if (name == "pkg:dropped") return;  // not calling next drops the registration
    if (item) item->description = "wrapped";
    if (node) node->description = "wrapped node";
    next(name, item, node);
  });
  reg.register_item("pkg:late", craftitem());
  reg.register_node("pkg:block", NodeDef{});
  reg.register_item("pkg:dropped", craftitem());
  // The newest wrapper logs first and then calls the older one. For pkg:dropped it returns without
  // calling next, so no "old" line follows and nothing is stored.
  EXPECT_EQ(log, (std::vector<std::string>{"new pkg:late", "old pkg:late", "new pkg:block",
                                           "old pkg:block", "new pkg:dropped"}));
  EXPECT_EQ(reg.item("pkg:late")->description, "wrapped");
  EXPECT_EQ(reg.node("pkg:block")->description, "wrapped node");
  EXPECT_EQ(reg.item("pkg:dropped"), nullptr);
  EXPECT_EQ(reg.item("pkg:early")->description, "");
}

TEST(Registry, RecipeWrappersSeeEveryRecipe) {
  Registry reg;
  reg.register_item("pkg:a", craftitem());
  reg.register_item("pkg:b", craftitem());
  std::vector<std::string> seen;
  reg.wrap_recipes([&](CraftRecipe& r, const RecipeRegNext& next) {
    seen.push_back(r.output);
    // The log above holds the output as it was on entry; this change is what the recipe registry
    // receives, as the wrapper passes on the same object.
    if (r.output == "pkg:a") r.output = "pkg:b";
    next(r);
  });
  reg.register_craft(CraftRecipe::shapeless("pkg:a", {"pkg:b"}));
  EXPECT_EQ(seen, std::vector<std::string>{"pkg:a"});
  ASSERT_EQ(reg.crafts().all().size(), 1u);
  EXPECT_EQ(reg.crafts().all()[0].output, "pkg:b");
}

struct NameCase {
  const char* package;
  const char* name;
  const char* full;  // nullptr: LoadError
};

// The inputs cover bare names, the package's own prefix, the leading ":" for another namespace,
// and failures such as an empty part, a missing second colon or a forbidden character. Neither "-"
// nor "." is accepted here, although the registry's own check on stored names allows both.
TEST(RegistrationName, PrefixRule) {
  const std::vector<NameCase> cases = {
      {"grundel", "stone", "grundel:stone"},
      {"grundel", "grundel:stone", "grundel:stone"},
      {"quibbet", ":trambol:cart", "trambol:cart"},
      {"pkg", "", ""},
      {"pkg", "other:stone", nullptr},
      {"pkg", "pkg:", nullptr},
      {"pkg", ":", nullptr},
      {"pkg", ":nocolon", nullptr},
      {"pkg", "::thing", nullptr},
      {"pkg", "bad-name", nullptr},
      {"pkg", "pkg:two:colons", nullptr},
      {"pkg", "pkg:sp ace", nullptr},
      {"pkg", ":a:b.c", nullptr},
      {"pkg", "Mixed_Case9", "pkg:Mixed_Case9"},
  };
  for (const auto& c : cases) {
    // Names the failing row in the test output, since the rows share the same expectation lines.
    SCOPED_TRACE(std::string(c.package) + " / " + c.name);
    if (c.full) {
      EXPECT_EQ(registration_name(c.package, c.name), c.full);
    } else {
      EXPECT_THROW(registration_name(c.package, c.name), LoadError);
    }
  }
}

TEST(RegistrationName, MessageNamesTheOffender) {
  try {
    registration_name("pkg", "other:stone");
    FAIL() << "expected a LoadError";
  } catch (const LoadError& e) {
    // The message must quote the name as written and also show the prefix the package should have
    // used.
    EXPECT_NE(std::string(e.what()).find("other:stone"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("pkg:"), std::string::npos);
  }
}

// Gives the drop tests one node, two tools whose names both contain "pick", and an alias for the
// steel one. GoogleTest builds a new fixture for each test, so the seeded source starts from the
// same state each time.
class DropsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.register_node("pkg:stone", NodeDef{});
    ItemDef pick;
    pick.type = ItemType::tool;
    reg.register_item("pkg:pick_steel", pick);
    reg.register_item("pkg:pick_wood", pick);
    reg.register_alias("old_pick", "pkg:pick_steel");
  }
  // Turns the stacks into item strings, so that a test can compare names, counts and order in one
  // expectation.
  std::vector<std::string> drops(const NodeDef& d, std::string_view tool) {
    std::vector<std::string> out;
    for (const auto& s : drops_of(reg, d, tool, rng)) out.push_back(s.to_string());
    return out;
  }
  Registry reg;
  Random rng{42};
};

TEST_F(DropsTest, PlainForms) {
  // The node's drop is unset, so it gives itself.
  EXPECT_EQ(drops(*reg.node("pkg:stone"), ""), std::vector<std::string>{"pkg:stone"});
  NodeDef d;
  // This definition is not registered: drops_of reads the definition it is given and uses the
  // registry for tool names, so it needs no content id.
  d.name = "pkg:clay";
  d.drop.item = "pkg:lump 4";
  EXPECT_EQ(drops(d, ""), std::vector<std::string>{"pkg:lump 4"});
  d.drop.item = "";
  EXPECT_TRUE(drops(d, "").empty());
  // A string that does not parse to a stack adds nothing, instead of putting an empty stack in the
  // result.
  d.drop.item = "not an \" item";
  EXPECT_TRUE(drops(d, "").empty());
  EXPECT_TRUE(drops(reg.node(CONTENT_AIR), "").empty());
}

TEST_F(DropsTest, TableFiltersByToolAndCapsItems) {
  NodeDef d;
  d.name = "pkg:ore";
  DropTable t;
  // The limit counts table entries that were given, not stacks. With the steel pick the first two
  // entries use it up, yet they yield three stacks because the second entry has two items.
  t.max_items = 2;
  t.items.push_back({{"pkg:gem"}, 1, {"pkg:pick_steel"}});
  t.items.push_back({{"pkg:shard 2", "pkg:dust"}, 1, {"~pick"}});
  t.items.push_back({{"pkg:rock"}, 1, {}});
  t.items.push_back({{"pkg:fourth"}, 1, {}});
  d.drop.table = t;
  EXPECT_EQ(drops(d, "pkg:pick_steel"),
            (std::vector<std::string>{"pkg:gem", "pkg:shard 2", "pkg:dust"}));
  EXPECT_EQ(drops(d, "old_pick"), drops(d, "pkg:pick_steel")) << "aliases resolve";
  // The wooden pick is refused by the first entry, which costs nothing of the limit. The second
  // entry matches on "pick" and counts 1, the third has no tool list and counts 2, and the loop
  // stops before the fourth.
  EXPECT_EQ(drops(d, "pkg:pick_wood"),
            (std::vector<std::string>{"pkg:shard 2", "pkg:dust", "pkg:rock"}));
  // The empty tool name neither equals the steel pick nor contains "pick", so the two entries
  // without a tool list are what remains.
  EXPECT_EQ(drops(d, ""), (std::vector<std::string>{"pkg:rock", "pkg:fourth"}));
}

TEST_F(DropsTest, RarityIsOneInN) {
  NodeDef d;
  d.name = "pkg:grass";
  DropTable t;
  t.items.push_back({{"pkg:seed"}, 8, {}});
  d.drop.table = t;
  int got = 0;
  for (int i = 0; i < 4000; ++i) got += int(drops(d, "").size());
  // With a chance of one in 8, 4000 digs give about 500 seeds. The standard deviation is about 21,
  // so bounds 150 away on either side leave ample room for chance.
  EXPECT_GT(got, 350);
  EXPECT_LT(got, 650);

  // Two sources of their own are used because the fixture's source has already advanced. They are
  // drawn from in turn, and equal sequences show that the result depends on the source passed in.
  Random a{7}, b{7};
  std::vector<size_t> first, second;
  for (int i = 0; i < 50; ++i) {
    first.push_back(drops_of(reg, d, "", a).size());
    second.push_back(drops_of(reg, d, "", b).size());
  }
  EXPECT_EQ(first, second) << "the same seed gives the same drops";
}

}  // namespace
}  // namespace engine
