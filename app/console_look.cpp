// Console commands that look at objects, players and nodes, and that add an entity.
#include <algorithm>
#include <exception>

#include "app/console.h"
#include "app/console_args.h"
#include "engine/core/strings.h"
#include "engine/objects/objects.h"
#include "engine/objects/properties.h"
#include "engine/server/players.h"
#include "mods/grundel/player.h"

namespace app {

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;

// Bounds the work of one search: radius 64 is a cube of 129 nodes a side, 2,146,689 in all.
constexpr int kFindRadiusMax = 64;
constexpr size_t kFindShownMax = 32;

// "sam" for a player, "#5 __builtin:item" for an entity.
std::string label(const ObjectHandle& h) {
  if (h.is_player()) return h.player_name();
  return "#" + std::to_string(h.id()) + " " + one_line(h.entity_name());
}

// Marks an empty value with a pair of quotes, so that a field in a space-separated answer does not
// vanish.
std::string shown_text(std::string_view text) {
  return text.empty() ? std::string("\"\"") : one_line(text);
}

// Joins the groups as "name=value" pairs with commas, for example "a=100,b=1".
std::string groups_text(const engine::Groups& g) {
  if (g.empty()) return "none";
  std::string out;
  for (const auto& [name, value] : g) {
    if (!out.empty()) out += ",";
    out += one_line(name) + "=" + std::to_string(value);
  }
  return out;
}

std::string flag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

// Reads the last argument of a command, since done() refuses whatever follows it. A leading '#'
// selects lookup by id and any other word is taken as a player name. The handle returned was valid
// at the time of lookup, so callers use it without another check.
ObjectHandle Console::target_object(Args& a) {
  engine::World& w = server_.world();
  std::optional<std::string> which = a.maybe();
  a.done();
  if (!which) {
    ObjectHandle h = w.player(acting());
    if (!h.valid()) fail(acting() + " is not connected");
    return h;
  }
  if (auto id = parse_object_ref(*which)) {
    ObjectHandle h = w.object(*id);
    if (!h.valid()) fail("no object " + *which);
    return h;
  }
  ObjectHandle h = w.player(*which);
  if (!h.valid()) fail(*which + " is not connected");
  return h;
}

engine::Player& Console::target_player(Args& a) {
  std::optional<std::string> name = a.maybe();
  a.done();
  // Binds to the local name or to the console's current player without a copy; both outlive the
  // uses of who below.
  const std::string& who = name ? *name : acting();
  engine::Player* p = server_.world().players().find(who);
  if (!p) fail(who + " is not connected");
  return *p;
}

std::string Console::cmd_hp(Args& a) {
  ObjectHandle h = target_object(a);
  return "ok " + label(h) + " hp " + std::to_string(h.get_hp());
}

// Builds the answer piece by piece for players and entities alike. Breath, physics, textures and
// animation are added for players only, while hit points, armor and attachment appear for both.
std::string Console::cmd_status(Args& a) {
  engine::World& w = server_.world();
  ObjectHandle h = target_object(a);
  std::string out = "ok " + label(h) + ": hp " + std::to_string(h.get_hp());
  if (h.is_player()) out += ", breath " + std::to_string(h.get_breath());
  out += ", armor " + groups_text(h.get_armor_groups());
  if (h.is_player()) {
    engine::PhysicsOverride ph = h.get_physics_override();
    out += ", physics speed=" + engine::number_to_string(ph.speed) +
           " jump=" + engine::number_to_string(ph.jump) +
           " gravity=" + engine::number_to_string(ph.gravity) + " sneak=" + flag(ph.sneak) +
           " sneak_glitch=" + flag(ph.sneak_glitch) + " new_move=" + flag(ph.new_move);
  }
  if (std::optional<engine::Attachment> at = h.get_attach()) {
    ObjectHandle parent = w.object(at->parent);
    // The parent's id may no longer lead to a valid object; the bare "#ID" is then printed, as
    // label needs a valid handle.
    out += ", attached to " + (parent.valid() ? label(parent) : "#" + std::to_string(at->parent));
    if (!at->bone.empty()) out += " bone " + one_line(at->bone);
    out += " at " + show_vec(at->position);
  } else {
    out += ", not attached";
  }
  if (h.is_player()) {
    const engine::ObjectProperties* props = h.properties();
    std::string layers = props ? engine::join(props->textures, ",") : "";
    out += ", textures " + shown_text(layers);
    // The game's name for the running animation, then its frames.
    std::string name = grundel::player_get_animation(w, h).animation;
    engine::AnimationSpec anim = h.get_animation();
    out += ", animation " + (name.empty() ? std::string() : one_line(name) + " ") + "frames " +
           engine::number_to_string(anim.frame_start) + "-" +
           engine::number_to_string(anim.frame_end) + " speed " +
           engine::number_to_string(anim.speed);
  }
  return out;
}

// There is no done() here because all words after the position belong to the saved text. The type
// is looked up before the block is loaded, so a mistyped name does not cause map generation.
std::string Console::cmd_spawn(Args& a) {
  std::string name = a.next("entity name");
  Vec3 pos = parse_vector(a.next("position"));
  // The rest of the line is the saved text the entity starts from, as if loaded.
  std::string saved = a.rest_after(2);
  engine::World& w = server_.world();
  if (!w.objects().entity_type(name)) fail("unknown entity '" + name + "'");
  // The block has to be present before the entity is put into it; make_loaded throws if it cannot
  // be, and nothing is spawned.
  make_loaded(w, engine::round_to_node(pos));
  ObjectHandle h = w.spawn_entity(pos, name, saved);
  if (!h.valid()) fail(name + " removed itself while activating");
  // The position is read back from the entity, as its activation code may have moved it away from
  // the one asked for.
  return "ok " + label(h) + " at " + show_vec(h.get_pos());
}

// Elements follow the count, separated by semicolons, and each shows its id, type, name, text,
// number and world position in that order. Empty strings print as quotes, which keeps the order
// readable.
std::string Console::cmd_hud(Args& a) {
  engine::Player& p = target_player(a);
  if (p.hud.empty()) return "ok " + p.name + " has no HUD elements";
  std::string out = "ok " + std::to_string(p.hud.size()) + " HUD elements";
  bool first = true;
  for (const auto& [id, def] : p.hud) {
    out += first ? ": " : "; ";
    first = false;
    out += "#" + std::to_string(id) + " " + shown_text(def.type) + " " + shown_text(def.name) +
           " " + shown_text(def.text) + " " + std::to_string(def.number) + " " +
           show_vec(def.world_pos);
  }
  return out;
}

// The form may hold line breaks, so it goes through one_line to keep the answer on a single line.
std::string Console::cmd_invform(Args& a) {
  engine::Player& p = target_player(a);
  if (p.inventory_form.empty()) return "ok (empty)";
  return "ok " + one_line(p.inventory_form);
}

// Takes a center, a radius and one or more node names or "group:" words, and searches a cube, not
// a sphere: radius 1 covers 27 nodes. All words are checked before any map is generated.
std::string Console::cmd_find(Args& a) {
  Pos center = parse_position(a.next("position"));
  int radius = int(parse_whole(a.next("radius"), 0, kFindRadiusMax, "radius"));
  engine::World& w = server_.world();
  std::vector<std::string> names;
  while (auto word = a.maybe()) {
    if (engine::starts_with(*word, "group:")) {
      // "group:" is six characters long, so a word of exactly that size names no group.
      if (word->size() == 6) fail("empty group name in '" + *word + "'");
      names.push_back(*word);
      continue;
    }
    const engine::NodeDef* def = w.node_def(*word);
    if (!def) fail("unknown node '" + *word + "'");
    // Passes on the name from the definition instead of the typed word, so the search uses the
    // name the node is registered under.
    names.push_back(def->name);
  }
  if (names.empty()) fail("missing node name");
  Pos r{radius, radius, radius};
  // Generates the whole cube first, so that the search also covers ground nobody has visited. The
  // corners may pass the coordinate limit by the radius, reaching 31064 at most.
  w.generate_area(center - r, center + r);
  std::vector<Pos> found = w.find_nodes_in_area(center - r, center + r, names).positions;
  // Squared distance orders the same as distance and stays in whole numbers: an offset of (1,2,2)
  // gives 9.
  auto dist2 = [center](Pos p) {
    Pos d = p - center;
    return int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z;
  };
  // Nearest first; equally near ones keep the scan order.
  std::stable_sort(found.begin(), found.end(), [&](Pos x, Pos y) { return dist2(x) < dist2(y); });
  if (found.empty()) return "ok none found";
  std::string out = "ok " + std::to_string(found.size()) + " found";
  // The count stays the full one when the list is cut: 40 matches answer "ok 40 found, the 32
  // nearest: ...". Sorting before the cut is what makes that true.
  if (found.size() > kFindShownMax) out += ", the " + std::to_string(kFindShownMax) + " nearest";
  for (size_t i = 0; i < found.size() && i < kFindShownMax; ++i) {
    out += i == 0 ? ": " : "; ";
    out += engine::pos_to_string(found[i]) + " " + w.node_name(w.get_node(found[i]));
  }
  return out;
}

}  // namespace app
