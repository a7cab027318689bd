// Animal products: foods, eggs and the egg projectile, milk and cheese, the beehive with its
// honey, and the cow's, sheep's and bunny's own right-click actions.
#include <algorithm>
#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/window.h"
#include "engine/inventory/inventory.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/punch.h"
#include "engine/server/abm.h"
#include "engine/server/sound.h"
#include "mods/grundel/grundel.h"
#include "mods/pemdrow_animal/pemdrow_animal.h"
#include "mods/pemdrow_animal/units.h"

namespace pemdrow_animal {

namespace {

// Builds an item whose use hands the stack to w.eat() with the given hp and replacement. Callers
// may still change the returned definition before registering it, as the milk does with its stack
// size.
engine::ItemDef food(const pemdrow::Translator& S, std::string_view description,
                     std::string image, int hp, std::string replace_with = "") {
  engine::ItemDef d;
  d.description = S(description);
  d.inventory_image = std::move(image);
  // The amount and the replacement are captured by value because the callback runs long after
  // food() has returned.
  d.on_use = [hp, replace_with](engine::World& w, engine::ItemStack stack,
                                engine::ObjectHandle user,
                                const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    return w.eat(hp, replace_with, std::move(stack), user);
  };
  return d;
}

void play_place_sound(engine::World& w, engine::Vec3 at) {
  engine::SoundParams sp;
  sp.pos = at;
  sp.gain = 1.0;
  sp.max_hear_distance = 5;
  w.sound_play({"grundel_place_node_hard"}, sp);
}

// A chick of the thrower hatches in the cell above the node an egg hit.
void hatch(engine::World& w, engine::Pos hit, const std::string& thrower) {
  // A hit on the node at {4, 0, 4} looks at the cell {4, 1, 4}.
  const engine::Pos cell = hit + engine::Pos{0, 1, 0};
  const std::optional<engine::Node> n = w.get_node_if_loaded(cell);
  // The order matters: the optional is tested before it is read, and ignored or unknown content is
  // turned away before w.def() is asked about the node.
  if (!n || n->content == engine::CONTENT_IGNORE || w.registry().is_unknown(n->content)) return;
  // A walkable node would enclose the chick, so an egg that strikes the side of a high wall
  // hatches nothing.
  if (w.def(*n).walkable) return;
  engine::ObjectHandle h = w.spawn_entity(engine::Vec3(cell), "pemdrow_animal:chicken");
  pemdrow::Mob* chick = h.entity_as<pemdrow::Mob>();
  if (!chick) return;
  // The first child texture is used when the list has one; otherwise the chick keeps the textures
  // it spawned with.
  if (!chick->child_texture.empty()) chick->set_textures(chick->child_texture.front());
  // Size and both corners of the box are halved from the base values, so picture and collision
  // shrink together. A box from -0.4 to 0.4 becomes -0.2 to 0.2.
  const engine::Aabb& b = chick->base_colbox;
  chick->set_size(chick->base_size * 0.5, {b.min * 0.5, b.max * 0.5});
  chick->child = true;
  chick->tamed = true;
  chick->owner = thrower;
}

// Returns the stack less one egg after a throw, and nullopt when nothing was thrown. The sound
// plays before the spawn, so it is heard even if no egg appears.
std::optional<engine::ItemStack> throw_egg(engine::World& w, engine::ItemStack stack,
                                           engine::ObjectHandle user) {
  if (!user.is_player()) return std::nullopt;
  const engine::Vec3 pos = user.get_pos();
  play_place_sound(w, pos);
  engine::ObjectHandle h =
      w.spawn_entity(pos + engine::Vec3{0, 1.5, 0}, "pemdrow_animal:egg_entity");
  pemdrow::Arrow* egg = h.entity_as<pemdrow::Arrow>();
  // An egg that never flew stays in hand.
  if (!egg) return std::nullopt;
  const engine::Vec3 dir = user.get_look_dir();
  // The speed is set twice and must agree: here in the arrow's own field and below on the object,
  // along the look direction.
  egg->velocity = 19;
  egg->switch_flag = 1;
  egg->playername = user.player_name();
  h.set_velocity(dir * 19);
  // Constant for the whole flight: 9 downwards and a horizontal drag of 3 against the throw.
  // Looking along x, the egg starts at 19 and has 16 left after one second.
  h.set_acceleration({-3 * dir.x, -9, -3 * dir.z});
  stack.take(1);
  return stack;
}

}  // namespace

// Chicks are ruled out before the random draw. The chance applies to each call, so the laying rate
// follows the rate at which the framework calls this.
void chicken_lays(engine::World& w, pemdrow::Mob& self) {
  if (self.child || !w.random().one_in(5000)) return;
  const engine::Vec3 pos = self.self().get_pos();
  w.throw_item(pos, engine::ItemStack("pemdrow:egg", 1));
  play_place_sound(w, pos);
}

void load_chicken_products(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  // The leading colon belongs to registration; recipes and stacks name the same item without it.
  l.register_craftitem(":pemdrow:chicken_raw",
                       food(S, "Raw Chicken", "pemdrow_chicken_raw.png", 2));
  l.register_craftitem(":pemdrow:chicken_cooked",
                       food(S, "Cooked Chicken", "pemdrow_chicken_cooked.png", 6));
  l.register_craft(
      engine::CraftRecipe::cooking("pemdrow:chicken_cooked", "pemdrow:chicken_raw"));
  l.register_craftitem(":pemdrow:chicken_egg_fried",
                       food(S, "Fried Egg", "pemdrow_chicken_egg_fried.png", 2));
  // This names the egg before it is registered further down, so the two must keep the same
  // spelling.
  l.register_craft(engine::CraftRecipe::cooking("pemdrow:chicken_egg_fried", "pemdrow:egg"));

  // The egg is a node and a usable item in one: it can be placed, or thrown through on_use.
  engine::NodeDef egg;
  egg.description = S("Chicken Egg");
  egg.tiles = {"pemdrow_chicken_egg.png"};
  egg.inventory_image = egg.wield_image = "pemdrow_chicken_egg.png";
  egg.drawtype = "plantlike";
  egg.visual_scale = 0.7;
  egg.carries_light = true;
  egg.sunlight_propagates = true;
  egg.walkable = false;
  egg.is_ground_content = true;
  egg.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // The box fills the lower half of the cell only, 0.4 wide and 0.5 high, to fit the small
  // picture.
  egg.selection_box.fixed = {{{-0.2, -0.5, -0.2}, {0.2, 0, 0.2}}};
  egg.groups = {{"snappy", 2}, {"dig_immediate", 3}};
  egg.after_place = [](engine::World& w, engine::Pos pos, engine::ObjectHandle, engine::ItemStack&,
                       const engine::PointedThing&) {
    w.set_node(pos, "pemdrow:egg", 1);
    return false;
  };
  egg.on_use = [](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
                  const engine::PointedThing&) { return throw_egg(w, std::move(stack), user); };
  l.register_node(":pemdrow:egg", std::move(egg));

  // The flying egg is an entity of its own. Its name must match the one throw_egg() spawns, and
  // throw_egg() sets a speed of 19 on each egg apart from the 6 given here.
  pemdrow::ArrowDef a;
  a.visual = "sprite";
  a.visual_size = {0.5, 0.5, 1};
  a.textures = {"pemdrow_chicken_egg.png"};
  a.velocity = 6;
  // A hit on a player or a creature is a punch built with 1 and hatches nothing; hatching is tied
  // to hit_node.
  a.hit_player = [](engine::World&, pemdrow::Arrow& self, engine::ObjectHandle p) {
    p.punch(pemdrow::hit_with(self.self(), 1));
  };
  a.hit_mob = [](engine::World&, pemdrow::Arrow& self, engine::ObjectHandle m) {
    m.punch(pemdrow::hit_with(self.self(), 1));
  };
  // About one egg in ten that hits a node tries to hatch. The name stored by throw_egg() becomes
  // the chick's owner.
  a.hit_node = [](engine::World& w, pemdrow::Arrow& self, engine::Pos pos, engine::Node) {
    if (w.random().one_in(10)) hatch(w, pos, self.playername);
  };
  pemdrow::register_arrow(l, "pemdrow_animal:egg_entity", std::move(a));
}

// Any item but an empty bucket returns false and leaves the click to other handling. With the
// bucket in hand the click ends here, even when no milk is given.
bool milk_cow(engine::World& w, pemdrow::Mob& self, engine::ObjectHandle clicker) {
  if (clicker.get_wielded_item().name() != "plimsett:bucket_empty") return false;
  if (self.child) return true;
  // gotten marks a cow as milked. It is set at the end, once the milk has been handed over, so an
  // early return leaves the cow ready.
  if (self.gotten) {
    w.chat_send(clicker.player_name(), "Cow already milked!");
    return true;
  }
  engine::Inventory* inv = clicker.get_inventory();
  if (!inv) return true;
  // The first empty bucket of "main", which need not be the one in hand.
  int slot = -1;
  // The slot test in the loop condition stops the search at the first match.
  for (int i = 0; i < inv->get_size("main") && slot < 0; ++i)
    if (inv->get_stack("main", i).name() == "plimsett:bucket_empty") slot = i;
  if (slot < 0) return true;
  // The bucket leaves before room is checked. In a full inventory a single bucket frees its own
  // slot for the milk, while a stack of three leaves two behind and the milk drops at the cow.
  engine::ItemStack bucket = inv->get_stack("main", slot);
  bucket.take(1);
  inv->set_stack("main", slot, bucket);
  const engine::ItemStack milk("pemdrow:bucket_milk", 1);
  if (inv->room_for_item("main", milk))
    inv->add_item("main", milk);
  else
    w.throw_item(self.self().get_pos() + engine::Vec3{0, 0.5, 0}, milk);
  self.gotten = true;
  return true;
}

void load_cow_products(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  engine::ItemDef milk =
      food(S, "Bucket of Milk", "pemdrow_bucket_milk.png", 8, "plimsett:bucket_empty");
  // Milk does not stack, so each milking needs a slot of its own.
  milk.stack_max = 1;
  l.register_craftitem(":pemdrow:bucket_milk", std::move(milk));
  l.register_craftitem(":pemdrow:cheese", food(S, "Cheese", "pemdrow_cheese.png", 4));
  engine::CraftRecipe cheese = engine::CraftRecipe::cooking("pemdrow:cheese", "pemdrow:bucket_milk", 5);
  // Cooking uses up the milk but gives the bucket back, as drinking does.
  cheese.replacements = {{"pemdrow:bucket_milk", "plimsett:bucket_empty"}};
  l.register_craft(std::move(cheese));

  engine::NodeDef block;
  block.description = S("Cheese Block");
  block.tiles = {"pemdrow_cheeseblock.png"};
  block.is_ground_content = false;
  block.groups = {{"crumbly", 3}};
  block.node_sounds = grundel::node_sound_dirt_defaults();
  l.register_node(":pemdrow:cheeseblock", std::move(block));
  // Nine cheeses make a block and a block gives nine back. The two counts must stay equal, or
  // crafting back and forth would create or destroy cheese.
  const std::string c = "pemdrow:cheese";
  l.register_craft(engine::CraftRecipe::shaped("pemdrow:cheeseblock", {{c, c, c}, {c, c, c}, {c, c, c}}));
  l.register_craft(engine::CraftRecipe::shapeless("pemdrow:cheese 9", {"pemdrow:cheeseblock"}));
}

void load_rat_products(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  l.register_craftitem(":pemdrow:rat_cooked", food(S, "Cooked Rat", "pemdrow_cooked_rat.png", 3));
  l.register_craft(engine::CraftRecipe::cooking("pemdrow:rat_cooked", "pemdrow:rat", 5));
}

void load_warthog_products(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  l.register_craftitem(":pemdrow:pork_raw", food(S, "Raw Porkchop", "pemdrow_pork_raw.png", 4));
  l.register_craftitem(":pemdrow:pork_cooked",
                       food(S, "Cooked Porkchop", "pemdrow_pork_cooked.png", 8));
  l.register_craft(engine::CraftRecipe::cooking("pemdrow:pork_cooked", "pemdrow:pork_raw", 5));
}

// ---- bees ----

namespace {

// The text names the viewer's inventory and the node's own list symbolically, without a position,
// so the same window suits every hive. The list ring links the hive's slot with the player's main
// list.
std::string beehive_window() {
  const auto me = engine::WindowInv::current_player();
  const auto hive = engine::WindowInv::context();
  return engine::Window()
      .size({8, 9})
      .add_built(grundel::gui_bg)
      .add_built(grundel::gui_bg_img)
      .add_built(grundel::gui_slots)
      .image({3, 0.8}, {0.5, 0.5}, "pemdrow_bee_inv.png")
      .list(hive, "beehive", {4, 0.5}, {1, 1})
      .list(me, "main", {0, 5}, {8, 4})
      .listring(hive, "beehive")
      .listring(me, "main")
      .str();
}

// Bees work by day with flowers around: one honey per run, up to 20.
void make_honey(engine::World& w, engine::Pos pos) {
  // The time of day is scaled to 24000 units and both limits still count as day. Noon, 0.5, gives
  // 12000 and passes; 0.2 gives 4800 and stops.
  const double t = w.time_of_day() * 24000;
  if (t < 5500 || t > 18500) return;
  engine::NodeMeta* m = w.meta(pos);
  if (!m) return;
  engine::Inventory& inv = m->inventory();
  // A hive whose list was never set up gets its slot here; without one the honey would have
  // nowhere to go.
  if (inv.get_size("beehive") < 1) inv.set_size("beehive", 1);
  // With 19 in the slot one more is added, making 20; at 20 the run ends before the costlier
  // flower search.
  if (inv.get_stack("beehive", 0).count() > 19) return;
  // The search box reaches 4 nodes sideways and 3 up and down, so 9 by 7 by 9 around the hive. At
  // least four flowers with air above them are needed.
  const engine::Pos r{4, 3, 4};
  const engine::FoundNodes flowers =
      w.find_nodes_in_area_under_air(pos - r, pos + r, {"group:flower"});
  if (flowers.positions.size() > 3) inv.add_item("beehive", engine::ItemStack("pemdrow:honey", 1));
}

}  // namespace

void load_bee_products(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  l.register_craftitem(":pemdrow:honey", food(S, "Honey", "pemdrow_honey_inv.png", 6));

  engine::NodeDef hive;
  hive.description = S("Beehive");
  hive.drawtype = "plantlike";
  hive.tiles = {"pemdrow_beehive.png"};
  hive.inventory_image = "pemdrow_beehive.png";
  hive.carries_light = true;
  hive.sunlight_propagates = true;
  hive.walkable = true;
  hive.groups = {{"oddly_breakable_by_hand", 3}, {"flammable", 1}};
  hive.node_sounds = grundel::node_sound_defaults();
  // The window shows the list "beehive", so window and slot are set up together when the node
  // appears.
  hive.on_construction = [](engine::World& w, engine::Pos pos) {
    engine::NodeMeta* m = w.meta(pos);
    if (!m) return;
    m->set_string("formspec", beehive_window());
    m->inventory().set_size("beehive", 1);
  };
  hive.on_punch = [](engine::World&, engine::Pos, engine::Node, engine::ObjectHandle puncher,
                     const engine::PointedThing&) {
    // A punch costs the puncher 4 health. The handle is checked first because a punch may come
    // without a valid object.
    if (puncher.valid()) puncher.set_hp(puncher.get_hp() - 4, "punch");
  };
  // Zero items may be put in or moved, so players can't fill the hive. make_honey() writes to the
  // inventory directly and doesn't depend on this permission.
  hive.allow_inventory_put = [](engine::World&, engine::Pos, const engine::InvSlot&,
                                engine::ObjectHandle) { return 0; };
  hive.allow_inventory_move = [](engine::World&, engine::Pos, const engine::InvMove&,
                                 engine::ObjectHandle) { return 0; };
  // A hive with honey can't be dug, so its contents aren't lost with the node. Without metadata
  // there is nothing to lose and digging is allowed.
  hive.dig_permission = [](engine::World& w, engine::Pos pos, engine::ObjectHandle) {
    const engine::NodeMeta* m = w.find_meta(pos);
    return !m || m->inventory().is_empty("beehive");
  };
  l.register_node(":pemdrow:beehive", std::move(hive));
  const std::string bee = "pemdrow:bee";
  l.register_craft(engine::CraftRecipe::shaped("pemdrow:beehive", {{bee, bee, bee}}));

  engine::NodeDef block;
  block.description = S("Honey Block");
  block.tiles = {"pemdrow_honey_block.png"};
  block.groups = {{"snappy", 3}, {"flammable", 2}};
  block.node_sounds = grundel::node_sound_dirt_defaults();
  l.register_node(":pemdrow:honey_block", std::move(block));
  const std::string h = "pemdrow:honey";
  l.register_craft(
      engine::CraftRecipe::shaped("pemdrow:honey_block", {{h, h, h}, {h, h, h}, {h, h, h}}));
  l.register_craft(engine::CraftRecipe::shapeless("pemdrow:honey 9", {"pemdrow:honey_block"}));

  // With an interval of 6 and a chance of 6 a hive gets a run about every 36 seconds. Filling it
  // to 20 takes about 720 seconds of daylight with enough flowers.
  engine::AbmDef honey;
  honey.label = "pemdrow beehive honey";
  honey.nodenames = {"pemdrow:beehive"};
  honey.interval = 6;
  honey.chance = 6;
  // Time the hive spent unloaded is not made up for.
  honey.catch_up = false;
  honey.action = [](engine::World& w, engine::Pos pos, engine::Node, int, int) {
    make_honey(w, pos);
  };
  l.register_abm(std::move(honey));
}

// ---- sheep and bunny ----

bool shear_or_dye(engine::World& w, pemdrow::Mob& self, engine::ObjectHandle clicker,
                  std::string_view colour) {
  // The wielded item picks the branch. Shears and dyes end the click even when they are refused;
  // anything else returns false.
  engine::ItemStack hand = clicker.get_wielded_item();
  if (hand.name() == "pemdrow:shears") {
    // Wool items come from the package tuskin, so without it shearing is refused before the sheep
    // changes.
    if (self.gotten || self.child || !w.package_present("tuskin")) return true;
    engine::ObjectHandle me = self.self();
    // The sheep's colour completes the item name: "red" gives one to three of "tuskin:red".
    engine::ObjectHandle wool = w.throw_item(
        me.get_pos(), engine::ItemStack("tuskin:" + std::string(colour), w.random().next_int(1, 3)));
    // The wool is the product: without it nothing is taken.
    if (!wool.valid()) return true;
    wool.set_velocity({double(w.random().next_int(-1, 1)), 5, double(w.random().next_int(-1, 1))});
    self.gotten = true;
    // hand is a copy, so the wear counts only once it is written back to the player.
    hand.add_wear(650);
    clicker.set_wielded_item(hand);
    // Texture and mesh change as a pair, since the shaved picture goes with the shaved model.
    self.set_textures({"pemdrow_sheep_shaved.png"});
    self.set_mesh("pemdrow_sheep_shaved.b3d");
    return true;
  }
  if (hand.name().starts_with("dessik:")) {
    const std::string name = clicker.player_name();
    // Only the owner may dye a sheep, and it must be tame, grown and unshorn.
    if (self.gotten || self.child || !self.tamed || name != self.owner) return true;
    // For "dessik:red" the colon is at index 6, so the name from index 7 on is "red".
    const std::string wanted = hand.name().substr(hand.name().find(':') + 1);
    // The name is checked against the colour table before it becomes part of an entity name.
    const bool known = std::any_of(sheep_colours.begin(), sheep_colours.end(),
                                   [&](const SheepColour& c) { return c.name == wanted; });
    if (!known) return true;
    engine::ObjectHandle me = self.self();
    // Each colour is an entity type of its own, so dyeing spawns a new sheep at the same place and
    // removes the old one afterwards.
    engine::ObjectHandle fresh =
        w.spawn_entity(me.get_pos(), "pemdrow_animal:sheep_" + wanted);
    pemdrow::Mob* sheep = fresh.entity_as<pemdrow::Mob>();
    // The old sheep stays and the dye is kept unless the new one stands.
    if (!sheep) {
      // An object that did spawn but isn't a creature is removed, so that no stray stays beside
      // the old sheep.
      if (fresh.valid()) fresh.remove();
      return true;
    }
    // Owner and tameness pass to the new sheep; without them its owner could not dye it again.
    sheep->owner = name;
    sheep->tamed = true;
    // self belongs to the sheep removed here and must not be used after this.
    me.remove();
    if (!w.is_creative(name)) {
      hand.take(1);
      clicker.set_wielded_item(hand);
    }
    return true;
  }
  return false;
}

// Turns the bunny in place, keeping the same entity. Outside creative mode one orb is spent and
// the shortened copy written back.
bool turn_evil(engine::World& w, pemdrow::Mob& self, engine::ObjectHandle clicker) {
  engine::ItemStack hand = clicker.get_wielded_item();
  if (hand.name() != "pemdrow:lava_orb") return false;
  if (!w.is_creative(clicker.player_name())) {
    hand.take(1);
    clicker.set_wielded_item(hand);
  }
  self.set_textures({"pemdrow_bunny_evil.png"});
  // The type, the look and the health of 20 are set together, whatever health the bunny had
  // before.
  self.type = "monster";
  self.self().set_hp(20);
  return true;
}

}  // namespace pemdrow_animal
