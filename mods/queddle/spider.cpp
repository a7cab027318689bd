// The package's content: meat, its cooking, and the jungle spider that hunts players from
// jungle plants.
#include <utility>

#include "engine/content/craft.h"
#include "mods/queddle/queddle.h"
#include "mods/queddle/units.h"

namespace queddle {

void load_meat(engine::Loader& l) {
  engine::ItemDef raw;
  raw.description = "Raw Meat";
  raw.inventory_image = "queddle_meat_raw.png";
  l.register_craftitem("queddle:meat_raw", std::move(raw));

  engine::ItemDef cooked;
  cooked.description = "Cooked Meat";
  cooked.inventory_image = "queddle_meat.png";
  cooked.on_use = [](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
                     const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    return w.eat(4, "", std::move(stack), user);
  };
  l.register_craftitem("queddle:meat", std::move(cooked));

  l.register_craft(engine::CraftRecipe::cooking("queddle:meat", "queddle:meat_raw"));
}

namespace {

MobDef spider_def() {
  MobDef d;
  d.type = "monster";
  d.hp_min = 15;
  d.hp_max = 30;
  d.collisionbox = {{-0.9, -0.01, -0.7}, {0.7, 0.6, 0.7}};
  d.visual = "mesh";
  d.mesh = "spider_model.x";
  d.textures = {"queddle_spider.png"};
  d.visual_size = {7, 7, 7};
  d.makes_footstep_sound = true;
  d.view_range = 15;
  d.walk_velocity = 1;
  d.run_velocity = 3;
  d.armor = 200;
  d.damage = 3;
  // The string is the crops' cotton under its older name; it drops whether or not the crops
  // are there, as a dropped item of that name.
  d.drops = {{"trundic:string", 2, 1, 3}, {"queddle:meat_raw", 4, 1, 2}};
  d.drawtype = "front";
  d.water_damage = 5;
  d.lava_damage = 5;
  d.light_damage = 0;
  d.attack_type = "dogfight";
  MobAnimation a;
  a.speed_normal = 15;
  a.speed_run = 15;
  a.stand_start = 1, a.stand_end = 1;
  a.walk_start = 20, a.walk_end = 40;
  a.run_start = 20, a.run_end = 40;
  a.punch_start = 50, a.punch_end = 90;
  d.animation = a;
  d.jump = true;
  d.blood_texture = "queddle_blood.png";
  d.sounds.war_cry = "pemdrow_eerie";
  d.sounds.death = "pemdrow_howl";
  d.sounds.attack = "pemdrow_oerkki_attack";
  return d;
}

}  // namespace

void load_spider(engine::Loader& l) {
  register_mob(l, "queddle:spider", spider_def());
  // Any light passes; few spiders at a time.
  register_spawn(l, "queddle:spider",
                 {"grundel:junglegrass", "grundel:jungleleaves", "grundel:jungletree"}, 20, -10,
                 7500, 3, 31000);
}

}  // namespace queddle
