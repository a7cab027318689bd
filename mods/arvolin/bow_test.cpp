// Loading and shooting bows: what a load takes, what a loaded record may say, wear.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/value.h"
#include "mods/arvolin/test_util.h"

namespace arvolin::test {
namespace {

using engine::ItemStack;

// Loads and fires bows, either through the player's use action with arrows in slot 0 and the bow
// in slot 1, or by handing a stack straight to shoot. The first use renames the bow to its loaded
// item and writes arrow name and shots into its metadata; the next use fires that record and gives
// the unloaded name back. Arrows of a volley appear over several steps, so the world is stepped
// before they are counted. Hand-written records stand in for loading where a bad record or a long
// run of shots is tested. The last tests check what registration fills in.
std::string record_text(const std::string& arrow, engine::Value shots) {
  engine::Value v = engine::Value::table();
  v.set("arrow", arrow);
  v.set("shots", std::move(shots));
  return engine::serialize(v);
}

ItemStack loaded(const std::string& bow, const std::string& raw) {
  ItemStack s(bow + "_loaded");
  // With an empty text the key is not set at all, which gives a loaded bow without a record.
  if (!raw.empty()) s.meta().set_string(std::string(BOW_RECORD_KEY), raw);
  return s;
}

struct LoadCase {
  const char* name;
  std::optional<std::string> creative;  // the setting; nothing: read gives no value
  int arrows;
  int shots;  // loaded
  int left;   // arrows left in the slot
};

TEST(BowLoad, TripleBowByCreativeSetting) {
  // Where arrows are paid for, shots are the smaller of 3 and the arrows present: 5 arrows load 3
  // and leave 2. Where they are free, even 2 arrows load 3 and the slot stays as it was. A
  // malformed setting pays like "false"; a missing value does not.
  const LoadCase cases[] = {
      {"false, 2 arrows", "false", 2, 2, 0},         {"false, 5 arrows", "false", 5, 3, 2},
      {"true, 2 arrows", "true", 2, 3, 2},           {"true, 5 arrows", "true", 5, 3, 5},
      {"malformed, 2 arrows", "maybe", 2, 2, 0},     {"malformed, 5 arrows", "maybe", 5, 3, 2},
      {"no value, 2 arrows", std::nullopt, 2, 3, 2},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    if (c.creative) s.push_back({"creative_mode", *c.creative});
    Range r(s);
    // Leaving the setting out of the list is not enough to get this case, so the value is cleared
    // by hand. It must happen before the first use, since pays() reads it then.
    if (!c.creative) state(r.w()).creative.reset();
    r.arm("arvolin:arrow " + std::to_string(c.arrows), "arvolin:bow_triple_steel");
    r.use();
    const ItemStack bow = r.slot(1);
    EXPECT_EQ(bow.name(), "arvolin:bow_triple_steel_loaded");
    const std::optional<BowRecord> rec = read_bow_record(bow, 3);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->arrow, "arvolin:arrow");
    EXPECT_EQ(rec->shots, c.shots);
    EXPECT_EQ(r.slot(0).count(), c.left);
    // The shot fires what was loaded.
    r.use();
    // Enough steps for all three shots of the volley to be spawned.
    r.tw.step(6);
    EXPECT_EQ(int(r.arrows().size()), c.shots);
    EXPECT_EQ(r.slot(1).name(), "arvolin:bow_triple_steel");
  }
}

TEST(BowLoad, NothingToTheLeft) {
  Range r;
  // The bow in the first slot has no arrow slot.
  r.set_slot(0, "arvolin:bow_wood");
  ASSERT_TRUE(r.tw.client("sam").select_slot(0).ok);
  r.use();
  EXPECT_EQ(r.slot(0).name(), "arvolin:bow_wood");
  // No arrow to the left.
  r.arm("grundel:dirt 5", "arvolin:bow_wood 1 100");
  r.use();
  // Comparing the whole item text also catches a change of wear or metadata.
  EXPECT_EQ(r.slot(1).to_string(), "arvolin:bow_wood 1 100");
  EXPECT_EQ(r.slot(0).to_string(), "grundel:dirt 5");
}

TEST(BowLoad, KeepsWearAndOtherMetadata) {
  Range r;
  ItemStack bow("arvolin:bow_wood", 1, 500);
  bow.meta().set_string("label", "mine");
  r.arm("arvolin:arrow_steel 3", bow.to_string());
  r.use();
  const ItemStack now = r.slot(1);
  // Loading has to change the player's own stack: a fresh loaded bow would lose both the wear and
  // the label.
  EXPECT_EQ(now.wear(), 500);
  EXPECT_EQ(now.meta().get_string("label"), "mine");
  EXPECT_EQ(read_bow_record(now, 1)->arrow, "arvolin:arrow_steel");
  EXPECT_EQ(r.slot(0).count(), 2);
}

TEST(BowShoot, BadRecords) {
  struct Case {
    const char* name;
    std::string raw;
    int arrows;  // spawned; -1: nothing happens, the bow stays loaded
  };
  // Without a registered arrow name given as text the shot is refused and the bow stays loaded.
  // With one, bad shots are mended instead: 10^9 becomes 3, the most this bow takes, and -3, "x"
  // or no value become 1.
  const Case cases[] = {
      {"none", "", -1},
      {"garbage", "return {arrow = ", -1},
      {"code", "return os.exit()", -1},
      {"unregistered arrow", record_text("arvolin:arrow_nuke", 1), -1},
      {"arrow not text", "return {arrow = 5, shots = 1}", -1},
      {"shots 10^9", record_text("arvolin:arrow", 1e9), 3},
      {"shots -3", record_text("arvolin:arrow", -3), 1},
      {"shots x", record_text("arvolin:arrow", "x"), 1},
      {"shots absent", "return {arrow = \"arvolin:arrow\"}", 1},
      {"shots 2", record_text("arvolin:arrow", 2), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Range r;
    // The arrow slot is empty on purpose: a shot needs the record alone.
    r.arm("", loaded("arvolin:bow_triple_steel", c.raw).to_string());
    r.use();
    r.tw.step(6);
    if (c.arrows < 0) {
      EXPECT_EQ(r.slot(1).name(), "arvolin:bow_triple_steel_loaded");
      EXPECT_TRUE(r.arrows().empty());
    } else {
      EXPECT_EQ(r.slot(1).name(), "arvolin:bow_triple_steel");
      EXPECT_EQ(int(r.arrows().size()), c.arrows);
    }
  }
}

TEST(BowShoot, WoodenBowBreaksOnItsFiftiethShot) {
  Range r(Settings{{"creative_mode", "false"}});
  // Bows are stored under their loaded name. The reference stays good because the world's table
  // keeps the definition.
  const BowDef& bow = *state(r.w()).registed_bows.at("arvolin:bow_wood_loaded");
  EXPECT_EQ(bow.uses, 49);
  ItemStack s("arvolin:bow_wood");
  for (int i = 1; i <= 50; ++i) {
    s.set_name("arvolin:bow_wood_loaded");
    // Loads by hand on the same stack, so that the wear adds up from shot to shot.
    s.meta().set_string(std::string(BOW_RECORD_KEY), record_text("arvolin:arrow", 1));
    std::optional<ItemStack> after = shoot(r.w(), bow, s, r.sam);
    ASSERT_TRUE(after);
    s = *after;
    if (i == 49) {
      EXPECT_EQ(s.name(), "arvolin:bow_wood");
      // Integer division gives 1337 a shot, so 49 shots make 65513, just under the limit of 65535.
      // The fiftieth would pass it, and the stack comes back empty.
      EXPECT_EQ(s.wear(), 49 * (65535 / 49));
    }
  }
  EXPECT_TRUE(s.empty());
  // The fiftieth shot still fired.
  r.tw.step(2);
  EXPECT_EQ(r.arrows().size(), 50u);
}

TEST(BowShoot, AdminBowNeverWears) {
  // Creative is off so that wear would normally be due; its absence then comes from the bow's uses
  // of -1.
  Range r(Settings{{"creative_mode", "false"}});
  const BowDef& bow = *state(r.w()).registed_bows.at("arvolin:bow_admin_loaded");
  EXPECT_EQ(bow.uses, -1);
  ItemStack s = loaded("arvolin:bow_admin", record_text("arvolin:arrow_admin", 1));
  for (int i = 0; i < 3; ++i) {
    s = *shoot(r.w(), bow, s, r.sam);
    EXPECT_EQ(s.wear(), 0);
    // Just the name is put back. The record was written once before the loop, so the next shot
    // relies on its still being in the metadata.
    s.set_name("arvolin:bow_admin_loaded");
  }
}

TEST(BowShoot, CreativeNeverWears) {
  Range r(Settings{{"creative_mode", "true"}});
  r.arm("arvolin:arrow 5", "arvolin:bow_wood");
  r.use();
  r.use();
  EXPECT_EQ(r.slot(1).wear(), 0);
  // The load took no arrow either: free shots spare the slot as well as the bow.
  EXPECT_EQ(r.slot(0).count(), 5);
}

TEST(BowShoot, ArrowFlightFromTheShooter) {
  Range r(Settings{{"creative_mode", "false"}});
  r.arm("arvolin:arrow 5", "arvolin:bow_wood");
  r.use();
  r.use();
  EXPECT_EQ(r.slot(1).wear(), 65535 / 49);
  r.tw.step();
  ASSERT_EQ(r.arrows().size(), 1u);
  engine::ObjectHandle a = r.arrows()[0];
  // Speed 20 along +z (one step of drag taken), gravity on it, turned half a turn from the
  // look.
  EXPECT_NEAR(a.get_velocity().z, 20 - 3 * 0.05, 1e-9);
  EXPECT_DOUBLE_EQ(a.get_acceleration().y, -10);
  EXPECT_DOUBLE_EQ(a.get_acceleration().z, -3);
  EXPECT_NEAR(a.get_yaw(), 3.14159265, 1e-6);
  const engine::Vec3 p = a.get_pos();
  EXPECT_NEAR(p.x, 0, 0.11);
  // 0.11 allows for scatter at the start, as for x; the rest is the fall in one step, 0.5 * 10 *
  // 0.05² = 0.0125, and a little for rounding.
  EXPECT_NEAR(p.y, 2.5, 0.11 + 0.5 * 10 * 0.05 * 0.05 + 0.001);
  ArrowEntity& e = Range::of(a);
  EXPECT_EQ(e.name, "arvolin:arrow");
  EXPECT_EQ(e.dmg, 5);
  EXPECT_TRUE(e.user == r.sam);
  // The arrow must use up the hand-over record. One left behind could be taken by an arrow spawned
  // later without a shot.
  EXPECT_FALSE(state(r.w()).tmp);
  EXPECT_FALSE(r.w().outbox().of_kind(engine::OutboxEntry::Kind::sound_play).empty());
}

TEST(BowShoot, ShooterLeavesDuringAVolley) {
  Range r;
  r.arm("arvolin:arrow 5", "arvolin:bow_quintuple_mese");
  r.use();
  r.use();
  r.tw.step(2);  // 0 and 0.05 s
  const size_t before = r.arrows().size();
  EXPECT_GE(before, 1u);
  // Shows that the volley is still under way; with all five out, the leave would test nothing.
  EXPECT_LT(before, 5u);
  ASSERT_TRUE(r.tw.client("sam").leave().ok);
  // Half a second covers the shots still due and is far below an arrow's life of 20 s, so the
  // count can neither grow late nor shrink through age.
  r.tw.step(10);
  // The shots still due find no shooter; those in the air fly on.
  EXPECT_EQ(r.arrows().size(), before);
  EXPECT_FALSE(state(r.w()).tmp);
}

TEST(BowShoot, ArrowWithoutHandOverGoes) {
  Range r;
  // An arrow spawned without a hand-over record does not stay in the world, so the spawn answers
  // an invalid handle.
  EXPECT_FALSE(r.w().spawn_entity({0, 5, 0}, ARROW_ENTITY).valid());
}

TEST(BowRegister, EmptyNamesAndDefaults) {
  engine::test::TestWorldOptions o = options();
  o.packages.push_back({"extra",
                        [](engine::Loader& l) {
                          EXPECT_FALSE(register_arrow(l, "", ArrowDef{}));
                          BowDef b;
                          // The level is set so that the refusal below is due to the empty name; a
                          // missing level would be a load error. The definition is passed by
                          // value, so the same b can be registered again afterwards.
                          b.level = 1;
                          EXPECT_FALSE(register_bow(l, "", b));
                          EXPECT_TRUE(register_arrow(l, "plain", ArrowDef{}));
                          EXPECT_TRUE(register_bow(l, "plainbow", b));
                        },
                        {"arvolin"},
                        {},
                        ""});
  // The package's load function, with the checks in it, runs while this world is built. It names
  // arvolin as a dependency so that the tables it registers into exist by then.
  engine::test::TestWorld tw(o);
  const State& st = state(tw.w());
  // The short name gets the arvolin prefix even though another package registered it.
  const ArrowDef& a = *st.registed_arrows.at("arvolin:plain");
  EXPECT_EQ(a.description, "plain");
  EXPECT_EQ(a.texture, "arvolin_arrow_wooden.png");
  EXPECT_EQ(a.craft_count, 4);
  EXPECT_EQ(a.on_hit_sound, "grundel_dig_dig_immediate");
  EXPECT_EQ(tw.w().item_group("arvolin:plain", "arrow"), 1);
  const BowDef& b = *st.registed_bows.at("arvolin:plainbow_loaded");
  EXPECT_EQ(b.uses, 49);
  EXPECT_EQ(b.replace, "arvolin:plainbow_loaded");
  EXPECT_EQ(b.texture, "arvolin_bow.png");
  EXPECT_EQ(tw.w().item_group("arvolin:plainbow_loaded", "not_in_creative_inventory"), 1);
  EXPECT_EQ(tw.w().item_group("arvolin:plainbow", "bow"), 1);
  EXPECT_EQ(tw.w().item_group("arvolin:plainbow", "stick"), 1);
}

TEST(BowRegister, Table) {
  Range r;
  const State& st = state(r.w());
  EXPECT_TRUE(st.pvp);
  ASSERT_TRUE(st.creative);
  EXPECT_FALSE(*st.creative);
  EXPECT_FALSE(st.purrow);
  EXPECT_FALSE(st.ulvarics);  // the signal package is not loaded here
  // Both counts cover the whole catalogue and change with each arrow or bow added to it.
  EXPECT_EQ(st.registed_arrows.size(), 12u);
  EXPECT_EQ(st.registed_bows.size(), 12u);
  EXPECT_TRUE(st.registed_arrows.contains("arvolin:arrow_Tetanus"));
  for (const auto& [name, bow] : st.registed_bows) EXPECT_FALSE(bow->craft) << name;
}

}  // namespace
}  // namespace arvolin::test
