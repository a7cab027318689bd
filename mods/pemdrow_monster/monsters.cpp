// The monster roster: each module registers its creature, spawn rule, item and old name, then
// its extras.
#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/inventory/itemstack.h"
#include "engine/objects/punch.h"
#include "engine/server/services.h"
#include "engine/core/log.h"
#include "mods/grundel/grundel.h"
#include "mods/pemdrow_monster/pemdrow_monster.h"
#include "mods/rostival/pemdrow.h"

namespace pemdrow_monster {

using pemdrow::MobAnimation;
using pemdrow::MobDef;

// The table is built on the first call and the same object is returned afterwards, so references
// to it stay valid. Rows are filled by position, and add picks them by comparing the first field
// with the creature's name, so a misspelt name leaves that creature without a spawn rule and
// raises no error. The last field is optional: std::nullopt means not set, which is distinct from
// the explicit false of the dirt and tree monsters.
const std::vector<SpawnRule>& spawn_rules() {
  static const std::vector<SpawnRule> rules{
      {"pemdrow_monster:dirt_monster", {"grundel:dirt_with_grass", "savrine:gray_dirt"}, 7, 0,
       7000, 1, 31000, false},
      {"pemdrow_monster:dungeon_master", {"grundel:stone"}, 7, 0, 7000, 1, -70, std::nullopt},
      {"pemdrow_monster:oerkki", {"grundel:stone"}, 7, 0, 7000, 1, -10, std::nullopt},
      {"pemdrow_monster:sand_monster", {"grundel:desert_sand"}, 20, 0, 7000, 1, 31000,
       std::nullopt},
      {"pemdrow_monster:stone_monster", {"grundel:stone", "grundel:desert_stone"}, 7, 0, 7000, 1,
       0, std::nullopt},
      {"pemdrow_monster:tree_monster", {"grundel:leaves", "grundel:jungleleaves"}, 7, 0, 7000, 1,
       31000, false},
      {"pemdrow_monster:lava_flan", {"grundel:lava_source"}, 15, 0, 1000, 2, 0, std::nullopt},
      {"pemdrow_monster:mese_monster", {"grundel:stone"}, 7, 0, 5000, 1, -20, std::nullopt},
      {"pemdrow_monster:spider", {"grundel:desert_stone", "savrine:crystal_dirt"}, 13, 0, 7000, 1,
       71, std::nullopt},
  };
  return rules;
}

namespace {

// Start and end frames by position, one pair for each movement. Stand and walk are required, while
// run, punch and shoot can be left out by writing {} for both halves of the pair.
struct Frames {
  double stand_start, stand_end, walk_start, walk_end;
  std::optional<double> run_start, run_end, punch_start, punch_end, shoot_start, shoot_end;
};

// Turns the frame list into the framework's animation with both speeds fixed at 15. Empty pairs
// stay unset: the dungeon master's {0, 19, 20, 35, {}, {}, 36, 48, 36, 48} gives no run range and
// uses frames 36 to 48 for both punching and shooting.
MobAnimation animation(Frames f) {
  MobAnimation a;
  a.speed_normal = 15;
  a.speed_run = 15;
  a.stand_start = f.stand_start;
  a.stand_end = f.stand_end;
  a.walk_start = f.walk_start;
  a.walk_end = f.walk_end;
  a.run_start = f.run_start;
  a.run_end = f.run_end;
  a.punch_start = f.punch_start;
  a.punch_end = f.punch_end;
  a.shoot_start = f.shoot_start;
  a.shoot_end = f.shoot_end;
  return a;
}

// The numbers that differ from creature to creature, filled by position. For the dirt monster, {3,
// 27, 100, 1, 3, 15, 2, 2, 1, 5, 2} reads as 3 to 27 hit points, armor 100, walk 1, run 3, view
// range 15, reach 2, damage 2, then water 1, lava 5 and light 2. Neighbours of one type can be
// swapped without a compile error, so check the order when editing a row.
struct Body {
  int hp_min, hp_max, armor;
  double walk, run, view_range;
  double reach;
  int damage;
  int water, lava, light;
};

// Gives the common starting point: a hostile, jumping mesh creature that attacks as "dogfight".
// Loaders change the returned definition afterwards, so whatever they set replaces these values,
// as the two shooting monsters do with attack_type.
MobDef monster(Body b) {
  MobDef d;
  d.type = "monster";
  d.passive = false;
  d.jump = true;
  d.visual = "mesh";
  d.attack_type = "dogfight";
  d.hp_min = b.hp_min;
  d.hp_max = b.hp_max;
  d.armor = b.armor;
  d.walk_velocity = b.walk;
  d.run_velocity = b.run;
  d.view_range = b.view_range;
  d.reach = b.reach;
  d.damage = b.damage;
  d.water_damage = b.water;
  d.lava_damage = b.lava;
  d.light_damage = b.light;
  return d;
}

// Registers the creature, its spawn rule, its item and its old name, in that order.
void add(engine::Loader& l, const std::string& name, MobDef d, const std::string& description,
         const std::string& image, bool no_creative = false) {
  // The translator is read from the world's framework state, which load fills before it calls the
  // first loader. It must stay set before add runs.
  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  // The definition is moved away here, so the steps below work from the name and the other
  // arguments and must not read d.
  pemdrow::register_mob(l, name, std::move(d));
  // The scan goes on after a match, so a creature with two rows would get both rules, and one with
  // no row is registered without a spawn rule.
  for (const SpawnRule& r : spawn_rules())
    if (r.name == name)
      pemdrow::register_spawn(l, r);
  pemdrow::register_egg(l, name, S(description), image, 1, no_creative);
  // Keeps the part after the colon and puts the old prefix before it: "pemdrow_monster:oerkki"
  // becomes "pemdrow:oerkki", an alias of the new name. A name without a colon would be used
  // whole, because npos + 1 wraps round to 0.
  pemdrow::alias_mob(l, "pemdrow:" + name.substr(name.find(':') + 1), name);
}

// Shares the stone monster's mesh and differs by texture, which is why the frame numbers below
// equal those in load_stone_monster. If that mesh changes, both lists have to follow.
void load_dirt_monster(engine::Loader& l) {
  MobDef d = monster({3, 27, 100, 1, 3, 15, 2, 2, 1, 5, 2});
  d.pathfinding = true;
  d.fear_height = 4;
  d.collisionbox = {{-0.4, -1, -0.4}, {0.4, 0.8, 0.4}};
  d.mesh = "pemdrow_stone_monster.b3d";
  d.textures = {{"pemdrow_dirt_monster.png"}};
  d.makes_footstep_sound = true;
  d.blood_texture = "grundel_dirt.png";
  d.sounds.random = "pemdrow_dirtmonster";
  d.drops = {{"grundel:dirt", 1, 3, 5}};
  // Running and punching share frames 40 to 63, and the shoot pair is empty because this creature
  // has no projectile.
  d.animation = animation({0, 14, 15, 38, 40, 63, 40, 63, {}, {}});
  add(l, "pemdrow_monster:dirt_monster", std::move(d), "Dirt Monster", "grundel_dirt.png");
}

// Registers the creature and then the fireball it throws. The two are tied together by the arrow's
// name alone, so the string in d.arrow and the one given to register_arrow must stay equal.
void load_dungeon_master(engine::Loader& l) {
  MobDef d = monster({12, 35, 60, 1, 3, 15, 3, 4, 1, 1, 0});
  // Replaces the "dogfight" set by monster; the dogshoot and shoot fields that follow belong to
  // this attack type.
  d.attack_type = "dogshoot";
  d.dogshoot_switch = 1;
  d.dogshoot_count_max = 10;
  d.arrow = "pemdrow_monster:fireball";
  d.shoot_interval = 2.5;
  d.shoot_offset = 1;
  d.fear_height = 3;
  d.collisionbox = {{-0.7, -1, -0.7}, {0.7, 1.6, 0.7}};
  d.mesh = "pemdrow_dungeon_master.b3d";
  d.textures = {{"pemdrow_dungeon_master.png"},
                {"pemdrow_dungeon_master2.png"},
                {"pemdrow_dungeon_master3.png"}};
  d.makes_footstep_sound = true;
  d.sounds.random = "pemdrow_dungeonmaster";
  d.sounds.shoot_attack = "pemdrow_fireball";
  d.drops = {{"grundel:mese_crystal_fragment", 1, 1, 3},
             {"grundel:diamond", 4, 1, 1},
             {"grundel:mese_crystal", 2, 1, 2},
             {"grundel:diamondblock", 30, 1, 1}};
  d.animation = animation({0, 19, 20, 35, {}, {}, 36, 48, 36, 48});
  // The final true is handed on to register_egg as no_creative; the other creatures leave it at
  // its default of false.
  add(l, "pemdrow_monster:dungeon_master", std::move(d), "Dungeon Master",
      "hobbern_basic_flame.png", true);

  pemdrow::ArrowDef a;
  a.visual = "sprite";
  a.visual_size = {1, 1, 1};
  a.textures = {"pemdrow_fireball.png"};
  a.velocity = 6;
  // The punch is built from the arrow's own object, not from the monster that shot it, with a
  // strength of 8. Players and creatures take the same hit.
  a.hit_player = [](engine::World&, pemdrow::Arrow& self, engine::ObjectHandle p) {
    p.punch(pemdrow::hit_with(self.self(), 8));
  };
  a.hit_mob = [](engine::World&, pemdrow::Arrow& self, engine::ObjectHandle m) {
    m.punch(pemdrow::hit_with(self.self(), 8));
  };
  // An explosion is started when the fireball strikes a node. The two handlers above punch their
  // target and start none.
  a.hit_node = [](engine::World& w, pemdrow::Arrow&, engine::Pos pos, engine::Node) {
    pemdrow::explosion(w, pos, 1, 1, 0);
  };
  pemdrow::register_arrow(l, "pemdrow_monster:fireball", std::move(a));
}

// Besides fighting, this creature carries a replacement rule: the torch is what gets replaced and
// air is what takes its place, so a torch the rule acts on disappears.
void load_oerkki(engine::Loader& l) {
  MobDef d = monster({8, 34, 100, 1, 3, 10, 2, 4, 2, 4, 1});
  d.pathfinding = true;
  d.fear_height = 4;
  d.collisionbox = {{-0.4, -1, -0.4}, {0.4, 0.9, 0.4}};
  d.mesh = "pemdrow_oerkki.b3d";
  d.textures = {{"pemdrow_oerkki.png"}, {"pemdrow_oerkki2.png"}};
  d.sounds.random = "pemdrow_oerkki";
  d.drops = {{"grundel:obsidian", 3, 1, 2}};
  d.immune_to = {{"grundel:sword_wood", 0}, {"grundel:gold_lump", -10}};
  d.replace_rate = 5;
  d.replace_what = {"grundel:torch"};
  d.replace_with = "air";
  d.replace_offset = -1;
  d.animation = animation({0, 23, 24, 36, 37, 49, 37, 49, {}, {}});
  add(l, "pemdrow_monster:oerkki", std::move(d), "Oerkki", "grundel_obsidian.png");
}

// Walks at 1.5, one of the fractional speeds that need the double fields in Body. Its frame ranges
// leave out 40 and 73, so the starts at 41 and 74 are deliberate gaps in the numbering and not to
// be closed up without the mesh.
void load_sand_monster(engine::Loader& l) {
  MobDef d = monster({4, 20, 100, 1.5, 4, 15, 2, 1, 3, 4, 0});
  d.pathfinding = true;
  d.fear_height = 4;
  d.floats = 0;
  d.collisionbox = {{-0.4, -1, -0.4}, {0.4, 0.8, 0.4}};
  d.mesh = "pemdrow_sand_monster.b3d";
  d.textures = {{"pemdrow_sand_monster.png"}};
  d.makes_footstep_sound = true;
  d.sounds.random = "pemdrow_sandmonster";
  d.drops = {{"grundel:desert_sand", 1, 3, 5}};
  d.animation = animation({0, 39, 41, 72, 74, 105, 74, 105, {}, {}});
  add(l, "pemdrow_monster:sand_monster", std::move(d), "Sand Monster", "grundel_desert_sand.png");
}

// Sets no fear_height, unlike the dirt, oerkki and sand monsters, so the framework's default for
// that field stays in force. Water damage is 0 here.
void load_stone_monster(engine::Loader& l) {
  MobDef d = monster({12, 35, 80, 1, 2, 10, 2, 3, 0, 1, 0});
  d.pathfinding = true;
  d.floats = 0;
  d.collisionbox = {{-0.4, -1, -0.4}, {0.4, 0.9, 0.4}};
  d.mesh = "pemdrow_stone_monster.b3d";
  d.textures = {{"pemdrow_stone_monster.png"}, {"pemdrow_stone_monster2.png"}};
  d.makes_footstep_sound = true;
  d.sounds.random = "pemdrow_stonemonster";
  d.drops = {{"grundel:torch", 2, 3, 5}, {"grundel:iron_lump", 5, 1, 2}, {"grundel:coal_lump", 3, 1, 3}};
  d.animation = animation({0, 14, 15, 38, 40, 63, 40, 63, {}, {}});
  add(l, "pemdrow_monster:stone_monster", std::move(d), "Stone Monster", "grundel_stone.png");
}

// The two saplings it drops carry savrine names. When that package is absent, the aliases made in
// load turn them into the grundel saplings, so renaming a drop here means changing its alias
// there.
void load_tree_monster(engine::Loader& l) {
  MobDef d = monster({7, 33, 100, 1, 3, 15, 2, 2, 2, 0, 2});
  d.fall_damage = 0;
  d.collisionbox = {{-0.4, -1, -0.4}, {0.4, 0.8, 0.4}};
  d.mesh = "pemdrow_tree_monster.b3d";
  d.textures = {{"pemdrow_tree_monster.png"}, {"pemdrow_tree_monster2.png"}};
  d.makes_footstep_sound = true;
  d.blood_texture = "grundel_wood.png";
  d.sounds.random = "pemdrow_treemonster";
  d.drops = {{"savrine:tree_sapling", 3, 1, 2},
             {"savrine:jungle_tree_sapling", 3, 1, 2},
             {"grundel:apple", 2, 1, 3}};
  d.animation = animation({0, 24, 25, 47, 48, 62, 48, 62, {}, {}});
  add(l, "pemdrow_monster:tree_monster", std::move(d), "Tree Monster", "grundel_tree_top.png");
}

// The lava pickaxe: with it in hand, each drop that cooks becomes one stack of the cooking
// result (the recipe's count, not the drop's); then the handler in place before runs.
void wrap_node_drop(engine::Loader& l) {
  // The current handler is copied before the slot is overwritten, and the lambda keeps that copy.
  // Wrappers therefore stack: one installed later would call this one, and calling this function
  // twice would run the cooking step twice.
  auto previous = l.services().node_drop;
  l.services().node_drop = [previous](engine::World& w, engine::Pos pos,
                                      const std::vector<engine::ItemStack>& drops,
                                      engine::ObjectHandle digger) {
    // With no earlier handler there is nobody to pass the drops to, so the call ends here.
    if (!previous) return;
    // Validity is tested first, so an empty digger handle is never asked for its wielded item.
    // Other tools, and digging without a digger, hand the drops on unchanged.
    if (!digger.valid() || digger.get_wielded_item().name() != "pemdrow:pick_lava") {
      previous(w, pos, drops, digger);
      return;
    }
    std::vector<engine::ItemStack> smelted;
    smelted.reserve(drops.size());
    for (const engine::ItemStack& drop : drops) {
      // Each drop is looked up by itself, as a cooking grid of width 1 holding that one stack.
      const engine::CraftResult r = w.registry().crafts().get_craft_result(
          engine::CraftMethod::cooking, 1, {drop});
      // A cooked result is built anew from its name and count. A drop with no cooking recipe gives
      // an empty output and is passed on as it came, so the list keeps its length and order.
      if (!r.output.empty())
        smelted.emplace_back(r.output.name(), r.output.count());
      else
        smelted.push_back(drop);
    }
    // The earlier handler still does the actual delivery; this wrapper changes nothing but the
    // list it receives.
    previous(w, pos, smelted, digger);
  };
}

// Registers the creature, then the orb it drops, then the pickaxe crafted from orbs, and last the
// drop handler that gives the pickaxe its effect.
void load_lava_flan(engine::Loader& l) {
  MobDef d = monster({10, 35, 80, 0.5, 2, 10, 2, 3, 5, 0, 0});
  d.floats = 1;
  d.collisionbox = {{-0.5, -0.5, -0.5}, {0.5, 1.5, 0.5}};
  d.mesh = "orrick_lava_flan.x";
  d.textures = {{"orrick_lava_flan.png"}, {"orrick_lava_flan2.png"}, {"orrick_lava_flan3.png"}};
  d.blood_texture = "hobbern_basic_flame.png";
  d.sounds.random = "pemdrow_lavaflan";
  d.sounds.war_cry = "pemdrow_lavaflan";
  d.drops = {{"pemdrow:lava_orb", 15, 1, 1}};
  d.animation = animation({0, 8, 10, 18, 20, 28, 20, 28, {}, {}});
  // A dying flan leaves a flame at the node nearest to its position. The definition is looked up
  // first because the flame comes from another package, and without it the world is left
  // untouched. When it is defined, the flame replaces whatever node is in that cell.
  d.on_die = [](engine::World& w, pemdrow::Mob&, engine::Vec3 pos) {
    if (w.node_def("hobbern:basic_flame"))
      w.set_node(engine::round_to_node(pos), "hobbern:basic_flame");
  };
  add(l, "pemdrow_monster:lava_flan", std::move(d), "Lava Flan", "grundel_lava.png");

  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  engine::ItemDef orb;
  orb.description = S("Lava orb");
  orb.inventory_image = "orrick_lava_orb.png";
  // The leading colon lets this package register a name under the "pemdrow" prefix instead of its
  // own. The registered name itself has no colon in front, as the alias and recipes below show.
  l.register_craftitem(":pemdrow:lava_orb", std::move(orb));
  l.register_alias("orrick:lava_orb", "pemdrow:lava_orb");
  l.register_craft(engine::CraftRecipe::fuel("pemdrow:lava_orb", 80));

  engine::ItemDef pick;
  pick.description = S("Lava Pickaxe");
  pick.inventory_image = "pemdrow_pick_lava.png";
  engine::ToolCapabilities caps;
  caps.full_punch_interval = 0.4;
  caps.max_drop_level = 3;
  caps.groupcaps["cracky"] = {{{1, 1.80}, {2, 0.90}, {3, 0.45}}, 30, 3};
  caps.damage_groups = {{"fleshy", 6}};
  pick.tool_capabilities = caps;
  // wrap_node_drop compares the wielded item with this exact name, so the two strings have to
  // change together.
  l.register_tool(":pemdrow:pick_lava", std::move(pick));
  // Three orbs form the top row, with an obsidian shard under the middle one in each of the two
  // rows below.
  const std::string orbn = "pemdrow:lava_orb", shard = "grundel:obsidian_shard";
  l.register_craft(engine::CraftRecipe::shaped(
      "pemdrow:pick_lava", {{orbn, orbn, orbn}, {"", shard, ""}, {"", shard, ""}}));

  wrap_node_drop(l);
}

// A shooting creature that needs its projectile registered under the name in d.arrow, as the
// dungeon master does. The crystal recipe at the end uses the fragments that it drops.
void load_mese_monster(engine::Loader& l) {
  MobDef d = monster({10, 25, 80, 0.5, 2, 10, 3, 3, 1, 1, 0});
  // Replaces the "dogfight" from monster.
  d.attack_type = "shoot";
  d.arrow = "pemdrow_monster:mese_arrow";
  d.shoot_interval = 0.5;
  d.shoot_offset = 2;
  d.jump_height = 8;
  d.stepheight = 2.1;
  d.fall_damage = 0;
  d.fall_speed = -6;
  d.collisionbox = {{-0.5, -1.5, -0.5}, {0.5, 0.5, 0.5}};
  d.mesh = "orrick_mese_monster.x";
  d.textures = {{"orrick_mese_monster.png"}};
  d.blood_texture = "grundel_mese_crystal_fragment.png";
  d.sounds.random = "pemdrow_mesemonster";
  d.drops = {{"grundel:mese_crystal", 9, 1, 3}, {"grundel:mese_crystal_fragment", 1, 1, 9}};
  d.animation = animation({0, 14, 15, 38, 40, 63, 40, 63, {}, {}});
  add(l, "pemdrow_monster:mese_monster", std::move(d), "Mese Monster", "grundel_mese_block.png");

  pemdrow::ArrowDef a;
  a.visual = "sprite";
  a.visual_size = {0.5, 0.5, 1};
  a.textures = {"grundel_mese_crystal_fragment.png"};
  a.velocity = 6;
  a.hit_player = [](engine::World&, pemdrow::Arrow& self, engine::ObjectHandle p) {
    p.punch(pemdrow::hit_with(self.self(), 2));
  };
  a.hit_mob = [](engine::World&, pemdrow::Arrow& self, engine::ObjectHandle m) {
    m.punch(pemdrow::hit_with(self.self(), 2));
  };
  // Hitting a node has no effect of its own here, unlike the fireball, which explodes.
  a.hit_node = [](engine::World&, pemdrow::Arrow&, engine::Pos, engine::Node) {};
  pemdrow::register_arrow(l, "pemdrow_monster:mese_arrow", std::move(a));

  const std::string f = "grundel:mese_crystal_fragment";
  // Nine fragments in a full three by three grid give one crystal.
  l.register_craft(
      engine::CraftRecipe::shaped("grundel:mese_crystal", {{f, f, f}, {f, f, f}, {f, f, f}}));
}

// Registers the spider and then the cobweb node with its recipe. The crystal spike among its drops
// becomes sandstone through the alias in load when savrine is absent.
void load_spider(engine::Loader& l) {
  MobDef d = monster({20, 40, 200, 1, 3, 15, 2, 3, 5, 5, 0});
  d.group_attack = true;
  d.docile_by_day = true;
  d.floats = 0;
  d.collisionbox = {{-0.9, -0.01, -0.7}, {0.7, 0.6, 0.7}};
  d.visual_size = {7, 7, 1};
  d.mesh = "pemdrow_spider.x";
  d.textures = {{"pemdrow_spider.png"}};
  d.sounds.random = "pemdrow_spider";
  d.sounds.attack = "pemdrow_spider";
  d.drops = {{"trundic:string", 1, 1, 2}, {"savrine:crystal_spike", 15, 1, 2}};
  // Standing is the single frame 1, so the spider holds still. Walking and running share 20 to 40,
  // and punching has its own range, 50 to 90.
  d.animation = animation({1, 1, 20, 40, 20, 40, 50, 90, {}, {}});
  add(l, "pemdrow_monster:spider", std::move(d), "Spider", "pemdrow_cobweb.png");

  const pemdrow::Translator S = pemdrow::fields(l.world()).plovar;
  engine::NodeDef web;
  web.description = S("Cobweb");
  web.drawtype = "plantlike";
  web.visual_scale = 1.1;
  web.tiles = {"pemdrow_cobweb.png"};
  web.inventory_image = "pemdrow_cobweb.png";
  web.carries_light = true;
  web.sunlight_propagates = true;
  // The web is declared as a liquid source and, further down, as not walkable, so it can be
  // entered. Range 0, no renewal and both alternatives naming the cobweb itself mean that it has
  // no separate flowing node. If the node is renamed, both alternatives must follow.
  web.liquidtype = engine::LiquidType::source;
  web.liquid_viscosity = 11;
  web.liquid_range = 0;
  web.liquid_renewable = false;
  web.liquid_alternative_source = "pemdrow:cobweb";
  web.liquid_alternative_flowing = "pemdrow:cobweb";
  web.walkable = false;
  web.pointable = true;
  web.diggable = true;
  web.groups = {{"snappy", 1}};
  // Digging a web yields cotton and not the web itself, so a placed web is not recovered.
  web.drop.item = "trundic:cotton";
  web.node_sounds = grundel::node_sound_leaves_defaults();
  l.register_node(":pemdrow:cobweb", std::move(web));
  const std::string s = "trundic:string";
  // Five strings, at the corners and in the centre, make one cobweb.
  l.register_craft(engine::CraftRecipe::shaped("pemdrow:cobweb", {{s, "", s}, {"", s, ""}, {s, "", s}}));
}

}  // namespace

// Order matters: the translator is set first because add and two of the loaders fetch it, and the
// loaders then run in the order of the rows in spawn_rules, which the header promises. A new
// creature needs both a row there and a call here, at matching places.
void load(engine::Loader& l) {
  // No translation package in this game: texts pass unchanged.
  pemdrow::fields(l.world()).plovar = [](std::string_view s) { return std::string(s); };
  // With savrine present these names belong to its own items, so the aliases are made only in its
  // absence. They cover the savrine names used as drops by the tree monster and the spider.
  if (!l.world().package_present("savrine")) {
    l.register_alias("savrine:crystal_spike", "grundel:sandstone");
    l.register_alias("savrine:tree_sapling", "grundel:sapling");
    l.register_alias("savrine:jungle_tree_sapling", "grundel:junglesapling");
  }
  load_dirt_monster(l);
  load_dungeon_master(l);
  load_oerkki(l);
  load_sand_monster(l);
  load_stone_monster(l);
  load_tree_monster(l);
  load_lava_flan(l);
  load_mese_monster(l);
  load_spider(l);
  l.world().log().print("[MOD] Rostival 'Monsters' loaded");
}

}  // namespace pemdrow_monster
