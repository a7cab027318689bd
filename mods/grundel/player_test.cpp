/*
 * Drives joined players and checks which model, texture layers and animation they end up with,
 * both in what grundel::player_get_animation remembers and in what the object itself carries.
 * Tests that depend on controls set them first and then step the world, because the animation is
 * picked in the step and not when the controls arrive; tests that call the setters directly can
 * read the result at once. The join test at the end builds a world per case, since the creative
 * setting is read on joining.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/objects/properties.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::ObjectHandle;

// One active block around a player keeps the first step to a single generated chunk.
engine::test::TestWorldOptions options(
    std::vector<std::pair<std::string, std::string>> settings = {}) {
  settings.emplace_back("active_radius", "0");
  return grundel::test::world_options({}, std::move(settings));
}
using engine::PlayerControls;

class GrundelPlayer : public ::testing::Test {
 protected:
  // Declared before w, which is bound to it during construction; swapping the two would take the
  // reference from a world not yet built.
  engine::test::TestWorld tw{options()};
  engine::World& w = tw.w();

  // Joins through the client, so the package's join hook has already set the base model and
  // "stand" when the handle is returned.
  ObjectHandle join(const std::string& name) {
    tw.client(name).join();
    return tw.w().player(name);
  }
  void controls(const std::string& name, PlayerControls c) {
    ASSERT_TRUE(tw.client(name).set_controls(c).ok);
  }
  std::string animation(ObjectHandle h) { return grundel::player_get_animation(w, h).animation; }
};

// A row holds the controls and the name, frame range and speed expected after one step. Rows that
// combine inputs settle precedence: walking and digging gives "walk_mine", digging while sneaking
// stays at 30, and zero health beats both walking and sneaking. Sneaking while walking gives 30 /
// 2 = 15.
TEST_F(GrundelPlayer, AnimationFollowsControlsAndHealth) {
  struct Case {
    const char* label;
    PlayerControls c;
    bool dead;
    const char* animation;
    double first, last, speed;
  };
  auto ctl = [](bool up, bool left, bool sneak, bool dig) {
    PlayerControls c;
    c.up = up;
    c.left = left;
    c.sneak = sneak;
    c.dig = dig;
    return c;
  };
  const std::vector<Case> cases{
      {"idle", ctl(false, false, false, false), false, "stand", 0, 79, 30},
      {"forward", ctl(true, false, false, false), false, "walk", 168, 187, 30},
      {"sideways", ctl(false, true, false, false), false, "walk", 168, 187, 30},
      {"dig", ctl(false, false, false, true), false, "mine", 189, 198, 30},
      {"walk and dig", ctl(true, false, false, true), false, "walk_mine", 200, 219, 30},
      {"sneak walk", ctl(true, false, true, false), false, "walk", 168, 187, 15},
      {"sneak walk and dig", ctl(true, false, true, true), false, "walk_mine", 200, 219, 15},
      {"sneak dig keeps full speed", ctl(false, false, true, true), false, "mine", 189, 198, 30},
      {"dead while walking", ctl(true, false, false, false), true, "lay", 162, 166, 30},
      {"dead while sneaking", ctl(false, false, true, false), true, "lay", 162, 166, 30},
  };
  // One player per case, all in one world and one step.
  std::vector<ObjectHandle> players;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "p" + std::to_string(i);
    ObjectHandle h = join(name);
    // Start from an animation the step never picks, so that every case must change it.
    grundel::player_set_animation(w, h, "sit", 7);
    // Frame 81 begins the "sit" range, so this proves the start state was really applied; after
    // joining the player already stands, and the idle row would otherwise pass even if the step
    // did nothing.
    ASSERT_EQ(h.get_animation().frame_start, 81);
    controls(name, cases[i].c);
    if (cases[i].dead) h.set_hp(0);
    players.push_back(h);
  }
  tw.step();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    ObjectHandle h = players[i];
    EXPECT_EQ(animation(h), c.animation);
    engine::AnimationSpec a = h.get_animation();
    EXPECT_EQ(a.frame_start, c.first);
    EXPECT_EQ(a.frame_end, c.last);
    EXPECT_EQ(a.speed, c.speed);
    EXPECT_EQ(a.blend, 0);
  }
}

// The name is "walk" after each step, so only the speed shows the restart: 30, then 15 with sneak,
// then 30 again. It works because a changed sneak flag clears the remembered name before the
// animation is set.
TEST_F(GrundelPlayer, SneakChangeWhileWalkingRestartsTheWalk) {
  ObjectHandle h = join("sam");
  PlayerControls c;
  c.up = true;
  controls("sam", c);
  tw.step();
  EXPECT_EQ(h.get_animation().speed, 30);
  c.sneak = true;
  controls("sam", c);
  tw.step();
  EXPECT_EQ(animation(h), "walk");
  EXPECT_EQ(h.get_animation().speed, 15);
  c.sneak = false;
  controls("sam", c);
  tw.step();
  EXPECT_EQ(h.get_animation().speed, 30);
}

// The step asks for "stand" at 15, but that name is already running and the call returns early, so
// 30 stays. Only the walking branch compares the sneak flag.
TEST_F(GrundelPlayer, SneakWhileStandingChangesNothingUntilTheAnimationChanges) {
  ObjectHandle h = join("sam");
  tw.step();
  PlayerControls c;
  c.sneak = true;
  controls("sam", c);
  tw.step();
  EXPECT_EQ(animation(h), "stand");
  EXPECT_EQ(h.get_animation().speed, 30);
}

TEST_F(GrundelPlayer, AttachedPlayersKeepTheirAnimation) {
  ObjectHandle h = join("sam");
  tw.step();
  // at() throws for a missing key, so this also checks that joining wrote an entry.
  EXPECT_FALSE(grundel::player_attached(w).at("sam"));
  grundel::player_attached(w)["sam"] = true;
  PlayerControls c;
  c.up = true;
  controls("sam", c);
  tw.step(3);
  EXPECT_EQ(animation(h), "stand");
  EXPECT_EQ(h.get_animation().frame_end, 79);
  grundel::player_attached(w)["sam"] = false;
  tw.step();
  EXPECT_EQ(animation(h), "walk");
}

TEST_F(GrundelPlayer, JoinGivesTheBaseModelWithItsOwnLayers) {
  ObjectHandle h = join("sam");
  auto info = grundel::player_get_animation(w, h);
  EXPECT_EQ(info.model, "character.b3d");
  EXPECT_EQ(info.animation, "stand");
  const std::vector<std::string> defaults{"character.png", "grundel_armor_blank.png",
                                          "16x_blank.png"};
  EXPECT_EQ(info.textures, defaults);
  const engine::ObjectProperties* props = h.properties();
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->visual, "mesh");
  EXPECT_EQ(props->mesh, "character.b3d");
  EXPECT_EQ(props->textures, defaults);
  EXPECT_EQ(props->visual_size, (engine::Vec3{1, 1, 1}));

  const engine::Player* rec = w.player_record("sam");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->hotbar_image, "gui_hotbar.png");
  EXPECT_EQ(rec->hotbar_selected_image, "gui_hotbar_selected.png");
  const engine::OutboxEntry* local = nullptr;
  for (const auto* e : w.outbox().of_kind(engine::OutboxEntry::Kind::player_state))
    if (e->player == "sam" && e->a == "local_animation") local = e;
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(*local->detail("stand"), "0,79");
  EXPECT_EQ(*local->detail("walk"), "168,187");
  EXPECT_EQ(*local->detail("dig"), "189,198");
  EXPECT_EQ(*local->detail("walk_while_dig"), "200,219");
  EXPECT_EQ(*local->detail("frame_speed"), "30");
}

// Changing ann's layers must reach neither bob nor the registered defaults; each player's entry
// holds its own copy of the model's list.
TEST_F(GrundelPlayer, LayersArePerPlayer) {
  ObjectHandle a = join("ann");
  ObjectHandle b = join("bob");
  grundel::player_set_skin(w, a, "skin_ann.png");
  grundel::player_set_armor_texture(w, a, "armor_ann.png");
  const std::vector<std::string> ann{"skin_ann.png", "armor_ann.png", "16x_blank.png"};
  EXPECT_EQ(grundel::player_get_animation(w, a).textures, ann);
  EXPECT_EQ(a.properties()->textures, ann);
  const std::vector<std::string> defaults{"character.png", "grundel_armor_blank.png",
                                          "16x_blank.png"};
  EXPECT_EQ(grundel::player_get_animation(w, b).textures, defaults);
  EXPECT_EQ(b.properties()->textures, defaults);
  EXPECT_EQ(grundel::registered_player_models(w).at("character.b3d").textures, defaults);
}

TEST_F(GrundelPlayer, SetTexturesCompletesAShortListWithTheDeprecationLine) {
  ObjectHandle h = join("sam");
  const std::string line =
      "Deprecated use of 'grundel.player_set_textures()'. Use 'grundel.player_set_skin()' "
      "instead.";
  struct Case {
    std::vector<std::string> given, applied;
    int errors;
  };
  const std::vector<Case> cases{
      {{"skin.png"}, {"skin.png", "grundel_armor_blank.png", "16x_blank.png"}, 1},
      {{"skin.png", "armor.png"}, {"skin.png", "grundel_armor_blank.png", "16x_blank.png"}, 1},
      {{"a.png", "b.png", "c.png"}, {"a.png", "b.png", "c.png"}, 0},
  };
  // The two-image row shows that only the skin is kept: "armor.png" gives way to the blank armor
  // layer. The rows share one player, so each call also overwrites the layers of the row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.size());
    // Capture is started, stopped and cleared within each row, so an error line from one row is
    // not counted in the next.
    w.log().start_capture();
    grundel::player_set_textures(w, h, c.given);
    int errors = 0;
    for (const auto& e : w.log().captured())
      if (e.level == engine::LogLevel::error && e.text.find(line) != std::string::npos) ++errors;
    w.log().stop_capture();
    w.log().clear_capture();
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(grundel::player_get_animation(w, h).textures, c.applied);
    EXPECT_EQ(h.properties()->textures, c.applied);
  }
}

// No step runs here, since it would put the idle player back to "stand". A speed of 12 is not the
// model's own, so a restart would show.
TEST_F(GrundelPlayer, SettingTheSameModelAgainKeepsTheAnimation) {
  ObjectHandle h = join("sam");
  grundel::player_set_animation(w, h, "walk", 12);
  grundel::player_set_model(w, h, "character.b3d");
  EXPECT_EQ(animation(h), "walk");
  EXPECT_EQ(h.get_animation().speed, 12);
}

// Forward is held during the later steps, yet "stand" stays: the lookup of an unregistered name
// finds no model, and the step skips the player.
TEST_F(GrundelPlayer, UnregisteredModelIsAFlatFigureAndIsNotAnimated) {
  ObjectHandle h = join("sam");
  tw.step();
  grundel::player_set_model(w, h, "nothing.b3d");
  EXPECT_EQ(grundel::player_get_animation(w, h).model, "nothing.b3d");
  EXPECT_EQ(h.properties()->visual, "upright_sprite");
  EXPECT_EQ(h.properties()->textures, (std::vector<std::string>{"player.png", "player_back.png"}));
  PlayerControls c;
  c.up = true;
  controls("sam", c);
  tw.step(2);
  EXPECT_EQ(animation(h), "stand");
  EXPECT_EQ(h.get_animation().frame_end, 79);
}

TEST_F(GrundelPlayer, AnotherPackagesModelReplacesTheBase) {
  grundel::PlayerModel m;
  m.animation_speed = 20;
  m.textures = {"x.png", "y.png", "z.png"};
  m.animations = {{"stand", {1, 2}}, {"walk", {3, 4}}};
  m.visual_size = engine::Vec3{1, 2, 1};
  grundel::player_register_model(w, "other.b3d", m);
  ObjectHandle h = join("sam");
  // Leaves "stand" first, because a name that already runs is skipped; the switch below then
  // starts the new model's own range at frame 1.
  grundel::player_set_animation(w, h, "walk");
  grundel::player_set_model(w, h, "other.b3d");
  auto info = grundel::player_get_animation(w, h);
  EXPECT_EQ(info.model, "other.b3d");
  // The player keeps the layers he had.
  EXPECT_EQ(info.textures[0], "character.png");
  EXPECT_EQ(h.properties()->mesh, "other.b3d");
  EXPECT_EQ(h.properties()->visual_size, (engine::Vec3{1, 2, 1}));
  EXPECT_EQ(info.animation, "stand");
  EXPECT_EQ(h.get_animation().frame_start, 1);
  // player_set_model passes no speed, so the model's own 20 is used.
  EXPECT_EQ(h.get_animation().speed, 20);
  // An animation the model lacks changes nothing.
  grundel::player_set_animation(w, h, "lay");
  EXPECT_EQ(animation(h), "stand");
}

// The old handle stays in use after the leave: the getter reports empty fields, and the four
// setters find no present player and store nothing. The attached flag is the exception and stays
// true until the next join.
TEST_F(GrundelPlayer, LeaveForgetsTheModelAndLaterCallsDoNothing) {
  ObjectHandle h = join("sam");
  grundel::player_attached(w)["sam"] = true;
  tw.client("sam").leave();
  auto info = grundel::player_get_animation(w, h);
  EXPECT_TRUE(info.model.empty());
  EXPECT_TRUE(info.textures.empty());
  EXPECT_TRUE(info.animation.empty());
  EXPECT_TRUE(grundel::player_attached(w).at("sam"));
  grundel::player_set_skin(w, h, "late.png");
  grundel::player_set_textures(w, h, {"a", "b", "c"});
  grundel::player_set_animation(w, h, "walk");
  grundel::player_set_model(w, h, "character.b3d");
  EXPECT_TRUE(grundel::player_get_animation(w, h).textures.empty());
  EXPECT_TRUE(grundel::player_get_animation(w, h).model.empty());
  tw.step();

  ObjectHandle again = join("sam");
  // Joining resets the flag and, with the layers emptied on leave, takes the default skin;
  // "late.png" was not stored.
  EXPECT_FALSE(grundel::player_attached(w).at("sam"));
  EXPECT_EQ(grundel::player_get_animation(w, again).textures[0], "character.png");
}

TEST(GrundelPlayerJoin, SurvivalWindowUnlessCreative) {
  struct Case {
    std::optional<std::string> creative;
    bool survival;
  };
  // nullopt adds no setting, and the survival window is expected just as for "false".
  const std::vector<Case> cases{{std::nullopt, true}, {"false", true}, {"true", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.creative.value_or("unset"));
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.creative) settings.emplace_back("creative_mode", *c.creative);
    engine::test::TestWorld tw{options(settings)};
    tw.client("sam").join();
    const std::string form = tw.w().inventory_window("sam");
    EXPECT_EQ(form == grundel::gui_survival_form(tw.w()), c.survival);
  }
}

}  // namespace
