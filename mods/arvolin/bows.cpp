// Registering bows and arrows, loading a bow from the slot left of it and shooting it.
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/load_error.h"
#include "engine/core/random.h"
#include "engine/core/value.h"
#include "engine/inventory/inventory.h"
#include "engine/server/sound.h"
#include "mods/arvolin/arvolin.h"

namespace arvolin {

namespace {

using engine::ItemStack;
using engine::ObjectHandle;

// The largest wear a stack holds.
constexpr int WEAR_MAX = 65535;

void register_grid(engine::Loader& l, const std::string& output, const Grid& grid) {
  l.register_craft(engine::CraftRecipe::shaped(output, grid));
}

// One arrow of a volley, fired from where the shooter stands now.
void fire_one(engine::World& w, ObjectHandle user, const std::string& arrow, int shots,
              double speed) {
  // A shooter who left or died meanwhile shoots nothing.
  if (!user.valid() || user.get_hp() <= 0) return;
  // The record must be in place before spawn_entity, because the arrow takes it while it activates
  // inside that call.
  State& st = state(w);
  st.tmp = Tmp{arrow, user, arrow, shots};
  engine::Random& r = w.random();
  // Each axis gets its own draw times 0.1, so the arrows of a volley don't all start from one
  // point. The 1.5 added to y below lifts the start above the shooter's position.
  const engine::Vec3 jitter{0.1 * double(r.next_int(-1, 1)), 0.1 * double(r.next_int(-1, 1)),
                            0.1 * double(r.next_int(-1, 1))};
  const engine::Vec3 at = user.get_pos() + engine::Vec3{jitter.x, 1.5 + jitter.y, jitter.z};
  ObjectHandle e = w.spawn_entity(at, ARROW_ENTITY);
  // Activation took the record; a failed spawn must not hand it to some later entity.
  st.tmp.reset();
  if (e.valid()) {
    const engine::Vec3 dir = user.get_look_dir();
    // The pull of -3 along x and z works against the flight while -10 on y bends it down. Looking
    // straight along +z with the wooden bow, speed 20, gives velocity (0, 0, 20) and acceleration
    // (0, -10, -3).
    e.set_velocity(dir * speed);
    e.set_acceleration({-3 * dir.x, -10, -3 * dir.z});
    e.set_yaw(user.get_look_horizontal() + std::numbers::pi);
  }
  engine::SoundParams sp;
  sp.pos = user.get_pos();
  w.sound_play({"arvolin_shoot"}, sp);
}

}  // namespace

State& state(engine::World& w) {
  return w.package_state<State>();
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double rnd(double v) {
  return std::floor(v + 0.5);
}

engine::ToolCapabilities arrow_punch_caps() {
  engine::ToolCapabilities caps;
  caps.full_punch_interval = 1;
  caps.damage_groups = {{"fleshy", 4}};
  return caps;
}

// Fills in the defaults, registers the item and its recipe, then stores the definition under its
// full item name. That is the name load_bow writes into the record and shoot looks up. An empty
// name registers nothing and returns false.
bool register_arrow(engine::Loader& l, const std::string& name, ArrowDef def) {
  if (name.empty()) return false;
  if (def.description.empty()) def.description = name;
  if (def.texture.empty()) def.texture = "arvolin_arrow_wooden.png";
  if (!def.craft_count) def.craft_count = 4;
  if (!def.on_hit_node) def.on_hit_node = on_hit_node;
  if (def.on_hit_sound.empty()) def.on_hit_sound = "grundel_dig_dig_immediate";
  def.name = "arvolin:" + name;

  engine::ItemDef item;
  item.type = engine::ItemType::craft;
  item.description = def.description;
  item.inventory_image = def.texture;
  item.groups = def.extra_groups;
  // Set after extra_groups is copied, so a definition can't switch it off. load_bow takes only
  // stacks with this group above 0.
  item.groups["arrow"] = 1;
  l.register_craftitem(":" + def.name, std::move(item));
  if (def.craft) register_grid(l, def.name + " " + std::to_string(*def.craft_count), *def.craft);

  // The move empties def, so everything that reads it has to come before. The map key is read
  // through the new pointer.
  auto shared = std::make_shared<ArrowDef>(std::move(def));
  state(l.world()).registed_arrows[shared->name] = shared;
  return true;
}

// One definition becomes two tools: using the unloaded one calls load_bow, using the loaded one
// calls shoot. A missing level stops loading with an error, since shoot needs it for the arrow's
// speed.
bool register_bow(engine::Loader& l, const std::string& name, BowDef def) {
  if (name.empty()) return false;
  if (!def.level) throw engine::LoadError("arvolin: the bow " + name + " has no level");
  if (def.description.empty()) def.description = name;
  if (def.texture.empty()) def.texture = "arvolin_bow.png";
  if (def.texture_loaded.empty()) def.texture_loaded = "arvolin_bow_loaded.png";
  def.name = "arvolin:" + name;
  def.replace = def.name + "_loaded";
  // One less than the uses given: 50 becomes 49, 1 becomes 0 and 0 becomes -1. In shoot a 0 clears
  // the bow on its first shot, and a negative number costs it nothing.
  def.uses = def.uses ? *def.uses - 1 : 49;

  auto shared = std::make_shared<BowDef>(def);
  state(l.world()).registed_bows[shared->replace] = shared;

  engine::ItemDef unloaded;
  unloaded.type = engine::ItemType::tool;
  unloaded.description = def.description;
  unloaded.inventory_image = def.texture;
  unloaded.stack_max = 1;
  unloaded.groups = {{"bow", 1}, {"stick", 1}};
  // Both handlers hold the shared pointer, so the definition outlives this call.
  unloaded.on_use = [shared](engine::World& w, ItemStack stack, ObjectHandle user,
                             const engine::PointedThing&) {
    return load_bow(w, *shared, std::move(stack), user);
  };
  l.register_tool(":" + def.name, std::move(unloaded));

  engine::ItemDef loaded;
  loaded.type = engine::ItemType::tool;
  loaded.description = def.description;
  loaded.inventory_image = def.texture_loaded;
  loaded.stack_max = 1;
  loaded.groups = {{"bow", 1}, {"stick", 1}, {"not_in_creative_inventory", 1}};
  loaded.on_use = [shared](engine::World& w, ItemStack stack, ObjectHandle user,
                           const engine::PointedThing&) {
    return shoot(w, *shared, std::move(stack), user);
  };
  l.register_tool(":" + def.replace, std::move(loaded));

  if (shared->craft) {
    register_grid(l, def.name, *shared->craft);
    // The recipe is registered by now, and neither handler reads the grid.
    shared->craft.reset();
  }
  return true;
}

std::optional<ItemStack> load_bow(engine::World& w, const BowDef& bow, ItemStack stack,
                                  ObjectHandle user) {
  engine::Inventory* inv = user.get_inventory();
  // A wield index of 0 has no slot to its left; it gives -1 and the bow stays unloaded.
  const int slot = user.get_wield_index() - 1;
  if (!inv || slot < 0) return std::nullopt;
  ItemStack arrows = inv->get_stack("main", slot);
  if (arrows.empty() || w.item_group(arrows.name(), "arrow") <= 0) return std::nullopt;

  int shots = bow.shots;
  // Arrows are taken only when use is paid for. With 2 arrows and a bow of 5 shots, remaining is
  // -3, so 2 shots are loaded and the slot is emptied. Unpaid, a single arrow loads the full
  // volley.
  if (pays(state(w))) {
    int remaining = arrows.count() - shots;
    if (remaining < 0) {
      shots = arrows.count();
      remaining = 0;
    }
    inv->set_stack("main", slot, ItemStack(arrows.name(), remaining));
  }
  engine::Value rec = engine::Value::table();
  rec.set("arrow", arrows.name());
  rec.set("shots", shots);
  stack.set_name(bow.replace);
  stack.meta().set_string(std::string(BOW_RECORD_KEY), engine::serialize(rec));
  return stack;
}

std::optional<BowRecord> read_bow_record(const ItemStack& stack, int max_shots) {
  const std::string text = stack.meta().get_string(BOW_RECORD_KEY);
  if (text.empty()) return std::nullopt;
  const std::optional<engine::Value> v = engine::deserialize(text);
  if (!v || !v->is_table() || !(*v)["arrow"].is_string()) return std::nullopt;
  BowRecord rec;
  rec.arrow = (*v)["arrow"].as_string();
  // A record is outside input: a crafted or edited stack could ask for any number of shots.
  const std::optional<double> n = (*v)["shots"].to_number();
  // The finite check comes first, as casting NaN to int is undefined. For a bow of 5 shots, 9
  // becomes 5, 2.7 becomes 2 and 0 becomes 1. The inner max keeps the upper bound from falling
  // below 1, which std::clamp requires.
  if (n && std::isfinite(*n))
    rec.shots = int(std::clamp(std::floor(*n), 1.0, double(std::max(1, max_shots))));
  return rec;
}

std::optional<ItemStack> shoot(engine::World& w, const BowDef& bow, ItemStack stack,
                               ObjectHandle user) {
  State& st = state(w);
  const std::optional<BowRecord> rec = read_bow_record(stack, bow.shots);
  // Checked before the stack is touched, so a missing record or an arrow that isn't registered
  // costs no wear.
  if (!rec || !st.registed_arrows.contains(rec->arrow)) return std::nullopt;
  const double speed = 19 + *bow.level;

  stack.set_name(bow.name);
  if (pays(st)) {
    // For the wooden bow 65535 / 49 is 1337. After 49 shots the wear is 65513, and the 50th would
    // pass WEAR_MAX.
    const int divisor = bow.uses.value_or(49);
    if (divisor == 0)
      stack.clear();
    else if (divisor > 0)
      stack.add_wear(WEAR_MAX / divisor);
  }
  // The bow is handed back at once and the arrows follow 0.05 apart, the last of 34 at 1.65. Each
  // callback owns its copies, and fire_one checks the shooter again when it runs.
  for (int i = 0; i < rec->shots; ++i) {
    const std::string arrow = rec->arrow;
    const int shots = rec->shots;
    w.after(0.05 * i, [user, arrow, shots, speed](engine::World& w2) {
      fire_one(w2, user, arrow, shots, speed);
    });
  }
  return stack;
}

}  // namespace arvolin
