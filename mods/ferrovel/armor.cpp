// The armor model: player validation, the recompute from the worn pieces and the periodic
// check that wears them down.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/content/defs.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/strings.h"
#include "engine/objects/properties.h"
#include "engine/server/players.h"
#include "mods/ferrovel/ferrovel.h"
#include "mods/ferrovel/units.h"
#include "mods/gannock/gannock.h"
#include "mods/grundel/player.h"

namespace armor {

namespace {

constexpr int kSlots = 6;

// An unknown item yields one shared empty set, so callers can look up groups without a null test.
// It is static because a reference to it is returned.
const engine::Groups& groups_of(engine::World& w, const engine::ItemStack& s) {
  static const engine::Groups none;
  const engine::ItemDef* d = w.item_def(s.name());
  return d ? d->groups : none;
}

}  // namespace

State& state(engine::World& w) {
  return w.package_state<State>();
}

std::string mirror_name(std::string_view player) {
  return std::string(player) + "_armor";
}

std::string overlay_texture(std::string_view item) {
  std::string out(item);
  for (char& c : out)
    if (c == ':') c = '_';
  return out + ".png";
}

// Cuts the four characters of ".png" before adding the new ending.
std::string preview_texture(std::string_view item) {
  std::string out = overlay_texture(item);
  return out.substr(0, out.size() - 4) + "_preview.png";
}

// Takes what follows the last underscore, provided it lies after the colon:
// "ferrovel:helmet_steel" gives "steel", while "pk_x:boots" gives an empty string.
std::string material_of(std::string_view item) {
  const size_t colon = item.find(':');
  if (colon == std::string_view::npos) return "";
  const size_t us = item.rfind('_');
  if (us == std::string_view::npos || us < colon) return "";
  return std::string(item.substr(us + 1));
}

// Stops at the first missing piece, so a failed call logs a single line. The tag tells which
// caller asked. A null armor_inv is not a failure; users of the result must test it.
std::optional<ValidPlayer> check_player(engine::World& w, const PlayerPieces& p,
                                        std::string_view tag) {
  const char* what = nullptr;
  if (!p.reference)
    what = "ferrovel: Player reference is nil";
  else if (p.name.empty())
    what = "ferrovel: Player name is nil";
  else if (!p.pos)
    what = "ferrovel: Player position is nil";
  else if (!p.inv)
    what = "ferrovel: Player inventory is nil";
  else if (!p.armor_exists)
    what = "ferrovel: Detached armor inventory is nil";
  if (what) {
    w.log().error(std::string(what) + " " + std::string(tag));
    return std::nullopt;
  }
  return ValidPlayer{p.name, p.inv, p.armor_inv, *p.pos};
}

std::optional<ValidPlayer> get_valid_player(engine::World& w, engine::ObjectHandle player,
                                            std::string_view tag) {
  PlayerPieces p;
  p.reference = player.valid();
  // An entity that is no player passes the reference test but gets no name, and is reported for
  // that.
  if (p.reference && player.is_player()) p.name = player.player_name();
  engine::Player* rec = p.name.empty() ? nullptr : w.player_record(p.name);
  if (rec) {
    const engine::Vec3 pos = player.get_pos();
    // A NaN or infinite position is left unset and so counts as missing, which keeps it out of the
    // node lookups in update_armor.
    if (std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z)) p.pos = pos;
    p.inv = player.get_inventory();
  }
  if (!p.name.empty()) {
    engine::Inventory* mirror = w.inventory(engine::InvLocation::of_detached(mirror_name(p.name)));
    p.armor_exists = mirror != nullptr;
    // An inventory with the right name is enough to pass validation, but it is handed out for
    // writing only when own_mirror marks it.
    auto own = state(w).own_mirror.find(p.name);
    if (own != state(w).own_mirror.end() && own->second) p.armor_inv = mirror;
  }
  return check_player(w, p, tag);
}

void update_player_visuals(engine::World& w, engine::ObjectHandle player) {
  State& st = state(w);
  auto it = st.textures.find(player.player_name());
  if (player.player_name().empty() || it == st.textures.end()) return;
  grundel::player_set_textures(w, player,
                               {it->second.skin, it->second.armor, it->second.wielditem});
}

// Rebuilds the window only while the armor page is showing, so a player on another page is not
// switched away.
void update_inventory(engine::World& w, engine::ObjectHandle player) {
  auto v = get_valid_player(w, player, "[update_inventory]");
  if (!v) return;
  if (gannock::player_state(w, v->name).current_page == "armor")
    gannock::set_inventory_formspec(w, v->name, "armor");
}

// Rebuilds the player's record from the worn pieces, then derives armor groups, physics and
// textures from it. Slots are read in order and the first piece to fill an element wins; a later
// one for the same element adds nothing.
void set_player_armor(engine::World& w, engine::ObjectHandle player) {
  auto v = get_valid_player(w, player, "[set_player_armor]");
  if (!v) return;
  State& st = state(w);
  const Settings& cfg = st.settings;
  Record r;
  std::vector<std::string> overlays;
  std::string preview = "character_preview.png";
  std::string material;
  int tally = 0;
  std::set<std::string, std::less<>> taken;
  for (int i = 0; i < kSlots; ++i) {
    const engine::ItemStack s = v->inv->get_stack("armor", i);
    // Skips empty slots and stacks of two or more.
    if (s.count() != 1) continue;
    const engine::Groups& g = groups_of(w, s);
    for (const std::string& element : st.elements) {
      // A piece carrying two elements passes here twice, so its wear, heal, physics and overlay
      // are added twice and it counts as 2.
      if (taken.count(element) || !g.count("armor_" + element)) continue;
      r.level += engine::group_of(g, "armor_" + element);
      r.state += s.wear();
      r.count += 1;
      r.heal += engine::group_of(g, "armor_heal");
      r.fire += engine::group_of(g, "armor_fire");
      r.jump += engine::group_of(g, "physics_jump");
      r.speed += engine::group_of(g, "physics_speed");
      r.gravity += engine::group_of(g, "physics_gravity");
      overlays.push_back(overlay_texture(s.name()));
      preview += "^" + preview_texture(s.name());
      taken.insert(element);
      const std::string m = material_of(s.name());
      if (!m.empty()) {
        // Tallying the first material found is enough, since the set bonus needs as many matches
        // as there are elements. Four steel pieces worth 50 give 50 x 0.9 x 1.1 = 49.5; with
        // bronze boots the result stays at 45.
        if (material.empty()) {
          material = m;
          tally = 1;
        } else if (m == material) {
          ++tally;
        }
      }
    }
  }
  if (w.package_present("nimbrel")) r.level *= 0.9;
  if (!material.empty() && tally == int(st.elements.size())) r.level *= 1.1;
  r.level *= cfg.ARMOR_LEVEL_MULTIPLIER;
  r.heal *= cfg.ARMOR_HEAL_MULTIPLIER;

  engine::Groups groups;
  if (r.level > 0) {
    // Within what a group holds, whatever the multiplier made of the level.
    groups["level"] = int(std::min(std::floor(r.level / 20), 1e9));
    // Half up; the tolerance keeps 49.5 made of 50 x 0.9 x 1.1 from rounding down.
    const double fleshy = std::floor(100 - r.level + 0.5 + 1e-9);
    groups["fleshy"] = int(std::clamp(fleshy, 0.0, 100.0));
  } else {
    // At 100 damage goes through in full, and no "level" group is set.
    groups["fleshy"] = 100;
  }
  player.set_armor_groups(groups);
  // Read first and then changed in three fields, so the rest of the override is kept.
  engine::PhysicsOverride phys = player.get_physics_override();
  phys.jump = r.jump;
  phys.speed = r.speed;
  phys.gravity = r.gravity;
  player.set_physics_override(phys);

  Textures& tex = st.textures[v->name];
  tex.armor = overlays.empty() ? std::string(transparent) : engine::join(overlays, "^");
  tex.preview = preview;
  st.def[v->name] = r;
  // Comes last because it reads the texture entry filled in above.
  update_player_visuals(w, player);
}

// Applies hot-node damage, then compares health with the value seen at the previous check. A loss
// wears the pieces and may be undone by the heal chance.
void update_armor(engine::World& w, engine::ObjectHandle player) {
  auto v = get_valid_player(w, player, "[update_armor]");
  if (!v) return;
  State& st = state(w);
  const Settings& cfg = st.settings;
  int hp = std::max(0, player.get_hp());
  // Records are made at join only: the check reads them, and never makes one.
  auto found = st.def.find(v->name);
  const double fire = found == st.def.end() ? 0 : found->second.fire;
  if (cfg.ARMOR_FIRE_PROTECT) {
    const std::string head =
        w.node_name(w.get_node(engine::round_to_node(v->pos + engine::Vec3{0, 1.4, 0})));
    const std::string feet =
        w.node_name(w.get_node(engine::round_to_node(v->pos + engine::Vec3{0, 0.2, 0})));
    for (const FireNode& row : cfg.ARMOR_FIRE_NODES) {
      // The first matching row that beats the player's protection deals its damage and ends the
      // search, so standing in two hot nodes costs one hit per check. The cap keeps the cast
      // within int.
      if ((row.node == head || row.node == feet) && hp > 0 && fire < row.protection) {
        hp -= int(std::min(std::floor(row.damage * cfg.ARMOR_UPDATE_TIME + 0.5), 1e9));
        player.set_hp(hp, "node_damage");
        break;
      }
    }
  }
  // A new player gets 0 here, so the first check sees a rise and wears nothing.
  int& last = st.player_hp[v->name];
  if (hp <= 0 || hp == last) return;
  if (last > hp) {
    double wear_sum = 0, count = 0, heal = 0;
    for (int i = 0; i < kSlots; ++i) {
      engine::ItemStack s = v->inv->get_stack("armor", i);
      if (s.empty()) continue;
      const engine::ItemDef* def = w.item_def(s.name());
      const engine::Groups& g = groups_of(w, s);
      // The definition and groups are fetched before this, because a broken stack turns empty and
      // no longer names its item.
      const bool broke = !s.add_wear(engine::group_of(g, "armor_use"));
      v->inv->set_stack("armor", i, s);
      if (v->armor_inv) v->armor_inv->set_stack("armor", i, s);
      wear_sum += s.wear();
      count += 1;
      heal += engine::group_of(g, "armor_heal");
      if (broke) {
        if (def && !def->description.empty())
          w.chat_send(v->name, "Your " + def->description + " got destroyed!");
        // Runs after both lists are written, so the broken piece is already gone from the
        // recompute.
        set_player_armor(w, player);
        update_inventory(w, player);
      }
    }
    // Written after the loop because a recompute inside it replaces the record. A broken piece
    // adds 1 to the count and 0 to the wear.
    if (auto after = st.def.find(v->name); after != st.def.end()) {
      after->second.state = wear_sum;
      after->second.count = count;
    }
    heal *= cfg.ARMOR_HEAL_MULTIPLIER;
    // A heal of 30 restores on draws 1 to 29. The earlier health is put back and last stays as it
    // was, so the next check sees no change.
    if (heal > double(w.random().next_int(1, 100))) {
      player.set_hp(last, "set_hp");
      return;
    }
  }
  last = hp;
}

void armor_step(engine::World& w, double dtime) {
  State& st = state(w);
  st.timer += dtime;
  if (st.timer <= st.settings.ARMOR_UPDATE_TIME) return;
  for (engine::ObjectHandle p : w.connected_players()) update_armor(w, p);
  // Time beyond the interval is dropped, not carried into the next round.
  st.timer = 0;
}

void load_armor(engine::Loader& l) {
  l.register_globalstep(armor_step);
}

}  // namespace armor
