/*
 * Keeps, per world, the registered player models and what each player currently shows, and turns
 * controls into animations. load_player registers the base model and the hooks: joining applies
 * the model, each global step picks an animation, leaving clears the entry. The setters go through
 * present(), so a call for a player who has left changes nothing. The remembered model and
 * animation names double as change checks: a registered model already set, or an animation already
 * running, is skipped until its name is cleared or changed.
 */
#include "mods/grundel/player.h"

#include <utility>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/objects/properties.h"
#include "engine/server/players.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

struct PlayerEntry {
  std::string model;
  std::vector<std::string> textures;
  std::string animation;
  // Starts as nullopt, which differs from both true and false, so a player's first walk always
  // counts as a change.
  std::optional<bool> sneak;  // as last seen while walking; kept over a leave
};

struct PlayerModelState {
  std::map<std::string, PlayerModel, std::less<>> models;
  std::map<std::string, PlayerEntry, std::less<>> players;
  std::map<std::string, bool, std::less<>> attached;
};

PlayerModelState& state(engine::World& w) {
  return w.package_state<PlayerModelState>();
}

// The record of a player who is still in the game; nullptr for anyone else, so that calls
// reaching a player who has left do nothing.
engine::Player* present(engine::World& w, engine::ObjectHandle h) {
  if (!h.valid() || !h.is_player()) return nullptr;
  engine::Player* p = w.player_record(h.player_name());
  return p && !p->leaving ? p : nullptr;
}

const PlayerModel* model_of(PlayerModelState& st, std::string_view name) {
  auto it = st.models.find(name);
  return it == st.models.end() ? nullptr : &it->second;
}

void apply_textures(engine::ObjectHandle h, const std::vector<std::string>& layers) {
  if (auto* props = h.properties_mut()) props->textures = layers;
}

void set_layer(engine::World& w, engine::ObjectHandle h, size_t layer, const std::string& image) {
  engine::Player* p = present(w, h);
  if (!p) return;
  auto& entry = state(w).players[p->name];
  // Supplies three layers when none are stored: an armor image set first gives {"", image, blank
  // wield}.
  if (entry.textures.empty()) entry.textures = {"", blank_armor_texture, blank_wield_texture};
  if (entry.textures.size() <= layer) entry.textures.resize(layer + 1);
  entry.textures[layer] = image;
  apply_textures(h, entry.textures);
}

// Zero health comes before walking, walking before digging, and standing is what remains. Sneaking
// halves the speed passed for walking and standing, 30 to 15 for the base model; lying and mining
// on the spot keep the full speed.
void animate(engine::World& w, engine::ObjectHandle h, PlayerModelState& st,
             const PlayerModel& model) {
  const std::string name = h.player_name();
  engine::PlayerControls c = h.get_player_control();
  const bool walking = c.up || c.down || c.left || c.right;
  double speed = model.animation_speed;
  if (c.sneak) speed /= 2;

  if (h.get_hp() == 0) {
    player_set_animation(w, h, "lay", model.animation_speed);
  } else if (walking) {
    auto& entry = st.players[name];
    if (entry.sneak != c.sneak) {
      // Forgetting the animation makes the next call restart it at the new speed.
      entry.animation.clear();
      entry.sneak = c.sneak;
    }
    player_set_animation(w, h, c.dig ? "walk_mine" : "walk", speed);
  } else if (c.dig) {
    player_set_animation(w, h, "mine", model.animation_speed);
  } else {
    player_set_animation(w, h, "stand", speed);
  }
}

void animation_step(engine::World& w, double) {
  auto& st = state(w);
  for (engine::ObjectHandle h : w.connected_players()) {
    const std::string name = h.player_name();
    auto entry = st.players.find(name);
    if (entry == st.players.end()) continue;
    const PlayerModel* model = model_of(st, entry->second.model);
    // A model name that is not registered has no frame ranges, so such a player keeps his last
    // animation.
    if (!model) continue;
    auto att = st.attached.find(name);
    if (att != st.attached.end() && att->second) continue;
    animate(w, h, st, *model);
  }
}

void on_join(engine::World& w, engine::ObjectHandle h) {
  engine::Player* p = present(w, h);
  if (!p) return;
  state(w).attached[p->name] = false;
  // Takes effect on a rejoin because on_leave emptied the stored model name; otherwise the
  // equality check would return before the object got its properties.
  player_set_model(w, h, base_player_model);
  // The animation his own client plays in first-person view.
  w.players().record_state(*p, "local_animation",
                           {{"stand", "0,79"},
                            {"walk", "168,187"},
                            {"dig", "189,198"},
                            {"walk_while_dig", "200,219"},
                            {"frame_speed", "30"}});
  if (!w.settings().get_bool("creative_mode").value_or(false))
    w.set_inventory_window(p->name, gui_survival_form(w));
  w.players().set_hotbar_image(*p, "gui_hotbar.png");
  w.players().set_hotbar_selected_image(*p, "gui_hotbar_selected.png");
}

// Clears fields instead of erasing the entry, so that sneak survives. With the layers gone, the
// next join starts from the model's default textures.
void on_leave(engine::World& w, engine::ObjectHandle h, bool) {
  auto& st = state(w);
  auto it = st.players.find(h.player_name());
  if (it == st.players.end()) return;
  it->second.model.clear();
  it->second.textures.clear();
  it->second.animation.clear();
}

}  // namespace

void player_register_model(engine::World& w, const std::string& name, PlayerModel def) {
  state(w).models[name] = std::move(def);
}

const std::map<std::string, PlayerModel, std::less<>>& registered_player_models(engine::World& w) {
  return state(w).models;
}

std::map<std::string, bool, std::less<>>& player_attached(engine::World& w) {
  return state(w).attached;
}

// Does not go through present(): a player who has left still has an entry, with these three fields
// emptied.
PlayerAnimation player_get_animation(engine::World& w, engine::ObjectHandle player) {
  auto& st = state(w);
  auto it = st.players.find(player.player_name());
  if (player.player_name().empty() || it == st.players.end()) return {};
  return {it->second.model, it->second.textures, it->second.animation};
}

void player_set_model(engine::World& w, engine::ObjectHandle player, const std::string& model) {
  engine::Player* p = present(w, player);
  if (!p) return;
  auto& st = state(w);
  auto& entry = st.players[p->name];
  const PlayerModel* def = model_of(st, model);
  auto* props = player.properties_mut();
  if (!props) return;
  if (def) {
    if (entry.model == model) return;
    // Layers already chosen outlive a model change; the defaults fill in only when there are none.
    if (entry.textures.empty()) entry.textures = def->textures;
    props->visual = "mesh";
    props->mesh = model;
    props->textures = entry.textures;
    props->visual_size = def->visual_size.value_or(engine::Vec3{1, 1, 1});
    // Must precede the animation call, which finds the frame range through entry.model.
    entry.model = model;
    player_set_animation(w, player, "stand");
  } else {
    // Only the object's textures change here: entry.textures keeps the old layers, and a
    // registered model set later picks them up again.
    props->visual = "upright_sprite";
    props->textures = {"player.png", "player_back.png"};
    props->visual_size = {1, 2, 1};
    entry.model = model;
  }
}

void player_set_skin(engine::World& w, engine::ObjectHandle player, const std::string& image) {
  set_layer(w, player, 0, image);
}

void player_set_armor_texture(engine::World& w, engine::ObjectHandle player,
                              const std::string& image) {
  set_layer(w, player, 1, image);
}

void player_set_textures(engine::World& w, engine::ObjectHandle player,
                         std::vector<std::string> textures) {
  engine::Player* p = present(w, player);
  if (!p) return;
  // A list of two loses its second image: {"a", "b"} becomes {"a", blank armor, blank wield}.
  if (textures.size() < 3) {
    std::string skin = textures.empty() ? std::string() : textures[0];
    textures = {std::move(skin), blank_armor_texture, blank_wield_texture};
    w.log().error(
        "Deprecated use of 'grundel.player_set_textures()'. Use 'grundel.player_set_skin()' "
        "instead.");
  }
  auto& entry = state(w).players[p->name];
  entry.textures = std::move(textures);
  apply_textures(player, entry.textures);
}

void player_set_animation(engine::World& w, engine::ObjectHandle player, const std::string& name,
                          std::optional<double> speed) {
  engine::Player* p = present(w, player);
  if (!p) return;
  auto& st = state(w);
  auto& entry = st.players[p->name];
  // The speed is not compared, so a new speed for the same name takes effect only once
  // entry.animation has been cleared or changed.
  if (entry.animation == name) return;
  const PlayerModel* model = model_of(st, entry.model);
  if (!model) return;
  auto anim = model->animations.find(name);
  if (anim == model->animations.end()) return;
  // Stored only after the lookup succeeded, so an unknown name leaves the running animation and
  // its record as they are.
  entry.animation = name;
  engine::AnimationSpec spec;
  spec.frame_start = anim->second.first;
  spec.frame_end = anim->second.last;
  spec.speed = speed.value_or(model->animation_speed);
  spec.blend = 0;
  player.set_animation(spec);
}

void load_player(engine::Loader& l) {
  engine::World& w = l.world();
  state(w).attached.clear();
  PlayerModel base;
  base.animation_speed = 30;
  base.textures = {"character.png", blank_armor_texture, blank_wield_texture};
  // on_join repeats four of these ranges as strings for the client's own view, "mine" as "dig" and
  // "walk_mine" as "walk_while_dig"; change both places together.
  base.animations = {{"stand", {0, 79}},   {"lay", {162, 166}},       {"walk", {168, 187}},
                     {"mine", {189, 198}}, {"walk_mine", {200, 219}}, {"sit", {81, 160}}};
  player_register_model(w, base_player_model, std::move(base));

  l.register_on_joinplayer(on_join);
  l.register_on_leaveplayer(on_leave);
  l.register_globalstep(animation_step);
}

}  // namespace grundel
