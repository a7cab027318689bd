// Buckets: the liquids they carry, pouring, scooping, and the empty bucket's recipe.
#include <cmath>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "mods/plimsett/plimsett.h"

namespace plimsett {

namespace {

using engine::ItemStack;
using engine::Pos;

// Shared by registration, recipe, alias and the result of pouring, so that they cannot drift
// apart.
const char* const empty_bucket = "plimsett:bucket_empty";

// Reads the setting on each use, so a change takes effect at the next click; when it is not set
// the answer is false.
bool creative(engine::World& w) {
  return w.settings().get_bool("creative_mode").value_or(false);
}

// A refused use at a protected cell: the log line, then the report.
void refuse_protected(engine::World& w, Pos p, const std::string& who, const std::string& act) {
  // An empty name is replaced in the text only, and the report below gets the name as it was
  // passed.
  w.log().action((who.empty() ? std::string("A mod") : who) + " tried to " + act +
                 " at protected position " + engine::pos_to_string(p) + " with a bucket");
  w.report_protection_violation(p, who);
}

// The pointed cells of a use on a node; nothing when not pointing at a node or when either
// cell cannot be read. The pointed node's own right-click was already offered by the
// engine's place service, which hands the click to it unless the user sneaks.
struct Target {
  // Holds the nodes as they were when read; the checks in pour and scoop work on these copies.
  Pos under, above;
  engine::Node under_node, above_node;
};
std::optional<Target> target_of(engine::World& w, const engine::PointedThing& pointed) {
  if (pointed.type != engine::PointedThing::Type::node) return std::nullopt;
  const std::optional<engine::Node> above = w.get_node_if_loaded(pointed.above);
  const std::optional<engine::Node> under = w.get_node_if_loaded(pointed.under);
  if (!above || !under) return std::nullopt;
  return Target{pointed.under, pointed.above, *under, *above};
}

// Returns the stack to leave in the hand, or nothing when the use is refused. All refusals come
// before the node is set, so a refused pour leaves the world as it was.
std::optional<ItemStack> pour(engine::World& w, const std::string& source, ItemStack stack,
                              engine::ObjectHandle user, const engine::PointedThing& pointed) {
  const std::optional<Target> t = target_of(w, pointed);
  if (!t) return std::nullopt;
  // Comes before the definition is read, so that a node of unregistered content is refused first.
  if (w.registry().is_unknown(t->above_node.content)) return std::nullopt;
  const engine::NodeDef& adef = w.def(t->above_node);
  // Lets air, liquids and grass be replaced and stops at nodes such as torches.
  if (!adef.buildable_to) return std::nullopt;
  // A liquid gives way only to its own source: flowing water names the water source and accepts
  // water, while lava names another and refuses it.
  if (adef.liquidtype != engine::LiquidType::none && adef.liquid_alternative_source != source)
    return std::nullopt;
  const std::string who = user.player_name();
  if (w.is_protected(t->above, who)) {
    refuse_protected(w, t->above, who, "place " + source);
    return std::nullopt;
  }
  // A cell that already holds this source is not written again, but the bucket is still emptied
  // below.
  if (w.node_name(t->above_node) != source) w.set_node(t->above, source);
  if (creative(w)) return stack;
  // Replaces the whole stack, which fits because filled buckets have a stack_max of 1.
  return ItemStack(empty_bucket);
}

// Registered as the empty bucket's on_place. Returns as pour does: nothing on refusal, otherwise
// the new hand.
std::optional<ItemStack> scoop(engine::World& w, ItemStack stack, engine::ObjectHandle user,
                               const engine::PointedThing& pointed) {
  const std::optional<Target> t = target_of(w, pointed);
  if (!t) return std::nullopt;
  const std::string& name = w.node_name(t->above_node);
  const auto& all = liquids(w);
  auto it = all.find(name);
  // Both node names of a liquid lead to one record, so a node that differs from the record's
  // source is the flowing form. An empty itemname marks a liquid registered without a bucket.
  if (it == all.end() || it->second.source != name || it->second.itemname.empty())
    return std::nullopt;  // flowing liquid cannot be taken
  const std::string who = user.player_name();
  if (w.is_protected(t->above, who)) {
    refuse_protected(w, t->above, who, "take " + name);
    return std::nullopt;
  }
  const ItemStack filled(it->second.itemname);
  // A copy is changed, because creative mode returns the original stack at the end.
  ItemStack held = stack;
  // A hand cannot hold empty and filled buckets together. From 5 empty ones, one filled bucket
  // goes to main or the ground and 4 stay; a single bucket is simply swapped.
  if (held.count() > 1) {
    engine::Inventory* inv = user.get_inventory();
    if (inv && inv->room_for_item("main", filled)) {
      inv->add_item("main", filled);
    } else {
      // At the user's feet, or where the liquid was when nobody uses the bucket.
      engine::Vec3 at = user.valid() ? user.get_pos() : engine::Vec3(t->above);
      // Rounds the height to a whole number, for example 1.4 to 1.
      at.y = std::round(at.y);
      w.throw_item(at, filled);
    }
    held.set_count(held.count() - 1);
  } else {
    held = filled;
  }
  w.set_node(t->above, "air");
  // Gives the hand back unchanged. An extra filled bucket handed out above is kept too.
  if (creative(w)) return stack;
  return held;
}

}  // namespace

// Refers to the world's own table, the one register_liquid writes to, so liquids added later show
// up through it.
const std::map<std::string, Liquid, std::less<>>& liquids(engine::World& w) {
  return w.package_state<State>().liquids;
}

// Stores one record under both names, replacing earlier entries, and then makes the filled bucket.
// Without an itemname the liquid is known but has no bucket.
void register_liquid(engine::Loader& l, const std::string& source, const std::string& flowing,
                     const std::optional<std::string>& itemname, const std::string& inventory_image,
                     const std::string& description, const std::optional<engine::Groups>& groups) {
  const Liquid rec{source, flowing, itemname.value_or("")};
  auto& table = l.world().package_state<State>().liquids;
  table[source] = rec;
  table[flowing] = rec;
  if (!itemname) return;

  engine::ItemDef d;
  d.type = engine::ItemType::craft;
  d.description = description;
  d.inventory_image = inventory_image;
  d.stack_max = 1;
  // Groups passed in replace the default instead of adding to it, so the lava bucket has to name
  // "bucket" again beside "fuel".
  d.groups = groups ? *groups : engine::Groups{{"bucket", 1}};
  // The source is captured by value because the handler outlives this call, and so each filled
  // bucket pours its own liquid.
  d.on_place = [source](engine::World& w, ItemStack stack, engine::ObjectHandle user,
                        const engine::PointedThing& pointed) {
    return pour(w, source, std::move(stack), user, pointed);
  };
  // Under the prefix in its name, whichever package registers the liquid.
  l.register_craftitem(itemname->rfind(':', 0) == 0 ? *itemname : ":" + *itemname, std::move(d));
}

void load(engine::Loader& l) {
  engine::ItemDef empty;
  empty.type = engine::ItemType::craft;
  empty.description = "Empty Bucket";
  empty.inventory_image = "plimsett.png";
  // Stacks of empty buckets are what make the branch for several buckets in scoop necessary.
  empty.stack_max = 99;
  empty.on_place = scoop;
  l.register_craftitem(empty_bucket, std::move(empty));

  // Passes no groups, so the default applies.
  register_liquid(l, "grundel:water_source", "grundel:water_flowing", "plimsett:bucket_water",
                  "plimsett_water.png", "Water Bucket");
  register_liquid(l, "grundel:lava_source", "grundel:lava_flowing", "plimsett:bucket_lava",
                  "plimsett_lava.png", "Lava Bucket", engine::Groups{{"bucket", 1}, {"fuel", 60}});

  const std::string I = "grundel:steel_ingot";
  // Three ingots in a V, over two rows.
  l.register_craft(engine::CraftRecipe::shaped(empty_bucket, {{I, "", I}, {"", I, ""}}));
  l.register_alias("bucket", empty_bucket);
  l.register_alias("bucket_water", "plimsett:bucket_water");
  l.register_alias("bucket_lava", "plimsett:bucket_lava");
}

}  // namespace plimsett
