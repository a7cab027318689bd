// The game's twelve arrows and twelve bows.
#include <string>
#include <utility>

#include "mods/arvolin/arvolin.h"
#include "mods/arvolin/units.h"

namespace arvolin {

namespace {

// register_arrow puts every arrow in this group, so recipes take any mix of arrows, special ones
// included.
const std::string ARROW_GROUP = "group:arrow";
const std::string COTTON = "trundic:cotton";

// The eight outer cells arrows, the material in the centre.
Grid ring(const std::string& m) {
  const std::string& A = ARROW_GROUP;
  return {{A, A, A}, {A, m, A}, {A, A, A}};
}

// The standard shape; a few bows take another material in the middle row's first cell.
Grid standard_bow(const std::string& m, const std::string& middle_first = "") {
  // An empty middle_first means the bow's own material. The triple steel bow passes a steel block
  // there, the one cell that tells its recipe from the steel bow's.
  return {{"", m, COTTON}, {middle_first.empty() ? m : middle_first, "", COTTON}, {"", m, COTTON}};
}

// The colour comes without its "#", as eight hex digits whose last two set how strongly the tint
// covers the wooden arrow's picture.
std::string tinted(const std::string& colour) {
  return "arvolin_arrow_wood.png^[colorize:#" + colour;
}

// Object handlers of arrows whose effect outlives the hit take handles, not the arrow itself.
HitObjectFn by_handles(void (*fn)(engine::World&, engine::ObjectHandle, engine::ObjectHandle,
                                  engine::ObjectHandle)) {
  // The reference a is good only for this call, so the handler gets a handle that it can test
  // again later. The damage and the position are dropped.
  return [fn](engine::World& w, ArrowEntity& a, engine::ObjectHandle object, int,
              engine::ObjectHandle shooter, engine::Vec3) { fn(w, a.self(), object, shooter); };
}

// A row for arrows that differ only in looks, damage and recipe. They set no handlers, so
// register_arrow's default covers a node hit.
struct ArrowRow {
  const char* name;
  const char* description;
  std::string texture;
  int damage;
  std::optional<Grid> craft;
  int count;
};

}  // namespace

// The plain arrows run through a table; those with an effect of their own fill an ArrowDef by
// hand. What is left unset gets its default in register_arrow.
void load_arrows(engine::Loader& l) {
  const std::vector<ArrowRow> plain = {
      {"arrow", "Arrow", "arvolin_arrow_wood.png", 5,
       Grid{{"grundel:flint", "group:stick", "group:leaves"}}, 8},
      {"arrow_steel", "Steel arrow", tinted("FFFFFFcc"), 8, ring("grundel:steel_ingot"), 8},
      {"arrow_gold", "Gold arrow", tinted("d7c633cc"), 10, ring("grundel:gold_ingot"), 8},
      {"arrow_mese", "Mese arrow", tinted("e3ff00cc"), 12, ring("grundel:mese_crystal"), 8},
      {"arrow_diamond", "Diamond arrow", tinted("15d7c2cc"), 15, ring("grundel:diamond"), 8},
  };
  for (const ArrowRow& r : plain) {
    ArrowDef d;
    d.description = r.description;
    d.texture = r.texture;
    d.damage = r.damage;
    d.craft = r.craft;
    d.craft_count = r.count;
    register_arrow(l, r.name, std::move(d));
  }

  ArrowDef admin;
  admin.description = "Admin arrow";
  admin.texture = tinted("ea00cccc");
  admin.damage = 9000;
  // With no recipe either, this arrow can be neither crafted nor found in the creative inventory.
  admin.extra_groups = {{"not_in_creative_inventory", 1}};
  admin.on_hit_object = arrow_admin_object;
  // Replaces the default node handler: the arrow is removed on the spot.
  admin.on_hit_node = [](engine::World& w, ArrowEntity& a, engine::Vec3, engine::ObjectHandle,
                         engine::Vec3) { arrow_remove(w, a); };
  register_arrow(l, "arrow_admin", std::move(admin));

  ArrowDef fire;
  fire.description = "Fire arrow";
  fire.texture = tinted("ffb400cc");
  fire.damage = 10;
  fire.craft = Grid{{ARROW_GROUP, "grundel:torch"}};
  // Stated because an unset count would become 4, turning one arrow and a torch into four fire
  // arrows.
  fire.craft_count = 1;
  fire.on_hit_object = arrow_fire_object;
  fire.on_hit_node = arrow_fire;
  register_arrow(l, "arrow_fire", std::move(fire));

  ArrowDef build;
  build.description = "Build arrow";
  build.texture = tinted("33336677");
  build.damage = 8;
  build.craft = ring("grundel:obsidian_shard");
  build.craft_count = 8;
  build.on_hit_node = arrow_build;
  register_arrow(l, "arrow_build", std::move(build));

  ArrowDef dig;
  dig.description = "Dig arrow";
  dig.texture = tinted("333333aa");
  dig.damage = 8;
  dig.craft = ring("grundel:pick_steel");
  // Twice the eight arrows put in, while the other rings give back eight.
  dig.craft_count = 16;
  dig.on_hit_node = arrow_dig;
  register_arrow(l, "arrow_dig", std::move(dig));

  ArrowDef toxic;
  toxic.description = "Toxic arrow";
  toxic.texture = tinted("66aa11aa");
  // The arrow itself takes no health. The harm comes from the punch that goes with a hit and from
  // the poison punches after it.
  toxic.damage = 0;
  toxic.craft = Grid{{ARROW_GROUP, "grundel:papyrus"}};
  toxic.craft_count = 1;
  toxic.on_hit_object = by_handles(arrow_toxic);
  register_arrow(l, "arrow_toxic", std::move(toxic));

  ArrowDef tetanus;
  tetanus.description = "Tetanus arrow";
  tetanus.texture = tinted("aa5500aa");
  tetanus.damage = 2;
  // No replacement: the water bucket is used up.
  tetanus.craft = Grid{{"", ARROW_GROUP, ""},
                       {ARROW_GROUP, "plimsett:bucket_water", ARROW_GROUP},
                       {"", ARROW_GROUP, ""}};
  tetanus.craft_count = 4;
  tetanus.on_hit_object = by_handles(arrow_tetanus);
  // The capital T is part of the item name arvolin:arrow_Tetanus, and lookups compare names
  // exactly.
  register_arrow(l, "arrow_Tetanus", std::move(tetanus));

  ArrowDef rainbow;
  rainbow.description = "Rainbow arrow";
  rainbow.texture = "arvolin_arrow_wood.png^arvolin_rainbow.png";
  rainbow.damage = 11;
  rainbow.craft = ring("arvolin:rainbow");
  rainbow.craft_count = 8;
  // The one arrow here with a step handler, which draws its trail in flight; a node hit is left to
  // the default.
  rainbow.on_step = arrow_rainbow_step;
  rainbow.on_hit_object = arrow_rainbow_object;
  register_arrow(l, "arrow_rainbow", std::move(rainbow));
}

void load_bows(engine::Loader& l) {
  struct Row {
    const char* name;
    const char* description;
    const char* suffix;
    // Read in this order, 50, 1, 1 is a bow of 50 uses, arrow speed 19 + 1 = 20 and one arrow a
    // shot.
    int uses, level, shots;
    std::optional<Grid> craft;
  };
  // The admin bows have 0 uses, which register_bow turns into -1, so they never wear out. Their
  // empty craft leaves them without a recipe.
  const std::vector<Row> rows = {
      {"bow_wood", "Wooden bow", "", 50, 1, 1, standard_bow("group:stick")},
      {"bow_stone", "Stone bow", "_stone", 70, 4, 1, standard_bow("group:stone")},
      {"bow_steel", "Steel bow", "_steel", 140, 8, 1, standard_bow("grundel:steel_ingot")},
      {"bow_bronze", "Bronze bow", "_bronze", 280, 10, 1, standard_bow("grundel:bronze_ingot")},
      {"bow_obsidian", "Obsidian bow", "_ob", 400, 11, 1, standard_bow("grundel:obsidian")},
      {"bow_mese", "Mese bow", "_mese", 500, 13, 1, standard_bow("grundel:mese_crystal")},
      {"bow_diamond", "Diamond bow", "_diamond", 800, 19, 1, standard_bow("grundel:diamond")},
      {"bow_rainbow", "Rainbow bow", "_rain", 1100, 19, 1, standard_bow("arvolin:rainbow")},
      {"bow_triple_steel", "Steel triple bow", "_triple_steel", 500, 8, 3,
       standard_bow("grundel:steel_ingot", "grundel:steelblock")},
      {"bow_quintuple_mese", "Mese quintuple bow", "_quintuple_mese", 1500, 8, 5,
       standard_bow("grundel:mese_crystal", "grundel:mese")},
      {"bow_admin", "Admin bow (admin arrows = arvolin:arrow_admin)", "_admin", 0, 39, 1,
       std::nullopt},
      {"bow_hail_admin", "Admin hail bow (admin arrows = arvolin:arrow_admin)", "_hail_admin", 0,
       39, 34, std::nullopt},
  };
  for (const Row& r : rows) {
    BowDef d;
    d.description = r.description;
    // One suffix names both pictures: "_steel" gives arvolin_bow_steel.png and
    // arvolin_bow_loaded_steel.png. It needn't match the item name, as "_ob" for bow_obsidian
    // shows.
    d.texture = std::string("arvolin_bow") + r.suffix + ".png";
    d.texture_loaded = std::string("arvolin_bow_loaded") + r.suffix + ".png";
    d.uses = r.uses;
    d.level = r.level;
    d.shots = r.shots;
    d.craft = r.craft;
    register_bow(l, r.name, std::move(d));
  }
}

}  // namespace arvolin
