// The framework's own items: nametag, leather, raw and cooked meat, and the lasso, net and
// shears that other units and the content use.
#include <optional>
#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "mods/rostival/pemdrow.h"
#include "mods/rostival/units.h"

namespace pemdrow {

namespace {

// Builds only what all the items share, the translated description and the image. Callers add a
// use handler before registering.
engine::ItemDef item(const Translator& S, std::string_view description, std::string image) {
  engine::ItemDef d;
  d.description = S(description);
  d.inventory_image = std::move(image);
  return d;
}

// Makes a use handler that keeps its own copy of hp, so it stays valid after loading ends. What
// the player points at is ignored.
engine::UseFn eat(int hp) {
  return [hp](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
              const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    return w.eat(hp, "", std::move(stack), user);
  };
}

}  // namespace

void load_items(engine::Loader& l) {
  // One copy for the whole function, as every description below goes through it.
  const Translator S = fields(l.world()).plovar;

  l.register_craftitem("pemdrow:nametag", item(S, "Nametag", "pemdrow_nametag.png"));
  l.register_craftitem("pemdrow:leather", item(S, "Leather", "pemdrow_leather.png"));

  engine::ItemDef raw = item(S, "Raw Meat", "pemdrow_meat_raw.png");
  // Set before the definition is moved into the registry, after which raw must not be used.
  raw.on_use = eat(3);
  l.register_craftitem("pemdrow:meat_raw", std::move(raw));
  engine::ItemDef meat = item(S, "Meat", "pemdrow_meat.png");
  // Cooking is worth 5 points more than eating the meat raw.
  meat.on_use = eat(8);
  l.register_craftitem("pemdrow:meat", std::move(meat));

  // Catching and shearing are done by the creatures' right-click handlers; the tools dig
  // nothing of their own.
  l.register_tool(
      "pemdrow:magic_lasso",
      item(S, "Magic Lasso (right-click animal to put in inventory)", "pemdrow_magic_lasso.png"));
  // capture_mob compares the held item with this name and the lasso's letter by letter, so a
  // rename has to be made in both places.
  l.register_tool("pemdrow:net",
                  item(S, "Net (right-click animal to put in inventory)", "pemdrow_net.png"));
  l.register_tool("pemdrow:shears",
                  item(S, "Steel Shears (right-click to shear)", "pemdrow_shears.png"));

  // Plain strings shared by several recipes, so that the patterns below stay readable as grids.
  const std::string str = "trundic:string", stick = "grundel:stick";
  // Shapeless, so the three ingredients may lie in any order.
  l.register_craft(
      engine::CraftRecipe::shapeless("pemdrow:nametag", {"grundel:paper", "dessik:black", str}));
  // The last number is the cooking time.
  l.register_craft(engine::CraftRecipe::cooking("pemdrow:meat", "pemdrow:meat_raw", 5));
  const std::string g = "grundel:gold_lump";
  l.register_craft(engine::CraftRecipe::shaped(
      "pemdrow:magic_lasso", {{str, g, str}, {g, "grundel:diamondblock", g}, {str, g, str}}));
  // Three sticks and two strings, with the middle column open above the bottom row.
  l.register_craft(engine::CraftRecipe::shaped(
      "pemdrow:net", {{stick, "", stick}, {stick, "", stick}, {str, stick, str}}));
  const std::string steel = "grundel:steel_ingot";
  // The pattern may be shifted within the grid. The group entry takes any item of that group in
  // place of one fixed stick.
  l.register_craft(
      engine::CraftRecipe::shaped("pemdrow:shears", {{"", steel, ""}, {"", "group:stick", steel}}));
}

}  // namespace pemdrow
