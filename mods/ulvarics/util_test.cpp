// Signal records, rule presets, rule/bit/table helpers, settings and on/off pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/core/facing.h"
#include "engine/core/log.h"
#include "engine/inventory/metadata.h"
#include "mods/ulvarics/fixture.h"
#include "mods/ulvarics/state.h"

namespace {

using engine::Pos;
using engine::Value;
using ulvaric::Rule;
using ulvaric::RuleList;

// Drops names and metarule borders but keeps order and repeats, so a comparison of two results
// checks the sequence of positions.
std::vector<Pos> offsets(const RuleList& r) {
  std::vector<Pos> out;
  for (const Rule& x : r.flat()) out.push_back(x.offset());
  return out;
}

// GoogleTest makes a new fixture object for each test, so every test here starts with a world of
// its own.
class SignalWorld : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{ulvaric::test::world_options()};
  engine::World& w() { return tw.w(); }
  engine::Node node(std::string_view name, uint8_t st = 0) { return w().make_node(name, st); }
};

// ---- presets ----

TEST_F(SignalWorld, PresetsListTheirOffsetsInOrder) {
  const ulvaric::Presets& p = ulvaric::rules(w());
  const std::vector<Pos> dflt{{0, 0, -1}, {1, 0, 0},  {-1, 0, 0}, {0, 0, 1},
                              {1, 1, 0},  {1, -1, 0}, {-1, 1, 0}, {-1, -1, 0},
                              {0, 1, 1},  {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
  // Each longer preset is the shorter one with one more offset in front: default has 12, floor 13,
  // pplate 14. Order matters, because the comparison below goes entry by entry and the wallmounted
  // test relies on floor's first rule.
  std::vector<Pos> floor{{0, -1, 0}};
  floor.insert(floor.end(), dflt.begin(), dflt.end());
  std::vector<Pos> pplate{{0, -2, 0}};
  pplate.insert(pplate.end(), floor.begin(), floor.end());
  struct Case {
    const char* name;
    const RuleList& rules;
    std::vector<Pos> want;
  };
  const std::vector<Case> cases{
      {"default", p.default_, dflt},
      {"floor", p.floor, floor},
      {"pplate", p.pplate, pplate},
      {"buttonlike",
       p.buttonlike,
       {{1, 0, 0}, {1, 1, 0}, {1, -1, 0}, {1, -1, 1}, {1, -1, -1}, {2, 0, 0}}},
      {"flat", p.flat, {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}}},
      {"alldirs", p.alldirs, {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.rules.is_nested());
    EXPECT_EQ(offsets(c.rules), c.want);
    std::set<Pos> unique(c.want.begin(), c.want.end());
    EXPECT_EQ(unique.size(), c.want.size()) << "each offset once";
  }
  // Neither straight up nor straight down in `default`.
  for (Pos o : dflt) EXPECT_FALSE(o.x == 0 && o.z == 0);
}

TEST_F(SignalWorld, WallmountedRulesPointAtTheSurfaceTheNodeHangsOn) {
  const ulvaric::Presets& p = ulvaric::rules(w());
  // The floor's first rule (0,-1,0) turned towards the mount: 0 ceiling .. 5 -z; 9 is out of
  // the table and takes the engine's fallback (the floor).
  for (uint8_t st : {0, 1, 2, 3, 4, 5, 9}) {
    SCOPED_TRACE(int(st));
    RuleList r = p.wallmounted_get(w(), node("sigtest:source_on", st));
    // Twelve default offsets and the one below make 13. Turning must neither drop one nor add one.
    ASSERT_EQ(r.flat().size(), 13u);
    EXPECT_EQ(r.flat()[0].offset(), engine::wallmounted_to_dir(st));
    std::set<Pos> unique;
    for (const Rule& x : r.flat()) unique.insert(x.offset());
    // Two offsets that fell onto each other in a turn would make the set smaller than 13.
    EXPECT_EQ(unique.size(), 13u);
  }
  // State 1 is the floor mount, for which the list has to come back unturned and in the same
  // order.
  EXPECT_EQ(p.wallmounted_get(w(), node("sigtest:source_on", 1)), p.floor);
}

TEST_F(SignalWorld, ButtonlikeRulesFollowTheFacing) {
  const ulvaric::Presets& p = ulvaric::rules(w());
  for (int st = 0; st < 26; ++st) {
    SCOPED_TRACE(st);
    RuleList r = p.buttonlike_get(w(), node("sigtest:source_on", uint8_t(st)));
    // The buttonlike preset starts with (1,0,0) and ends with (2,0,0). After any turn the first
    // rule must therefore be the facing direction and the sixth twice that direction.
    ASSERT_EQ(r.flat().size(), 6u);
    Pos dir = engine::facedir_to_dir(st);
    EXPECT_EQ(r.flat()[0].offset(), dir);
    EXPECT_EQ(r.flat()[5].offset(), dir * 2);
  }
  // The sets are built once: every call hands out the same storage.
  RuleList a = p.buttonlike_get(w(), node("sigtest:source_on", 3));
  RuleList b = p.buttonlike_get(w(), node("sigtest:source_on", 3));
  // same_list asks for shared storage, which is stricter than equal content.
  EXPECT_TRUE(a.same_list(b));
}

// ---- rotations and rule helpers ----

TEST(SignalRules, RotationsTurnOffsetsAndKeepNames) {
  // The three components differ in size and none is zero, so a swapped axis or a wrong sign shows
  // up in the result.
  const RuleList one{{1, 2, 3, "a"}};
  struct Case {
    const char* name;
    RuleList (*fn)(const RuleList&);
    Pos want;
  };
  const std::vector<Case> cases{{"right", ulvaric::rotate_rules_right, {-3, 2, 1}},
                                {"left", ulvaric::rotate_rules_left, {3, 2, -1}},
                                {"down", ulvaric::rotate_rules_down, {-2, 1, 3}},
                                {"up", ulvaric::rotate_rules_up, {2, -1, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuleList r = c.fn(one);
    EXPECT_EQ(r.flat()[0].offset(), c.want);
    EXPECT_EQ(r.flat()[0].name, "a");
    // Four quarter turns close the circle. Turning right takes (1,2,3) through (-3,2,1), (-1,2,-3)
    // and (3,2,-1) back to the start.
    RuleList back = c.fn(c.fn(c.fn(c.fn(one))));
    EXPECT_EQ(back.flat()[0].offset(), (Pos{1, 2, 3}));
  }
  // The mixed signs show that each component is negated, not forced negative. The name does not
  // carry over to the inverse.
  Rule inv = ulvaric::invertRule(Rule(1, -2, 3, "n"));
  EXPECT_EQ(inv.offset(), (Pos{-1, 2, -3}));
  EXPECT_EQ(inv.name, "");
  // Nested lists turn metarule by metarule.
  RuleList nested = ulvaric::rotate_rules_right(RuleList::nested({{{1, 0, 0}}, {{0, 0, 1}}}));
  ASSERT_TRUE(nested.is_nested());
  // Turning right takes (0,0,1) to (-1,0,0), and it must still sit in the second metarule.
  EXPECT_EQ(nested.metarules()[1][0].offset(), (Pos{-1, 0, 0}));
}

TEST(SignalRules, ChannelsOfNestedLists) {
  const RuleList flat{{1, 0, 0}, {-1, 0, 0}};
  // (1,0,0) is in the first and the third metarule on purpose: it tests that the first match wins
  // and that flattening keeps repeats.
  const RuleList nested =
      RuleList::nested({{{1, 0, 0}, {-1, 0, 0}}, {{0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}}});
  // No link at all stands for channel 1.
  EXPECT_EQ(ulvaric::rule2bit(std::nullopt, nested), 1);
  // The rule is not in the flat list, yet the answer is 1, because a flat list is not searched.
  EXPECT_EQ(ulvaric::rule2bit(Rule(0, 1, 0), flat), 1);
  EXPECT_EQ(ulvaric::rule2bit(Rule(0, 0, 1), nested), 2);
  EXPECT_EQ(ulvaric::rule2bit(Rule(1, 0, 0), nested), 1) << "the first metarule holding it";
  EXPECT_EQ(ulvaric::rule2bit(Rule(0, 1, 0, "named"), nested), 3) << "offsets only";
  EXPECT_EQ(ulvaric::rule2bit(Rule(5, 5, 5), nested), 0);

  // rule2bit would say 1 for this flat list, whereas rule2metaindex gives no value. The two differ
  // for a rule that isn't found as well: 0 from one, no value from the other.
  EXPECT_EQ(ulvaric::rule2metaindex(Rule(1, 0, 0), flat), std::nullopt);
  EXPECT_EQ(ulvaric::rule2metaindex(Rule(0, 1, 0), nested), 3);
  EXPECT_EQ(ulvaric::rule2metaindex(Rule(5, 5, 5), nested), std::nullopt);
  EXPECT_EQ(ulvaric::rule2metaindex(flat), std::nullopt);
  ASSERT_TRUE(ulvaric::rule2metaindex(nested));
  // The metarules hold 2, 1 and 2 rules, and the repeated (1,0,0) counts both times.
  EXPECT_EQ(ulvaric::rule2metaindex(nested)->flat().size(), 5u);

  EXPECT_TRUE(ulvaric::rule2meta(Rule(1, 0, 0), RuleList()).empty());
  EXPECT_EQ(ulvaric::rule2meta(Rule(9, 9, 9), flat).size(), 2u) << "a flat list is whole";
  EXPECT_EQ(ulvaric::rule2meta(Rule(0, 0, 1), nested).size(), 1u);
  // Unlike a flat list, a nested one gives nothing for a rule that none of its metarules holds.
  EXPECT_TRUE(ulvaric::rule2meta(Rule(9, 9, 9), nested).empty());

  EXPECT_TRUE(ulvaric::flattenrules(flat).same_list(flat)) << "handed back, not copied";
  RuleList joined = ulvaric::flattenrules(nested);
  EXPECT_FALSE(joined.is_nested());
  EXPECT_EQ(offsets(joined),
            (std::vector<Pos>{{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
}

TEST(SignalRules, TableFormsRoundTripAndRefuseBadRules) {
  // One rule has a name and the other doesn't, so the round trip covers the table form with the
  // name key and the one without.
  const RuleList nested = RuleList::nested({{{1, 0, 0, "a"}}, {{0, -1, 2}}});
  std::optional<RuleList> back = ulvaric::rules_from_value(ulvaric::rules_to_value(nested));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, nested);
  // Rules compare by offset only, so the equality above would hold even if the name had been lost.
  EXPECT_EQ(back->metarules()[0][0].name, "a");
  // An empty table has no first entry to show its shape and counts as flat.
  EXPECT_EQ(ulvaric::rules_from_value(Value::table()), RuleList());

  // Each text breaks one condition: not a table, no z, a fraction, a name that is a number, a key
  // beside the list, infinity, and a second metarule that is no table.
  const std::vector<const char*> bad{
      "return 5",
      "return {{x = 1, y = 0}}",
      "return {{x = 0.5, y = 0, z = 0}}",
      "return {{x = 1, y = 0, z = 0, name = 3}}",
      "return {{x = 1, y = 0, z = 0}, extra = 1}",
      "return {{x = 1/0, y = 0, z = 0}}",
      "return {{{x = 1, y = 0, z = 0}}, 7}",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::optional<Value> v = engine::deserialize(text);
    // The text has to parse first, so that the refusal below comes from rules_from_value and not
    // from the parser.
    ASSERT_TRUE(v);
    EXPECT_FALSE(ulvaric::rules_from_value(*v));
  }
  // 40000 passes as a whole number and is refused only by the map limits.
  EXPECT_FALSE(ulvaric::pos_from_value(*engine::deserialize("return {x = 40000, y = 0, z = 0}")));
  EXPECT_EQ(ulvaric::pos_from_value(ulvaric::pos_to_value({-3, 4, 5})), (Pos{-3, 4, 5}));
}

// ---- state numbers ----

TEST(SignalBits, BinaryTextHelpers) {
  struct Dec {
    uint64_t n;
    const char* bin;
  };
  // Zero has a branch of its own in dec2bin. The others check that the highest bit comes first and
  // that nothing is padded.
  for (const Dec& d :
       std::vector<Dec>{{0, "0"}, {1, "1"}, {2, "10"}, {5, "101"}, {255, "11111111"}})
    EXPECT_EQ(ulvaric::dec2bin(d.n), d.bin) << d.n;

  struct Bit {
    const char* bin;
    int m;
    bool want;
  };
  // Bits are counted from the right, starting at 1. Bit 4 of "101" lies past the left end and
  // reads as false.
  for (const Bit& b : std::vector<Bit>{{"101", 1, true},
                                       {"101", 2, false},
                                       {"101", 3, true},
                                       {"101", 4, false},
                                       {"0", 1, false}})
    EXPECT_EQ(ulvaric::get_bit(b.bin, b.m), b.want) << b.bin << " bit " << b.m;

  struct Set {
    const char* bin;
    int m;
    const char* value;
    const char* want;
  };
  // Besides plain changes, the rows cover a bit that already has the value, a text that grows from
  // "0" to "100", one that shrinks from "100" to "0", and a value that is neither "0" nor "1" and
  // changes nothing.
  for (const Set& s : std::vector<Set>{{"101", 2, "1", "111"},
                                       {"101", 1, "0", "100"},
                                       {"101", 1, "1", "101"},
                                       {"101", 2, "0", "101"},
                                       {"0", 3, "1", "100"},
                                       {"100", 3, "0", "0"},
                                       {"101", 2, "x", "101"}})
    EXPECT_EQ(ulvaric::set_bit(s.bin, s.m, s.value), s.want)
        << s.bin << " bit " << s.m << " to " << s.value;

  const std::vector<std::string> states{"a", "b", "c"};
  // "c" is third, so getstate gives 3, and getbinstate writes 3 - 1 = 2 as "10".
  EXPECT_EQ(ulvaric::getstate("c", states), 3);
  EXPECT_EQ(ulvaric::getbinstate("c", states), "10");
  try {
    ulvaric::getstate("z", states);
    // Reached only if getstate returns instead of throwing.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "z doesn't mention itself in {\"a\", \"b\", \"c\"}");
  }
}

// ---- records ----

TEST_F(SignalWorld, PredicatesReadTheRecordParts) {
  struct Case {
    const char* name;
    bool receptor, receptor_on, receptor_off, effector, effector_on, effector_off, conductor;
  };
  // Read the columns, not the node names: sigtest:effector_on answers to is_effector_off and not
  // to is_effector_on. sigtest:effector_change is an effector that answers to neither, and a name
  // without a definition is false throughout.
  const std::vector<Case> cases{
      {"sigtest:source_on", true, true, false, false, false, false, false},
      {"sigtest:source_off", true, false, true, false, false, false, false},
      {"sigtest:effector", false, false, false, true, true, true, false},
      {"sigtest:effector_on", false, false, false, true, false, true, false},
      {"sigtest:effector_off", false, false, false, true, true, false, false},
      {"sigtest:effector_change", false, false, false, true, false, false, false},
      {"sigtest:conductor_off", false, false, false, false, false, false, true},
      {"sigtest:multi_3", false, false, false, false, false, false, true},
      {"test:stone", false, false, false, false, false, false, false},
      {"nothing:here", false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ulvaric::is_receptor(w(), c.name), c.receptor);
    EXPECT_EQ(ulvaric::is_receptor_on(w(), c.name), c.receptor_on);
    EXPECT_EQ(ulvaric::is_receptor_off(w(), c.name), c.receptor_off);
    EXPECT_EQ(ulvaric::is_effector(w(), c.name), c.effector);
    EXPECT_EQ(ulvaric::is_effector_on(w(), c.name), c.effector_on);
    EXPECT_EQ(ulvaric::is_effector_off(w(), c.name), c.effector_off);
    EXPECT_EQ(ulvaric::is_conductor(w(), c.name), c.conductor);
    // The pointer has to be null for every name that is_receptor turns down, the unregistered one
    // included.
    EXPECT_EQ(ulvaric::get_receptor(w(), c.name) != nullptr, c.receptor);
  }
}

// Registers the nodes for the precedence test. Their rules use a different offset for each part,
// so the offset that comes back tells which part supplied it.
void load_precedence(engine::Loader& l) {
  using namespace ulvaric;
  auto reg = [&](const char* name, SignalRecord rec) {
    engine::NodeDef d = test::plain_node(name);
    // The record has to be in the extras before the definition is moved into register_node.
    d.extras.set(std::string(RECORD_KEY), std::move(rec));
    l.register_node(name, std::move(d));
  };
  SignalRecord both;
  both.effector = test::recording_effector(true, true, false);
  // For prec:both, z is 5 for the effector, 7 for the conductor and 9 for the receptor.
  both.effector->rules = RuleList{{0, 0, 5}};
  both.conductor = Conductor{"off", "prec:both", "", {}, RuleList{{0, 0, 7}}};
  both.receptor = Receptor{"on", RuleList{{0, 0, 9}}};
  reg("prec:both", both);
  SignalRecord re;
  re.receptor = Receptor{"on", RuleList{{0, 0, 9}}};
  re.effector = test::recording_effector(true, false, false);
  // The offset is built from the node's state, so a node with state 4 must give (4,0,0). That
  // shows the function is called with the node that was asked about.
  re.effector->rules = RulesFn([](const engine::World&, engine::Node n) {
    return RuleList{{int32_t(n.state), 0, 0}};
  });
  reg("prec:receptor_effector", re);
  SignalRecord bad;
  // The state list leaves out prec:bad_multi itself, so looking up its position in the list has to
  // throw.
  bad.conductor = Conductor{"", "", "", {"prec:a", "prec:b"}, {}};
  reg("prec:bad_multi", bad);
}

TEST(SignalRecords, ConductorRulesWinAndMissingRulesAreDefault) {
  engine::test::TestWorld tw(
      ulvaric::test::world_options({}, {{"prec", load_precedence, {"ulvarics"}, {}, ""}}));
  engine::World& w = tw.w();
  // Reads the first rule without a check, so a list that is present must not be empty.
  auto first = [](const std::optional<RuleList>& r) { return r ? r->flat()[0].offset() : Pos{}; };
  engine::Node both = w.make_node("prec:both");
  // With all three parts present, the conductor's rule (z = 7) answers for input and for output.
  EXPECT_EQ(first(ulvaric::get_any_inputrules(w, both)), (Pos{0, 0, 7}));
  EXPECT_EQ(first(ulvaric::get_any_outputrules(w, both)), (Pos{0, 0, 7}));
  // effector_get_rules goes to the effector part directly, so the conductor does not hide its rule
  // here.
  EXPECT_EQ(ulvaric::effector_get_rules(w, both).flat()[0].offset(), (Pos{0, 0, 5}));
  // Output rules come before input rules. A conductor supplies both, so its one rule is listed
  // twice.
  EXPECT_EQ(offsets(ulvaric::get_any_rules(w, both)), (std::vector<Pos>{{0, 0, 7}, {0, 0, 7}}));

  engine::Node re = w.make_node("prec:receptor_effector", 4);
  // Without a conductor, input comes from the effector and output from the receptor.
  EXPECT_EQ(first(ulvaric::get_any_inputrules(w, re)), (Pos{4, 0, 0})) << "a rules function";
  EXPECT_EQ(first(ulvaric::get_any_outputrules(w, re)), (Pos{0, 0, 9}));
  EXPECT_EQ(offsets(ulvaric::get_any_rules(w, re)), (std::vector<Pos>{{0, 0, 9}, {4, 0, 0}}));

  engine::Node stone = w.make_node("test:stone");
  // The get_any functions give no value when there are no rules to find, whereas
  // receptor_get_rules below falls back to the default preset for the same stone.
  EXPECT_FALSE(ulvaric::get_any_inputrules(w, stone));
  EXPECT_FALSE(ulvaric::get_any_outputrules(w, std::nullopt));
  EXPECT_EQ(ulvaric::receptor_get_rules(w, stone), ulvaric::rules(w).default_);
  EXPECT_EQ(ulvaric::effector_get_rules(w, w.make_node("sigtest:effector")),
            ulvaric::rules(w).default_);
  EXPECT_TRUE(ulvaric::get_any_rules(w, stone).empty());

  // A multi-state conductor missing from its own list is the registering package's fault.
  try {
    ulvaric::is_conductor_on(w, w.make_node("prec:bad_multi"));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "prec:bad_multi doesn't mention itself in {\"prec:a\", \"prec:b\"}");
  }
}

TEST_F(SignalWorld, ConductorStatesAndVariants) {
  using ulvaric::Link;
  // The names give the channel each link falls on in the sigtest:multi nodes. A channel is one bit
  // of the state number: 1, 2 and 4.
  const Link ch1(1, 0, 0), ch2(0, 0, -1), ch3(0, 1, 0);
  struct Case {
    const char* name;
    std::optional<Link> link;
    bool on;
    std::optional<std::string> to_on, to_off;
  };
  // The digit in a multi name is its bits: 6 is 110, channels 2 and 3 on and channel 1 off.
  // Turning channel 1 on gives 7, turning channel 2 off gives 4. No link means channel 1. A multi
  // node names a variant both ways, if need be itself, while a two-state conductor names only the
  // opposite one.
  const std::vector<Case> cases{
      {"sigtest:conductor_off", std::nullopt, false, "sigtest:conductor_on", std::nullopt},
      {"sigtest:conductor_on", ch1, true, std::nullopt, "sigtest:conductor_off"},
      {"sigtest:multi_0", std::nullopt, false, "sigtest:multi_1", "sigtest:multi_0"},
      {"sigtest:multi_1", std::nullopt, true, "sigtest:multi_1", "sigtest:multi_0"},
      {"sigtest:multi_1", ch1, true, "sigtest:multi_1", "sigtest:multi_0"},
      {"sigtest:multi_1", ch3, false, "sigtest:multi_5", "sigtest:multi_1"},
      {"sigtest:multi_6", ch2, true, "sigtest:multi_6", "sigtest:multi_4"},
      {"sigtest:multi_6", ch1, false, "sigtest:multi_7", "sigtest:multi_6"},
      {"sigtest:effector", std::nullopt, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.link ? " with a link" : ""));
    engine::Node n = node(c.name);
    const bool conductor = ulvaric::is_conductor(w(), c.name);
    EXPECT_EQ(ulvaric::is_conductor_on(w(), n, c.link), c.on);
    // Off is the opposite of on for conductors only; an effector is neither.
    EXPECT_EQ(ulvaric::is_conductor_off(w(), n, c.link), conductor && !c.on);
    EXPECT_EQ(ulvaric::get_conductor_on(w(), n, c.link), c.to_on);
    EXPECT_EQ(ulvaric::get_conductor_off(w(), n, c.link), c.to_off);
  }
  // With no node at all, both questions are answered false.
  EXPECT_FALSE(ulvaric::is_conductor_on(w(), std::nullopt));
  EXPECT_FALSE(ulvaric::is_conductor_off(w(), std::nullopt));
}

// ---- tables ----

TEST(SignalTables, CmpAnyIsContainment) {
  // Dereferences the result without a check, so the texts passed in must parse.
  auto v = [](const char* text) { return *engine::deserialize(text); };
  const Value r1 = v("return {x = 1, y = 0, z = 0}");
  const Value two = v("return {{x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 1}}");
  const Value three =
      v("return {{x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 1}, {x = 0, y = 1, z = 0}}");
  struct Case {
    Value a, b;
    bool want;
  };
  // The first argument has to be contained in the second. An extra name in b is therefore fine but
  // one in a is not, and an empty table fits in any table. Types must match first: the text "1" is
  // not the number 1, and an empty table is not nil.
  const std::vector<Case> cases{
      {Value::table(), three, true},
      {Value::table(), Value::table(), true},
      {two, three, true},
      {three, two, false},
      {r1, r1, true},
      {r1, v("return {x = 1, y = 0, z = 0, name = \"a\"}"), true},
      {v("return {x = 1, y = 0, z = 0, name = \"a\"}"), r1, false},
      {Value(1), Value(1), true},
      {Value(1), Value(2), false},
      {Value("1"), Value(1), false},
      {Value(), Value(), true},
      {Value::table(), Value(), false},
      {Value(1), Value::table(), false},
      {v("return {\"change\", {x = 1, y = 0, z = 0}}"), r1, false},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(ulvaric::cmpAny(cases[i].a, cases[i].b), cases[i].want) << "case " << i;
}

TEST(SignalTables, MergetablePutsDestFirstAndLetsItWin) {
  Value source = *engine::deserialize("return {1, 2, a = \"s\", b = {\"deep\"}}");
  Value dest = *engine::deserialize("return {9, a = \"d\"}");
  Value merged = ulvaric::mergetable(source, dest);
  // The merge starts from {9, a = "d"}, adds the missing b, leaves a as it is and then appends 1
  // and 2 after the 9.
  EXPECT_EQ(engine::serialize(merged), "return {9, 1, 2, [\"a\"] = \"d\", [\"b\"] = {\"deep\"}}");
  // Nothing is shared with either argument.
  Value& b = merged["b"];
  b.push_back("more");
  EXPECT_EQ(source["b"].size(), 1u);
  EXPECT_EQ(dest.size(), 1u);

  Value copy = ulvaric::tablecopy(source);
  EXPECT_EQ(copy, source);
  // Changes a table inside the copy, which would reach the source if only the top level had been
  // copied.
  copy["b"].push_back("x");
  EXPECT_EQ(source["b"].size(), 1u);
  EXPECT_EQ(ulvaric::tablecopy(Value(3)), Value(3));
}

// ---- settings ----

TEST(SignalSettings, TypedByTheDefault) {
  // The stored keys carry the "ulvaric." prefix, while setting() is called with the bare name.
  engine::test::TestWorld tw(ulvaric::test::world_options({{"ulvaric.seven", "7"},
                                                           {"ulvaric.word", "abc"},
                                                           {"ulvaric.nan", "nan"},
                                                           {"ulvaric.yes", "true"}}));
  engine::World& w = tw.w();
  // Capturing has to start before the first read, or the warnings counted at the end would be
  // missed.
  w.log().start_capture();
  EXPECT_EQ(ulvaric::setting(w, "unset", 4.0), 4.0);
  EXPECT_EQ(ulvaric::setting(w, "seven", 4.0), 7.0);
  EXPECT_EQ(ulvaric::setting(w, "word", 4.0), 4.0);
  // The second read of a bad value gives the default of this call, not the one from before, and
  // must not warn again.
  EXPECT_EQ(ulvaric::setting(w, "word", 5.0), 5.0);
  // "nan" is refused as a number, so the default comes back and a warning is logged.
  EXPECT_EQ(ulvaric::setting(w, "nan", 0.1), 0.1);
  EXPECT_EQ(ulvaric::setting(w, "yes", false), true);
  EXPECT_EQ(ulvaric::setting(w, "unset", true), true);
  // The same key that failed as a number is good text here, because the type of the default
  // decides how it is read.
  EXPECT_EQ(ulvaric::setting(w, "word", "x"), "abc");
  EXPECT_EQ(ulvaric::setting(w, "unset", "x"), "x");
  EXPECT_EQ(ulvaric::setting(w, "seven", Value(1)), Value(7));
  // A table as the default gives nil, even though the key is set.
  EXPECT_EQ(ulvaric::setting(w, "seven", Value::table()), Value());
  size_t warnings = 0;
  for (const engine::LogEntry& e : w.log().captured())
    if (e.level == engine::LogLevel::warning) {
      ++warnings;
      EXPECT_TRUE(e.text.find("ulvaric.word") != std::string::npos ||
                  e.text.find("ulvaric.nan") != std::string::npos)
          << e.text;
    }
  // Only word and nan were unreadable for their type. Unset keys take the default without a
  // warning.
  EXPECT_EQ(warnings, 2u) << "one per key";
}

// ---- on/off pairs ----

struct PairSeen {
  engine::NodeDef common_after;
};

void load_pairs(engine::Loader& l) {
  engine::NodeDef common = ulvaric::test::plain_node("Lever");
  common.groups = {{"cracky", 2}};
  ulvaric::register_node(
      l, "pairs:lever", common, [](engine::NodeDef& d) { d.description = "Lever (off)"; },
      [](engine::NodeDef& d) {
        d.description = "Lever (on)";
        d.groups["not_in_creative_inventory"] = 1;
      });
  // Saved after the call, because register_node writes the drop, the blast handler and the base
  // name into the definition it is given.
  l.world().package_state<PairSeen>().common_after = common;

  engine::NodeDef dropper = ulvaric::test::plain_node("Dropper");
  // This pair brings its own drop and blast handler, to show that register_node fills in a drop
  // only where there is none.
  dropper.drop.item = "pairs:other";
  dropper.blast_handler = [](engine::World&, Pos, double) {};
  // With empty callbacks, neither variant gets changes of its own.
  ulvaric::register_node(l, "pairs:dropper", dropper, {}, {});
}

TEST(SignalPairs, RegisterNodeMakesBothVariants) {
  engine::test::TestWorld tw(
      ulvaric::test::world_options({}, {{"pairs", load_pairs, {"ulvarics"}, {}, ""}}));
  engine::World& w = tw.w();
  const auto& order = w.registry().registration_order();
  // A name that isn't in the list gives the length of the list. That both variants exist is
  // checked further down.
  auto at = [&](const char* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  EXPECT_LT(at("pairs:lever_on"), at("pairs:lever_off")) << "the on variant first";

  const engine::NodeDef& common = w.package_state<PairSeen>().common_after;
  // Both variants drop the off one, so a lever that is on gives back an ordinary lever.
  EXPECT_EQ(common.drop.item, "pairs:lever_off");
  EXPECT_TRUE(common.blast_handler);
  ASSERT_TRUE(common.extras.get<std::string>(ulvaric::BASENAME_KEY));
  EXPECT_EQ(*common.extras.get<std::string>(ulvaric::BASENAME_KEY), "pairs:lever");

  for (const char* st : {"on", "off"}) {
    SCOPED_TRACE(st);
    const engine::NodeDef* d = w.node_def(std::string("pairs:lever_") + st);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d->extras.get<std::string>(ulvaric::STATE_KEY), st);
    EXPECT_EQ(*d->extras.get<std::string>(ulvaric::BASENAME_KEY), "pairs:lever");
    EXPECT_EQ(d->drop.item, "pairs:lever_off");
    EXPECT_EQ(d->description, std::string("Lever (") + st + ")") << "the variant's own field wins";
    EXPECT_EQ(d->groups.count("cracky"), 1u);
    // Only the callback for the on variant adds this group, so finding it on the off variant would
    // mean the two share a definition.
    EXPECT_EQ(d->groups.count("not_in_creative_inventory"), std::string(st) == "on" ? 1u : 0u);
  }
  EXPECT_EQ(w.node_def("pairs:dropper_on")->drop.item, "pairs:other") << "a drop of its own stays";

  // The state and the metadata are set first, so that the flips and the move below can be seen to
  // keep them.
  tw.set({0, 0, 0}, "pairs:lever_off", 3);
  w.meta({0, 0, 0})->set_string("k", "v");
  EXPECT_EQ(ulvaric::flipstate(w, {0, 0, 0}, w.get_node({0, 0, 0})), "on");
  EXPECT_EQ(tw.name_at({0, 0, 0}), "pairs:lever_on");
  EXPECT_EQ(w.get_node({0, 0, 0}).state, 3);
  EXPECT_EQ(w.find_meta({0, 0, 0})->get_string("k"), "v");
  // The node is read again because the first flip changed its name, and flipstate works out the
  // next state from the node it is given.
  EXPECT_EQ(ulvaric::flipstate(w, {0, 0, 0}, w.get_node({0, 0, 0})), "off");
  EXPECT_EQ(tw.name_at({0, 0, 0}), "pairs:lever_off");
  tw.set({1, 0, 0}, "test:stone");
  // A node that is not half of a pair gives an empty result and stays as it was.
  EXPECT_EQ(ulvaric::flipstate(w, {1, 0, 0}, w.get_node({1, 0, 0})), "");
  EXPECT_EQ(tw.name_at({1, 0, 0}), "test:stone");

  // The lever is off again by now, so that is the variant expected at the new position, with its
  // state and metadata, and air is left behind.
  ulvaric::move_node(w, {0, 0, 0}, {0, 0, 10});
  EXPECT_EQ(tw.name_at({0, 0, 0}), "air");
  EXPECT_EQ(tw.name_at({0, 0, 10}), "pairs:lever_off");
  EXPECT_EQ(w.get_node({0, 0, 10}).state, 3);
  // Stops the test if the metadata did not move along, before the pointer is used.
  ASSERT_TRUE(w.find_meta({0, 0, 10}));
  EXPECT_EQ(w.find_meta({0, 0, 10})->get_string("k"), "v");
}

}  // namespace
