#pragma once
// engine::Loader: the only way to register content. A package's load function receives it;
// after load the registries are frozen (a late registration is an engine::LoadError).
// Implemented in loader.cpp; the callback kinds are run by the module that owns the event.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/defs.h"
#include "engine/content/load_error.h"
#include "engine/content/registration.h"
#include "engine/server/world.h"

namespace engine {

struct CraftRecipe;
struct EntityTypeDef;
struct AbmDef;
struct LbmDef;
struct BiomeDef;
struct OreDef;
struct DecorationDef;
struct PrivilegeDef;
struct ChatCommandDef;
struct CraftEvent;

// Player events.
using PlayerFn = std::function<void(World&, ObjectHandle player)>;
using LeaveFn = std::function<void(World&, ObjectHandle player, bool timed_out)>;
using DieFn = std::function<void(World&, ObjectHandle player, const std::string& reason)>;
using RespawnFn = std::function<bool(World&, ObjectHandle player)>;  // true: placed by package
using WindowFn = std::function<bool(World&, ObjectHandle player, const std::string& formname,
                                    const Fields& fields)>;  // true: handled, stop
using ChatFn = std::function<bool(World&, const std::string& name, const std::string& message)>;
using StepFn = std::function<void(World&, double dtime)>;
using ShutdownFn = std::function<void(World&)>;
using GeneratedFn = std::function<void(World&, Pos minp, Pos maxp, uint64_t chunk_seed)>;
using PlaceNodeFn = std::function<bool(World&, Pos, Node placed, ObjectHandle placer, Node old,
                                       const ItemStack& stack, const PointedThing&)>;
using DigNodeFn = std::function<void(World&, Pos, Node old, ObjectHandle digger)>;
using PunchNodeFn = std::function<void(World&, Pos, Node, ObjectHandle puncher,
                                       const PointedThing&)>;
using ProtectionViolationFn = std::function<void(World&, Pos, const std::string& name)>;
// Crafting: answers a replacement result, or nothing to keep it.
using CraftFn = std::function<std::optional<ItemStack>(World&, const CraftEvent&)>;
using HpChangeFn = std::function<void(World&, ObjectHandle player, int hp_change,
                                      const std::string& reason)>;
// A player's own inventory lists: permission answers a count (0 refuses, -1 unlimited).
using PlayerInvAllowFn = std::function<int(World&, ObjectHandle player, const std::string& action,
                                           const InvMove& move, const InvSlot& slot)>;
using PlayerInvOnFn = std::function<void(World&, ObjectHandle player, const std::string& action,
                                         const InvMove& move, const InvSlot& slot)>;

class Loader {
 public:
  Loader(World& w, std::string package_name);
  World& world() { return world_; }
  const std::string& package_name() const { return package_; }

  // Names start with "<package>:"; a leading ":" registers into another namespace. Registering
  // a name again replaces the earlier definition. Throws LoadError on a bad name.
  void register_node(std::string name, NodeDef def);
  void register_craftitem(std::string name, ItemDef def);
  void register_tool(std::string name, ItemDef def);
  void register_item(std::string name, ItemDef def);  // kind from def.type
  void register_alias(std::string from, std::string to);
  // Changes a registered definition in place (nodes get the NodeDef); false if none.
  bool override_item(std::string_view name, const std::function<void(ItemDef&)>& fn);
  bool override_node(std::string_view name, const std::function<void(NodeDef&)>& fn);
  void wrap_item_registration(ItemRegWrapper w);
  void wrap_recipe_registration(RecipeRegWrapper w);

  void register_craft(CraftRecipe r);
  // Removes recipes with this output (method "normal" unless given); answers how many.
  int clear_craft_by_output(std::string_view output, std::string_view method = "");

  void register_entity(std::string name, EntityTypeDef def);
  void register_entity_alias(std::string from, std::string to);
  void register_privilege(std::string name, PrivilegeDef def);
  void register_chatcommand(std::string name, ChatCommandDef def);

  void register_abm(AbmDef def);
  void register_lbm(LbmDef def);
  void register_biome(BiomeDef def);
  void register_ore(OreDef def);
  void register_decoration(DecorationDef def);
  void clear_registered_biomes();
  void clear_registered_decorations();
  void clear_registered_ores();
  void register_on_generated(GeneratedFn fn);

  void register_globalstep(StepFn fn);
  void register_on_shutdown(ShutdownFn fn);
  void register_on_joinplayer(PlayerFn fn);
  void register_on_newplayer(PlayerFn fn);
  void register_on_leaveplayer(LeaveFn fn);
  void register_on_dieplayer(DieFn fn);
  void register_on_respawnplayer(RespawnFn fn);
  void register_on_player_receive_fields(WindowFn fn);
  void register_on_chat_message(ChatFn fn);
  void register_on_placenode(PlaceNodeFn fn);
  void register_on_dignode(DigNodeFn fn);
  void register_on_punchnode(PunchNodeFn fn);
  void register_on_protection_violation(ProtectionViolationFn fn);
  void register_on_craft(CraftFn fn);
  void register_craft_predict(CraftFn fn);
  void register_on_player_hpchange(HpChangeFn fn);
  void register_allow_player_inventory_action(PlayerInvAllowFn fn);
  void register_on_player_inventory_action(PlayerInvOnFn fn);

  // The replaceable service slots (node-drop handler, item throwing, protection, creative).
  Services& services();

  // The full name for a registration: checks the prefix rule.
  std::string full_name(std::string_view name) const;

 private:
  World& world_;
  std::string package_;
};

// An entry of the package list (mods/game.cpp).
struct PackageInfo {
  std::string name;
  std::function<void(Loader&)> load;
  std::vector<std::string> depends;           // must be present and load first
  std::vector<std::string> optional_depends;  // load first when present
  std::string path;                           // data folder, relative to the source tree
};

}  // namespace engine
