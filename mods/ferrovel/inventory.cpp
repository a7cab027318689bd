// Where armor is worn: the player's list "armor" and its stand-alone mirror "<name>_armor",
// the armor page, the armor model and skin, and what happens to worn armor at death.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/content/defs.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/strings.h"
#include "engine/core/value.h"
#include "engine/core/window.h"
#include "engine/inventory/metadata.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/players.h"
#include "mods/ferrovel/ferrovel.h"
#include "mods/ferrovel/units.h"
#include "mods/gannock/gannock.h"
#include "mods/grundel/player.h"
#include "mods/jorvale/jorvale.h"

namespace armor {

namespace {

// Given to the list "armor" of both inventories at join and walked by on_die, so every slot that
// can hold a piece is also emptied at death. The page's 2 by 3 grid has to match it.
constexpr int kSlots = 6;
// In bytes, 65536; a file of exactly this size is still read.
constexpr std::uintmax_t kSkinFileMax = 64 * 1024;
constexpr const char* kBones = "lurmish:bones";

// Copies one slot of the mirror into the player's own list.
void copy_back(engine::World& w, const std::string& owner, const std::string& list, int index) {
  // The mirror is the source and the same index is written on the other side. Both inventories are
  // looked up on each call, and a missing one makes this a no-op.
  engine::Inventory* mirror = w.inventory(engine::InvLocation::of_detached(mirror_name(owner)));
  engine::Player* rec = w.player_record(owner);
  if (!mirror || !rec || list != "armor") return;
  rec->inventory.set_stack("armor", index, mirror->get_stack("armor", index));
}

// Recomputes first, because the page that update_inventory shows again takes its numbers from the
// record in State::def.
void after_change(engine::World& w, const std::string& owner) {
  engine::ObjectHandle p = w.player(owner);
  set_player_armor(w, p);
  update_inventory(w, p);
}

// Only the owner sees and changes his mirror; for anyone else every answer is 0.
engine::DetachedCallbacks mirror_callbacks(const std::string& owner) {
  // Each callback holds its own copy of the owner's name, since it outlives this call. The allow
  // answers are item counts: how many of the wanted items may pass.
  engine::DetachedCallbacks cbs;
  cbs.allow_put = [owner](engine::World&, const engine::InvSlot&, engine::ObjectHandle p) {
    // One item per put, whatever the stack: of five torches one goes in and four stay behind.
    return p.player_name() == owner ? 1 : 0;
  };
  cbs.allow_take = [owner](engine::World&, const engine::InvSlot& slot, engine::ObjectHandle p) {
    return p.player_name() == owner ? slot.stack.count() : 0;
  };
  cbs.allow_move = [owner](engine::World&, const engine::InvMove& mv, engine::ObjectHandle p) {
    return p.player_name() == owner ? mv.count : 0;
  };
  // The slot is read again from the mirror instead of from the action's stack: a second torch put
  // on a first must give 2 in the own list, not 1.
  cbs.on_put = [owner](engine::World& w, const engine::InvSlot& slot, engine::ObjectHandle) {
    copy_back(w, owner, slot.list, slot.index);
    after_change(w, owner);
  };
  cbs.on_take = cbs.on_put;
  // A move changes two slots, so both are copied before the recompute. With only one copied, a
  // swap would show one piece twice in the own list and the other not at all.
  cbs.on_move = [owner](engine::World& w, const engine::InvMove& mv, engine::ObjectHandle) {
    copy_back(w, owner, mv.from_list, mv.from_index);
    copy_back(w, owner, mv.to_list, mv.to_index);
    after_change(w, owner);
  };
  return cbs;
}

// Client actions never touch the player's own list "armor": it only follows the mirror, so
// the two cannot drift apart and duplicate a piece.
int allow_player_action(engine::World&, engine::ObjectHandle, const std::string& action,
                        const engine::InvMove& mv, const engine::InvSlot& slot) {
  // The condition covers both ends, as || binds tighter than ?:, so a move is refused when either
  // end is "armor". Other actions have a single slot to look at. 0 refuses; -1 is the answer for
  // lists that are not this package's concern.
  if (action == "move") return mv.from_list == "armor" || mv.to_list == "armor" ? 0 : -1;
  return slot.list == "armor" ? 0 : -1;
}

// Builds the window text from the player's record and textures as they stand, without recomputing,
// so a change shows only after set_player_armor has run.
gannock::PageResult armor_page(engine::World& w, const std::string& player,
                               const gannock::Layout& lay) {
  State& st = state(w);
  // The page follows the setting alone, not the player's privilege for the full window.
  const double up = gannock::state(w).lite_mode ? 0.5 : 0;
  // In lite mode everything moves up by half a unit: a formspec_y of 1 gives 0.5 here, and the
  // labels at fy, fy + 0.5 and fy + 1 follow.
  const double fy = lay.formspec_y - up;
  static const Record no_record;
  static const Textures no_textures;
  // Looked up with find, so that showing the page adds no entry for an unknown player. Such a
  // player gets the static defaults, which outlive the references taken below.
  auto rit = st.def.find(player);
  auto tit = st.textures.find(player);
  const Record& r = rit == st.def.end() ? no_record : rit->second;
  const Textures& tex = tit == st.textures.end() ? no_textures : tit->second;
  engine::Window f;
  f.background({0, 0}, {14, 7.5}, "ferrovel_qz_form.png", false)
      .label({0, lay.form_header_y - up}, "Armor");
  // The list is named only when the mirror is this package's own; otherwise the window would show
  // an inventory of another owner under the same name.
  auto own = st.own_mirror.find(player);
  if (own != st.own_mirror.end() && own->second)
    f.list(engine::WindowInv::detached(mirror_name(player)), "armor", {0, fy}, {2, 3});
  f.image({2.5, fy - 0.25}, {2, 4}, tex.preview)
      .label({5, fy}, "Level: " + engine::number_to_text(r.level, 14))
      .label({5, fy + 0.5}, "Heal:  " + engine::number_to_text(r.heal, 14))
      .label({5, fy + 1}, "Fire:  " + engine::number_to_text(r.fire, 14));
  return {f.str()};
}

// Every piece of the legacy lists into `staged`; a piece without room is thrown at the
// player (kept in its legacy slot when nothing can be thrown), never destroyed.
void import_legacy(engine::World& w, engine::ObjectHandle player, engine::Inventory& inv,
                   engine::Inventory& staged) {
  // The elements give the lists "armor_head", "armor_torso", "armor_legs" and "armor_feet", of
  // which slot 0 alone is read.
  for (const std::string& element : state(w).elements) {
    const std::string list = "armor_" + element;
    if (!inv.has_list(list)) continue;
    engine::ItemStack s = inv.get_stack(list, 0);
    if (s.empty()) continue;
    engine::ItemStack left = staged.add_item("armor", s);
    // When the throw fails, what goes back is the remainder, not the whole stack: the part that
    // did fit is already in `staged` and would exist twice.
    if (!left.empty() && !w.throw_item(player.get_pos(), left).valid()) {
      inv.set_stack(list, 0, left);
      continue;
    }
    // Reached once the stack is staged or thrown. Emptying the legacy slot keeps the next join
    // from importing it again.
    inv.set_stack(list, 0, engine::ItemStack());
  }
}

void on_join(engine::World& w, engine::ObjectHandle player) {
  const std::string name = player.player_name();
  engine::Player* rec = w.player_record(name);
  if (!rec) return;
  State& st = state(w);
  grundel::player_set_model(w, player, model_name);

  // A null result means the name is taken. The join still goes on, and the armor then lives in the
  // player's own list alone.
  engine::Inventory* mirror =
      w.create_detached_inventory(mirror_name(name), mirror_callbacks(name), name);
  st.own_mirror[name] = mirror != nullptr;
  if (!mirror)
    w.log().error("ferrovel: the armor inventory \"" + mirror_name(name) + "\" of " + name +
                  " is held by another owner; the armor page shows no list");

  engine::Inventory& inv = rec->inventory;
  inv.set_size("armor", kSlots);
  // The worn pieces and the legacy ones are gathered in a separate inventory first, and the result
  // is written to both lists, so they start out equal. The own list is the source here; whatever
  // an earlier mirror held is overwritten.
  engine::Inventory staged(&w.registry());
  staged.set_list("armor", inv.get_list("armor"));
  import_legacy(w, player, inv, staged);
  inv.set_list("armor", staged.get_list("armor"));
  if (mirror) {
    mirror->set_size("armor", kSlots);
    mirror->set_list("armor", staged.get_list("armor"));
  }

  // Health, record and textures start afresh at each join, so nothing from an earlier session is
  // carried over.
  st.player_hp[name] = 0;
  st.def[name] = Record{};
  Textures& tex = st.textures[name] = Textures{};
  if (w.package_present("jorvale")) {
    const auto& chosen = jorvale::skins(w);
    auto it = chosen.find(name);
    // A choice of another type leaves the default skin of Textures in place. "knight" of type
    // MODEL becomes "knight.png".
    if (it != chosen.end() && jorvale::get_type(w, it->second) == jorvale::type.MODEL)
      tex.skin = it->second + ".png";
  }
  // A fraction is cut off: 2.7 times with a delay of 1.5 gives recomputes at 1.5 and 3 seconds.
  // Below 1 there are none.
  const int times = int(std::floor(st.settings.ARMOR_INIT_TIMES));
  for (int i = 1; i <= times; ++i) {
    w.after(i * st.settings.ARMOR_INIT_DELAY, [name](engine::World& w) {
      // A player who left meanwhile has nothing to recompute.
      engine::ObjectHandle p = w.player(name);
      if (p.valid()) set_player_armor(w, p);
    });
  }
}

// Answers false on every path, also after a refresh has been queued.
bool on_fields(engine::World& w, engine::ObjectHandle player, const std::string& formname,
               const engine::Fields& fields) {
  auto v = get_valid_player(w, player, "[on_player_receive_fields]");
  if (!v) return false;
  if (!formname.empty()) return false;  // the inventory window, where the chooser lives
  for (const auto& field : fields) {
    // The text may stand anywhere in the field name, so "skins_set_1" and "other_skins_set" both
    // count.
    if (field.first.find("skins_set") == std::string::npos) continue;
    const std::string name = v->name;
    // The choice is read in a later job, not while this submission is still being handled. The
    // name is carried instead of the handle, as the player may leave in between.
    w.after(0, [name](engine::World& w) {
      engine::ObjectHandle p = w.player(name);
      if (!p.valid()) return;
      state(w).textures[name].skin = get_player_skin(w, name) + ".png";
      set_player_armor(w, p);
    });
    break;  // one refresh per submission
  }
  return false;
}

// The bones step of one death: into the dead player's own bones while they have room,
// thrown otherwise.
void bones_step(engine::World& w, const State::Bones& b) {
  // The node is looked at when the step runs, not at death, so bones placed in the meantime are
  // found. They must also carry the dead player's name as "owner".
  const engine::Pos p = engine::round_to_node(b.pos);
  engine::Inventory* bones = nullptr;
  if (w.node_name(w.get_node(p)) == kBones) {
    const engine::NodeMeta* meta = w.find_meta(p);
    if (meta && meta->get_string("owner") == b.player)
      bones = w.inventory(engine::InvLocation::of_node(p));
  }
  for (const engine::ItemStack& s : b.drops) {
    // Asked anew for each stack, because the ones before it have taken room. A stack goes in whole
    // or is thrown whole.
    if (bones && bones->room_for_item("main", s))
      bones->add_item("main", s);
    else
      drop_armor(w, b.pos, s);
  }
}

void on_die(engine::World& w, engine::ObjectHandle player, const std::string&) {
  State& st = state(w);
  if (!st.death_handling) return;
  auto v = get_valid_player(w, player, "[on_dieplayer]");
  if (!v) return;
  State::Bones b{v->pos, v->name, {}};
  for (int i = 0; i < kSlots; ++i) {
    // Read from one list but emptied in both: the two hold the same pieces, so reading both would
    // double them.
    engine::ItemStack s =
        v->armor_inv ? v->armor_inv->get_stack("armor", i) : v->inv->get_stack("armor", i);
    if (!s.empty()) b.drops.push_back(s);
    if (v->armor_inv) v->armor_inv->set_stack("armor", i, engine::ItemStack());
    v->inv->set_stack("armor", i, engine::ItemStack());
  }
  // Needs the emptied slots, so that the record falls back to no pieces.
  set_player_armor(w, player);
  gannock::set_inventory_formspec(w, v->name, "craft");
  // With ARMOR_DESTROY the slots are already empty and `b` is simply let go, even if ARMOR_DROP is
  // on too.
  if (st.settings.ARMOR_DESTROY || b.drops.empty()) return;
  // The job's id is known only once it is made: the call looks itself up.
  auto job = std::make_shared<engine::JobId>(0);
  *job = w.after(st.settings.ARMOR_BONES_DELAY, [job](engine::World& w) {
    State& st = state(w);
    auto it = st.pending_bones.find(*job);
    if (it == st.pending_bones.end()) return;
    // Taken out of the map before the step runs, so no other path can hand out the same pieces
    // again.
    State::Bones pending = std::move(it->second);
    st.pending_bones.erase(it);
    bones_step(w, pending);
  });
  // Stored under the id only now, which relies on `after` not running the job within the call
  // itself.
  st.pending_bones[*job] = std::move(b);
}

// Stopping within the delay loses no piece: every pending bones step runs now.
void on_shutdown(engine::World& w) {
  State& st = state(w);
  auto pending = std::move(st.pending_bones);
  // A moved-from map is valid but its content is unspecified, hence the explicit clear.
  st.pending_bones.clear();
  for (auto& [job, b] : pending) {
    w.cancel(job);
    bones_step(w, b);
  }
}

// The skin file's fields; nothing when missing, too large or not a table.
std::optional<engine::Value> read_skin_file(const std::string& path) {
  namespace fs = std::filesystem;
  // The overloads with an error code report a failure through it instead of throwing, so an
  // unreadable path just gives no result.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kSkinFileMax) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  engine::ParseLimits limits;
  // Two more than the file limit, for the braces added below.
  limits.max_size = kSkinFileMax + 2;
  limits.max_depth = 4;
  // The file holds bare fields: name = "Sam" is parsed as {name = "Sam"}.
  auto v = engine::deserialize("{" + text.str() + "}", limits);
  if (!v || !v->is_table()) return std::nullopt;
  return v;
}

// Gives each listed id an entry, an empty one when its file cannot be used.
void load_skin_descriptions(engine::World& w) {
  if (!w.package_present("jorvale")) return;
  const std::string dir = jorvale::modpath(w);
  auto& meta = jorvale::meta(w);
  for (const std::string& id : jorvale::list(w)) {
    jorvale::SkinMeta m;
    if (auto v = read_skin_file(dir + "/meta/" + id + ".txt")) {
      // A field that is not text gives no value. Name and author then become empty text, while
      // description and license stay unset.
      auto text = [&](const char* key) { return (*v)[key].to_string(); };
      m.name = text("name").value_or("");
      m.author = text("author").value_or("");
      m.description = text("description");
      m.license = text("license");
    }
    meta[id] = std::move(m);
  }
}

}  // namespace

// The id comes back without ".png", which on_fields appends. A chosen "../x" that is not in the
// list gives default_skin.
std::string get_player_skin(engine::World& w, std::string_view name) {
  if (w.package_present("jorvale")) {
    // Only ids of the list: they become texture names.
    const auto& chosen = jorvale::skins(w);
    auto it = chosen.find(name);
    const auto& ids = jorvale::list(w);
    if (it != chosen.end() && std::find(ids.begin(), ids.end(), it->second) != ids.end())
      return it->second;
  }
  return state(w).default_skin;
}

void drop_armor(engine::World& w, engine::Vec3 pos, const engine::ItemStack& stack) {
  engine::ObjectHandle obj = w.throw_item(pos, stack);
  if (!obj.valid()) return;
  // Two separate draws of -1, 0 or 1, so a piece may also go straight up.
  const double x = double(w.random().next_int(-1, 1));
  const double z = double(w.random().next_int(-1, 1));
  obj.set_velocity({x, 5, z});
}

// Has to run after load_settings: death_handling is read once here, and with it false neither the
// death nor the shutdown handler exists.
void load_inventory(engine::Loader& l) {
  engine::World& w = l.world();
  grundel::PlayerModel model;
  model.animation_speed = 30;
  model.textures = {"character.png", transparent, transparent};
  model.animations = {{"stand", {0, 79}},   {"lay", {162, 166}},       {"walk", {168, 187}},
                      {"mine", {189, 198}}, {"walk_mine", {200, 219}}, {"sit", {81, 160}}};
  grundel::player_register_model(w, model_name, std::move(model));

  gannock::register_button(l, "armor", {.image = "cardle_armor.png"});
  gannock::register_page(l, "armor", {armor_page});

  l.register_allow_player_inventory_action(allow_player_action);
  l.register_on_player_receive_fields(on_fields);
  l.register_on_joinplayer(on_join);
  if (state(w).death_handling) {
    l.register_on_dieplayer(on_die);
    l.register_on_shutdown(on_shutdown);
  }
  load_skin_descriptions(w);
}

}  // namespace armor
