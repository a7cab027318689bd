#pragma once
// The registration chain that packages may wrap, and the naming rule for registered names.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

struct ItemDef;
struct NodeDef;
struct CraftRecipe;

// A wrapper around item/node registration: it may change the name or definition and must call
// next(name, def) to go on (or not call it to drop the registration). Exactly one of item and
// node is set; node registrations pass the NodeDef only.
using ItemRegNext = std::function<void(std::string name, ItemDef* item, NodeDef* node)>;
using ItemRegWrapper =
    std::function<void(std::string name, ItemDef* item, NodeDef* node, const ItemRegNext& next)>;
using RecipeRegNext = std::function<void(CraftRecipe& r)>;
using RecipeRegWrapper = std::function<void(CraftRecipe& r, const RecipeRegNext& next)>;

// The full name under which package `package` registers `name`: "thing" becomes
// "package:thing", "package:thing" stays, ":other:thing" registers into another namespace.
// Both parts must be non-empty and made of [a-zA-Z0-9_]. Throws LoadError otherwise.
std::string registration_name(std::string_view package, std::string_view name);

// True for a non-empty run of [a-zA-Z0-9_].
bool valid_name_part(std::string_view part);

}  // namespace engine
