// The animal roster: each module registers its creature, spawn rule, item and old name, then
// its products.
#include <functional>
#include <string>
#include <utility>

#include "mods/pemdrow_animal/pemdrow_animal.h"
#include "mods/pemdrow_animal/units.h"

namespace pemdrow_animal {

using pemdrow::MobAnimation;
using pemdrow::MobDef;

// The first column goes into entity names, old names and the item image, so "red" gives
// "pemdrow_animal:sheep_red" and "tuskin_red.png". The second is the displayed word, the third the
// tint, whose last two hex digits set its strength. A new colour also needs the array size raised.
const std::array<SheepColour, 15> sheep_colours{{
    {"black", "Black", "#000000b0"},
    {"blue", "Blue", "#015dbb70"},
    {"brown", "Brown", "#663300a0"},
    {"cyan", "Cyan", "#01ffd870"},
    {"dark_green", "Dark Green", "#005b0770"},
    {"dark_grey", "Dark Grey", "#303030b0"},
    {"green", "Green", "#61ff0170"},
    {"grey", "Grey", "#5b5b5bb0"},
    {"magenta", "Magenta", "#ff05bb70"},
    {"orange", "Orange", "#ff840170"},
    {"pink", "Pink", "#ff65b570"},
    {"red", "Red", "#ff0000a0"},
    {"violet", "Violet", "#2000c970"},
    {"white", "White", "#abababc0"},
    {"yellow", "Yellow", "#e3ff0070"},
}};

// The table is built on the first call and then lives until the program ends, so callers may keep
// references into it. After the nodes comes the upper light limit and then the lower one: the
// rat's 20, 5 means light 5 to 20. Its height limit of 0 keeps it underground, while the others
// may go up to 31000.
const std::vector<SpawnRule>& spawn_rules() {
  static const std::vector<SpawnRule> rules{
      {"pemdrow_animal:chicken", {"grundel:dirt_with_grass", "savrine:bamboo_dirt"}, 20, 10,
       15000, 1, 31000, true},
      {"pemdrow_animal:cow", {"grundel:dirt_with_grass", "savrine:green_dirt"}, 20, 10, 15000, 1,
       31000, true},
      {"pemdrow_animal:rat", {"grundel:stone"}, 20, 5, 15000, 2, 0, std::nullopt},
      {"pemdrow_animal:sheep_white", {"grundel:dirt_with_grass", "savrine:green_dirt"}, 20, 10,
       15000, 1, 31000, true},
      {"pemdrow_animal:pumba", {"savrine:mushroom_dirt", "grundel:dirt_with_dry_grass"}, 20, 10,
       15000, 1, 31000, true},
      {"pemdrow_animal:bee", {"group:flower"}, 20, 10, 9000, 1, 31000, true},
      {"pemdrow_animal:bunny", {"grundel:dirt_with_grass", "savrine:prairie_dirt"}, 20, 10, 15000,
       2, 31000, true},
      {"pemdrow_animal:kitten", {"grundel:dirt_with_grass", "savrine:grove_dirt"}, 20, 12, 22000,
       1, 31000, true},
  };
  return rules;
}

// The brackets confine the tint to the wool layer; without them it would colour the face and legs
// of the base image as well.
std::string sheep_texture(std::string_view code) {
  return "pemdrow_sheep_base.png^(pemdrow_sheep_wool.png^[colorize:" + std::string(code) + ")";
}

namespace {

// Registers each rule with this name. A name without a rule registers nothing and raises no error,
// so a misspelt name shows up just as an animal that doesn't spawn.
void spawn(engine::Loader& l, std::string_view name) {
  for (const SpawnRule& r : spawn_rules()) {
    if (r.name != name) continue;
    pemdrow::register_spawn(l, r);
  }
}

// Filled by position, standing range first, then walking.
struct Frames {
  double stand_start, stand_end, walk_start, walk_end;
};

// Sets the speed and the two ranges that the callers here share. Run and punch ranges keep their
// defaults unless the caller adds them to the result.
MobAnimation animation(double speed, Frames f) {
  MobAnimation a;
  a.speed_normal = speed;
  a.stand_start = f.stand_start;
  a.stand_end = f.stand_end;
  a.walk_start = f.walk_start;
  a.walk_end = f.walk_end;
  return a;
}

// Common starting point for the whole roster. Fields not set here or by the caller keep the
// defaults of MobDef.
MobDef animal(int hp_min, int hp_max) {
  MobDef d;
  d.type = "animal";
  d.armor = 200;
  d.hp_min = hp_min;
  d.hp_max = hp_max;
  d.visual = "mesh";
  return d;
}

// Feeding, then the animal's own action, then a catch.
struct Handling {
  int feed_count = 0;  // 0: not fed
  // Given by position after the feed count and passed to capture_mob in this order. {8, 30, 50,
  // 80, false} reads as 8 feedings, hand 30, net 50, lasso 80, no force.
  int hand = 0, net = 0, lasso = 0;
  bool force = false;
};

// Builds the click callback. The settings and both functions are copied into it, because it is
// called long after the loader has returned. Either function may be left empty.
pemdrow::MobRightClickFn handler(
    Handling h, std::function<bool(engine::World&, pemdrow::Mob&, engine::ObjectHandle)> own = {},
    std::function<void(pemdrow::Mob&)> fed = {}) {
  return [h, own, fed](engine::World& w, pemdrow::Mob& self, engine::ObjectHandle clicker) {
    // With a feed count of 0 feed_tame is not called at all. When it accepts the food the click
    // ends there, so feeding can't also milk or catch the animal.
    if (h.feed_count > 0 && pemdrow::feed_tame(w, self, clicker, h.feed_count, true, true)) {
      // Runs after each accepted feeding, not just the last one needed, so the callback has to
      // check for itself what has been reached.
      if (fed) fed(self);
      return;
    }
    // True means that the animal's own action has used the click; false lets it go on to the
    // catch.
    if (own && own(w, self, clicker)) return;
    pemdrow::capture_mob(w, self, clicker, h.hand, h.net, h.lasso, h.force);
  };
}

// Shared by cow and sheep, which turn these plants to air.
const std::vector<std::string> grass_food{"grundel:grass_3", "grundel:grass_4", "grundel:grass_5",
                                          "trundic:wheat_8"};

}  // namespace

void load_chicken(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  MobDef d = animal(5, 10);
  d.passive = true;
  d.collisionbox = {{-0.3, -0.75, -0.3}, {0.3, 0.1, 0.3}};
  d.mesh = "pemdrow_chicken.x";
  // Each inner list is one complete look, with nine texture entries for the mesh; the two lists
  // are the white and the black variant.
  d.textures = {std::vector<std::string>(9, "pemdrow_chicken.png"),
                std::vector<std::string>(9, "pemdrow_chicken_black.png")};
  d.child_texture = {std::vector<std::string>(9, "pemdrow_chick.png")};
  d.makes_footstep_sound = true;
  d.walk_velocity = 1;
  d.run_velocity = 3;
  d.runaway = true;
  d.jump = true;
  d.fear_height = 5;
  // A chicken falls slowly and takes no harm from it.
  d.fall_damage = 0;
  d.fall_speed = -8;
  d.view_range = 5;
  d.water_damage = 1;
  d.lava_damage = 5;
  d.light_damage = 0;
  d.drops = {{"pemdrow:chicken_raw", 1, 2, 2}};
  d.follow = {"trundic:seed_wheat", "trundic:seed_cotton"};
  d.sounds.random = "pemdrow_chicken";
  d.animation = animation(15, {0, 1, 20, 40});
  d.on_rightclick = handler({8, 30, 50, 80, false});
  // Hooks egg laying into the mob's own update, apart from the click handling.
  d.do_custom = chicken_lays;
  // The definition is moved away here, so all its fields have to be set above.
  pemdrow::register_mob(l, "pemdrow_animal:chicken", std::move(d));
  spawn(l, "pemdrow_animal:chicken");
  pemdrow::register_egg(l, "pemdrow_animal:chicken", S("Chicken"), "pemdrow_chicken_inv.png", 0);
  pemdrow::alias_mob(l, "pemdrow:chicken", "pemdrow_animal:chicken");
  load_chicken_products(l);
}

void load_cow(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  MobDef d = animal(5, 20);
  // Not marked passive, unlike most of the roster: the cow has an attack with its own punch
  // frames.
  d.attack_type = "dogfight";
  d.reach = 2;
  d.damage = 4;
  d.collisionbox = {{-0.4, -0.01, -0.4}, {0.4, 1, 0.4}};
  d.mesh = "pemdrow_cow.x";
  d.textures = {{"pemdrow_cow.png"}, {"pemdrow_cow2.png"}};
  d.makes_footstep_sound = true;
  d.walk_velocity = 1;
  d.run_velocity = 2;
  d.jump = true;
  d.fear_height = 2;
  d.view_range = 7;
  d.water_damage = 1;
  d.lava_damage = 5;
  d.light_damage = 0;
  d.drops = {{"pemdrow:meat_raw", 1, 1, 3}, {"pemdrow:leather", 1, 1, 2}};
  d.follow = {"trundic:wheat"};
  d.replace_rate = 10;
  d.replace_what = grass_food;
  d.replace_with = "air";
  d.sounds.random = "pemdrow_cow";
  MobAnimation a = animation(15, {0, 30, 35, 65});
  // The helper covers standing and walking, so the run and punch frames are added to a copy before
  // it is stored.
  a.speed_run = 15;
  a.run_start = 105;
  a.run_end = 135;
  a.punch_start = 70;
  a.punch_end = 100;
  d.animation = a;
  // Milking is tried after feeding: wheat in hand feeds the cow, while an empty bucket is no food
  // and so reaches milk_cow.
  d.on_rightclick = handler({8, 0, 5, 60, false}, milk_cow);
  pemdrow::register_mob(l, "pemdrow_animal:cow", std::move(d));
  spawn(l, "pemdrow_animal:cow");
  pemdrow::register_egg(l, "pemdrow_animal:cow", S("Cow"), "grundel_grass.png", 1);
  pemdrow::alias_mob(l, "pemdrow:cow", "pemdrow_animal:cow");
  load_cow_products(l);
}

void load_rat(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  MobDef d = animal(1, 4);
  d.passive = true;
  // The box lies wholly below the origin, from -1 to -0.8, so the rat is 0.2 high and its position
  // is a unit above its feet.
  d.collisionbox = {{-0.2, -1, -0.2}, {0.2, -0.8, 0.2}};
  d.mesh = "pemdrow_rat.b3d";
  d.textures = {{"pemdrow_rat.png"}, {"pemdrow_rat2.png"}};
  d.walk_velocity = 1;
  d.run_velocity = 2;
  d.runaway = true;
  d.jump = true;
  d.fear_height = 2;
  d.water_damage = 0;
  d.lava_damage = 4;
  d.light_damage = 0;
  d.sounds.random = "pemdrow_rat";
  // The leading 0 turns feeding off and there is no own action, so each click goes straight to the
  // catch, here with force set.
  d.on_rightclick = handler({0, 25, 80, 0, true});
  pemdrow::register_mob(l, "pemdrow_animal:rat", std::move(d));
  spawn(l, "pemdrow_animal:rat");
  pemdrow::register_egg(l, "pemdrow_animal:rat", S("Rat"), "pemdrow_rat_inventory.png", 0);
  pemdrow::alias_mob(l, "pemdrow:rat", "pemdrow_animal:rat");
  load_rat_products(l);
}

// Each colour is an entity type of its own, which is why dyeing replaces the sheep instead of
// tinting it. The definitions differ in texture, names and item image and are equal in all else.
void load_sheep(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  for (const SheepColour& c : sheep_colours) {
    const std::string name = "pemdrow_animal:sheep_" + std::string(c.name);
    MobDef d = animal(8, 10);
    d.passive = true;
    d.collisionbox = {{-0.5, -1, -0.5}, {0.5, 0.3, 0.5}};
    d.mesh = "pemdrow_sheep.b3d";
    d.textures = {{sheep_texture(c.code)}};
    // The look after shearing. The feeding callback below has to undo both the texture and the
    // mesh, or the sheep would keep half of it.
    d.gotten_texture = {"pemdrow_sheep_shaved.png"};
    d.gotten_mesh = "pemdrow_sheep_shaved.b3d";
    d.makes_footstep_sound = true;
    d.walk_velocity = 1;
    d.run_velocity = 2;
    d.runaway = true;
    d.jump = true;
    d.fear_height = 3;
    d.view_range = 8;
    d.water_damage = 1;
    d.lava_damage = 5;
    d.light_damage = 0;
    d.drops = {{"pemdrow:meat_raw", 1, 1, 2}};
    d.follow = {"trundic:wheat", "grundel:grass_5"};
    d.replace_rate = 10;
    d.replace_what = grass_food;
    d.replace_with = "air";
    // The sheep's box reaches a unit below its origin, so the grass at its feet is one cell lower
    // than its position. The cow's box starts at -0.01 and needs no offset.
    d.replace_offset = -1;
    d.sounds.random = "pemdrow_sheep";
    MobAnimation a = animation(15, {0, 80, 81, 100});
    a.speed_run = 15;
    d.animation = a;
    // Each callback holds its own copy of these strings, so a sheep keeps the values of its colour
    // after the loop has moved on.
    const std::string colour(c.name), wool = sheep_texture(c.code);
    d.on_rightclick = handler(
        {8, 0, 5, 60, false},
        [colour](engine::World& w, pemdrow::Mob& self, engine::ObjectHandle clicker) {
          return shear_or_dye(w, self, clicker, colour);
        },
        // Fed enough to clear the shorn mark, the wool is back.
        [wool](pemdrow::Mob& self) {
          // Feedings short of the count leave the mark set and the sheep stays bare. Once the mark
          // is gone, or if it was never shorn, the woolly look is set, which changes nothing on a
          // sheep that already has it.
          if (self.gotten) return;
          self.set_textures({wool});
          self.set_mesh("pemdrow_sheep.b3d");
        });
    pemdrow::register_mob(l, name, std::move(d));
    pemdrow::register_egg(l, name, S(std::string(c.description) + " Sheep"),
                          "tuskin_" + colour + ".png", 1);
    pemdrow::alias_mob(l, "pemdrow:sheep_" + colour, name);
  }
  // Outside the loop, so white is the one colour that spawns by itself; the rest come from dyeing
  // or from their items.
  spawn(l, "pemdrow_animal:sheep_white");
  pemdrow::alias_mob(l, "pemdrow:sheep", "pemdrow_animal:sheep_white");
}

void load_warthog(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  MobDef d = animal(5, 15);
  d.attack_type = "dogfight";
  d.reach = 2;
  d.damage = 2;
  d.group_attack = true;
  d.collisionbox = {{-0.4, -0.01, -0.4}, {0.4, 1, 0.4}};
  d.mesh = "pemdrow_pumba.x";
  d.textures = {{"pemdrow_pumba.png"}};
  d.makes_footstep_sound = true;
  d.walk_velocity = 2;
  d.run_velocity = 3;
  d.jump = true;
  d.fear_height = 2;
  d.view_range = 10;
  d.water_damage = 1;
  d.lava_damage = 5;
  d.light_damage = 0;
  d.drops = {{"pemdrow:pork_raw", 1, 1, 3}};
  d.follow = {"grundel:apple", "trundic:potato"};
  d.sounds.random = "pemdrow_pig";
  d.sounds.attack = "pemdrow_pig_angry";
  // The punch frames added below are the same 70 to 100 as the walk, so an attack looks like
  // walking.
  MobAnimation a = animation(15, {25, 55, 70, 100});
  a.punch_start = 70;
  a.punch_end = 100;
  d.animation = a;
  d.on_rightclick = handler({8, 0, 5, 50, false});
  // The internal name differs from the displayed one, "Warthog"; the spawn rule and the old name
  // depend on the internal one.
  pemdrow::register_mob(l, "pemdrow_animal:pumba", std::move(d));
  spawn(l, "pemdrow_animal:pumba");
  pemdrow::register_egg(l, "pemdrow_animal:pumba", S("Warthog"), "tuskin_pink.png", 1);
  pemdrow::alias_mob(l, "pemdrow:pumba", "pemdrow_animal:pumba");
  load_warthog_products(l);
}

void load_bee(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  MobDef d = animal(1, 2);
  d.passive = true;
  d.collisionbox = {{-0.2, -0.01, -0.2}, {0.2, 0.2, 0.2}};
  d.mesh = "pemdrow_bee.x";
  d.textures = {{"pemdrow_bee.png"}};
  d.makes_footstep_sound = false;
  d.walk_velocity = 1;
  d.jump = true;
  // As with the chicken, a slow fall goes with no fall damage; at -3 the bee sinks more gently
  // still.
  d.fall_damage = 0;
  d.fall_speed = -3;
  d.water_damage = 2;
  d.lava_damage = 2;
  d.light_damage = 0;
  d.drops = {{"pemdrow:honey", 2, 1, 2}};
  d.sounds.random = "pemdrow_bee";
  d.animation = animation(15, {0, 30, 35, 65});
  // Same numbers as the rat: no feeding, and a catch with force.
  d.on_rightclick = handler({0, 25, 80, 0, true});
  pemdrow::register_mob(l, "pemdrow_animal:bee", std::move(d));
  spawn(l, "pemdrow_animal:bee");
  pemdrow::register_egg(l, "pemdrow_animal:bee", S("Bee"), "pemdrow_bee_inv.png", 0);
  pemdrow::alias_mob(l, "pemdrow:bee", "pemdrow_animal:bee");
  load_bee_products(l);
}

void load_bunny(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  MobDef d = animal(1, 4);
  d.passive = true;
  // The attack values sit unused while the bunny is passive; they are there for one that has
  // turned evil.
  d.attack_type = "dogfight";
  d.reach = 1;
  d.damage = 5;
  d.collisionbox = {{-0.268, -0.5, -0.268}, {0.268, 0.167, 0.268}};
  d.mesh = "pemdrow_bunny.b3d";
  d.drawtype = "front";
  d.textures = {{"pemdrow_bunny_grey.png"}, {"pemdrow_bunny_brown.png"},
                {"pemdrow_bunny_white.png"}};
  d.walk_velocity = 1;
  d.run_velocity = 2;
  d.runaway = true;
  d.jump = true;
  d.fear_height = 2;
  d.view_range = 8;
  d.water_damage = 1;
  d.lava_damage = 4;
  d.light_damage = 0;
  d.drops = {{"pemdrow:meat_raw", 1, 1, 1}};
  d.follow = {"trundic:carrot", "trundic_plus:carrot_item"};
  d.replace_rate = 10;
  d.replace_what = {"trundic:carrot_7", "trundic:carrot_8", "trundic_plus:carrot"};
  d.replace_with = "air";
  MobAnimation a = animation(15, {1, 15, 16, 24});
  // The punch reuses the walk frames 16 to 24.
  a.punch_start = 16;
  a.punch_end = 24;
  d.animation = a;
  // Four feedings are enough here instead of eight. Food is handled first, so turn_evil sees just
  // the clicks that feeding did not take.
  d.on_rightclick = handler({4, 30, 50, 80, false}, turn_evil);
  pemdrow::register_mob(l, "pemdrow_animal:bunny", std::move(d));
  spawn(l, "pemdrow_animal:bunny");
  pemdrow::register_egg(l, "pemdrow_animal:bunny", S("Bunny"), "pemdrow_bunny_inv.png", 0);
  pemdrow::alias_mob(l, "pemdrow:bunny", "pemdrow_animal:bunny");
}

void load_kitten(engine::Loader& l) {
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  MobDef d = animal(5, 10);
  d.passive = true;
  d.collisionbox = {{-0.3, -0.3, -0.3}, {0.3, 0.1, 0.3}};
  // Halves the drawn mesh in width and height; the collision box is given separately and has to
  // fit the reduced size.
  d.visual_size = {0.5, 0.5, 1};
  d.mesh = "pemdrow_kitten.b3d";
  d.textures = {{"pemdrow_kitten_striped.png"}, {"pemdrow_kitten_splotchy.png"},
                {"pemdrow_kitten_ginger.png"}, {"pemdrow_kitten_sandy.png"}};
  d.walk_velocity = 0.6;
  d.run_velocity = 2;
  d.runaway = true;
  d.jump = false;
  d.fear_height = 3;
  d.view_range = 8;
  d.water_damage = 1;
  d.lava_damage = 5;
  d.drops = {{"trundic:string", 1, 1, 1}};
  d.follow = {"pemdrow_animal:rat", "savrine:fish_raw", "pemdrow_fish:clownfish",
              "pemdrow_fish:tropical"};
  d.sounds.random = "pemdrow_kitten";
  // The standing range still comes first although its frames, 97 to 192, lie after the walking
  // ones, 0 to 96. The higher speed of 42 goes with these longer ranges.
  d.animation = animation(42, {97, 192, 0, 96});
  d.on_rightclick = handler({4, 50, 50, 90, false});
  pemdrow::register_mob(l, "pemdrow_animal:kitten", std::move(d));
  spawn(l, "pemdrow_animal:kitten");
  pemdrow::register_egg(l, "pemdrow_animal:kitten", S("Kitten"), "pemdrow_kitten_inv.png", 0);
  pemdrow::alias_mob(l, "pemdrow:kitten", "pemdrow_animal:kitten");
}

}  // namespace pemdrow_animal
